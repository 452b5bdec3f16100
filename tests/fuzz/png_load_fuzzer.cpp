// The fuzz target of the PNG reader: loads its input through TPNGGraphic
// from a memory stream and, when the load succeeds, checks the bitmap's size
// against the header and draws it the ways the program can: at its own size
// with and without the reflection, and stretched into a small odd rectangle.
//
// Built twice: as it is, and with PNG_FUZZ_MEND_CHECKSUMS, which first puts
// the right CRC into every chunk and the right Adler-32 behind the image
// data's zlib stream, so that mutations reach the chunk handlers and the
// decoder instead of stopping at a checksum.
//
// Limits come first: a header that declares more than MaxPixels pixels is
// not loaded (the bitmap layer's own limit is 1 GiB; pictures that large only
// slow every execution down without reaching new code). Anything else that
// allocates far beyond the declared picture, hangs or leaks is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <zlib.h>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "png/PNGGraphic.h"
#include "support/ChunkWalk.h"

namespace {

constexpr std::uint64_t MaxPixels = std::uint64_t(1) << 20;

using pngtest::ReadBE32;

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "png fuzz: %s\n", what);
    std::abort();
}

#if defined(PNG_FUZZ_MEND_CHECKSUMS)
using pngtest::TChunkSpan;

bool IsIdat(const std::vector<std::uint8_t>& file, const TChunkSpan& c)
{
    // The reader compares types ignoring bit 5.
    return (ReadBE32(&file[c.TypeAt()]) & 0xDFDFDFDF) == (0x49444154u & 0xDFDFDFDF);
}

// Writes the Adler-32 of what the first IDAT run's zlib stream inflates to
// into the four bytes behind the stream's end, wherever the chunks split them.
void MendAdler(std::vector<std::uint8_t>& file, const std::vector<TChunkSpan>& chunks)
{
    std::vector<std::size_t> where;  // file offset of every image data byte
    bool started = false;
    for (const TChunkSpan& c : chunks) {
        if (!IsIdat(file, c)) {
            if (started) break;
            continue;
        }
        started = true;
        for (std::uint32_t i = 0; i < c.Length; ++i) where.push_back(c.DataAt() + i);
    }
    if (where.size() < 2 + 4) return;
    std::vector<std::uint8_t> data(where.size());
    for (std::size_t i = 0; i < where.size(); ++i) data[i] = file[where[i]];

    // Inflate raw, behind the two header bytes, so that zlib checks nothing.
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return;
    z.next_in = data.data() + 2;
    z.avail_in = uInt(data.size() - 2);
    std::uint8_t out[16384];
    uLong adler = adler32(0, nullptr, 0);
    std::size_t produced = 0;
    int result = Z_OK;
    while (result == Z_OK && produced < (std::size_t(64) << 20)) {
        z.next_out = out;
        z.avail_out = sizeof(out);
        result = inflate(&z, Z_NO_FLUSH);
        const std::size_t n = sizeof(out) - z.avail_out;
        adler = adler32(adler, out, uInt(n));
        produced += n;
        if (n == 0 && result == Z_OK) break;
    }
    const std::size_t end = 2 + std::size_t(z.total_in);
    inflateEnd(&z);
    if (result != Z_STREAM_END || end + 4 > data.size()) return;
    std::uint8_t trailer[4];
    pngtest::WriteBE32(trailer, std::uint32_t(adler));
    for (int i = 0; i < 4; ++i) file[where[end + std::size_t(i)]] = trailer[i];
}

void MendChecksums(std::vector<std::uint8_t>& file)
{
    const std::vector<TChunkSpan> chunks = pngtest::WalkChunks(file);
    MendAdler(file, chunks);
    for (const TChunkSpan& c : chunks) pngtest::MendChunkCrc(file, c);
}
#endif

// Draws the picture over a canvas of the given size into rect.
void DrawInto(png::TPNGGraphic& picture, std::int32_t width, std::int32_t height, const platform::TRect& rect)
{
    platform::TBitmap canvas;
    canvas.SetPixelFormat(platform::TPixelFormat::pf32bit);
    canvas.SetSize(width, height);
    canvas.Canvas().Brush.Color = platform::RGB(12, 34, 56);
    canvas.Canvas().FillRect(platform::Rect(0, 0, width, height));
    picture.DrawToCanvas(canvas.Canvas(), rect);
}

void Exercise(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> file(data, data + size);
    if (file.size() >= 24 && std::uint64_t(ReadBE32(&file[16])) * ReadBE32(&file[20]) > MaxPixels) return;
#if defined(PNG_FUZZ_MEND_CHECKSUMS)
    MendChecksums(file);
#endif

    platform::TMemoryStream stream;
    stream.Write(file.data(), std::int64_t(file.size()));
    stream.SetPosition(0);
    png::TPNGGraphic picture;
    try {
        picture.LoadFromStream(stream);
    } catch (const platform::Exception&) {
        return;
    }

    const png::TPNGImageInfo& info = picture.ImageInfo();
    if (picture.Empty()) return;
    if (std::uint32_t(picture.Width()) != info.ImageWidth || std::uint32_t(picture.Height()) != info.ImageHeight)
        Fail("bitmap size differs from the header");

    const std::int32_t w = picture.Width(), h = picture.Height();
    try {
        DrawInto(picture, w, h, platform::Rect(0, 0, w, h));
        picture.SetShowReflection(true);
        DrawInto(picture, w, h + h / 2, platform::Rect(0, 0, w, h));
        DrawInto(picture, 11, 9, platform::Rect(2, 1, 9, 6));
    } catch (const platform::EOutOfResources&) {
        // A drawing the layer refuses is no fault of the reader.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Exercise(data, size);
    return 0;
}
