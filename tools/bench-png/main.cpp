// bench-png: how fast TPNGGraphic decodes pictures held in memory, side by
// side with other PNG decoders on the same bytes, and how close it comes to
// the cost of inflating the image data alone. Figures only, never a pass or
// fail.
//
//   bench-png [FILE.png ...] [--rounds N] [--tall] [--stages [benchmark options]]
//   bench-png --loads N FILE.png ...
//
// Contenders, each decoding from memory into a fresh buffer per load:
//   ours        TPNGGraphic::LoadFromStream from a memory stream: BGR(A)
//               bytes, 16-bit samples scaled to 8, palette indices kept,
//               rows padded to 4 bytes (what the program draws from)
//   libpng      into the same rows: png_set_bgr, png_set_scale_16, no palette
//               expansion, png_set_interlace_handling; pictures with a tRNS
//               chunk or gray with alpha as 32-bit BGRA (LibpngRows)
//   spng        spng_decode_image with SPNG_FMT_PNG: the file's own samples
//   stb_image   stbi_load_from_memory, the file's channels: 8-bit samples,
//               palettes expanded (it does not check CRCs)
//   lodepng     lodepng_decode with color_convert off: the file's own samples
//   zlib whole  floor: the image data inflated in one call into one buffer
//   zlib rows   floor: inflated one filtered row at a time into one row
//               buffer, as our reader does, without unfiltering or converting
// CRCs and Adler-32 are checked wherever the decoder checks them by default.
// The peers are optional (found at build time); a missing one shows "-".
//
// Every round runs every contender on every picture once, contenders
// alternating, so that a slow spell of the shared machine falls on all of
// them alike; a measurement repeats the load for at least 30 ms and the table
// keeps each contender's fastest round. After the table, libpng's rows are
// compared with ours byte for byte. Files named GROUP-NAME.png (as the
// corpus script writes them) are summed up by GROUP: the geometric mean of
// each peer's time over ours.
//
// --tall adds the hostile 1 x 2^28 picture with almost no image data (ours
// only: seconds per load). --stages runs the unfilter and CRC stage
// benchmarks (Google Benchmark) instead of the table. --loads N only loads
// each file N times with our reader, untimed, for a profiler counting what
// one load costs:
//   valgrind --tool=callgrind --toggle-collect='*DecodeOurs*' bench-png --loads 400 FILE.png
#include <benchmark/benchmark.h>

#include <png.h>
#include <zlib.h>

#if defined(BENCH_HAVE_SPNG)
#include <spng.h>
#endif
#if defined(BENCH_HAVE_STB)
#include <stb/stb_image.h>
#endif
#if defined(BENCH_HAVE_LODEPNG)
#include <lodepng.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "png/Crc32.h"
#include "png/PNGGraphic.h"
#include "png/Unfilter.h"
#include "support/ChunkWalk.h"
#include "support/PngWriter.h"

namespace {

using pngtest::Bytes;

void Collect(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

[[noreturn]] void Abort(png_structp, png_const_charp message)
{
    std::fprintf(stderr, "libpng: %s\n", message);
    std::abort();
}

enum class TContent {
    Mixed,   // gradients, a little noise, flat areas: rendered weather pictures
    Noisy,   // gradients under strong noise: photos, compresses poorly
    Smooth,  // pure gradients: compresses well, long matches
};

Bytes Encode(std::uint32_t w, std::uint32_t h, int colorType, int depth, bool interlace, TContent content,
             std::uint32_t seed)
{
    const int channels = colorType == 6 ? 4 : colorType == 2 ? 3 : 1;
    const int bytes = depth == 16 ? 2 : 1;
    const int top = depth == 16 ? 65535 : 255;
    const double scale = top / 255.0;
    std::mt19937 random(seed);
    std::vector<Bytes> rows(h, Bytes(std::size_t(w) * std::size_t(channels * bytes)));
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) {
                const double wave = 127.5 + 127.5 * std::sin((x * (c + 1) + y * (3 - c % 3)) * 0.013);
                int v = int(wave * scale);
                switch (content) {
                case TContent::Mixed:
                    v = (x / 64 + y / 64) % 5 == 0 ? int(200 * scale) : v + int((int(random() % 9) - 4) * scale);
                    break;
                case TContent::Noisy: v += int((int(random() % 97) - 48) * scale); break;
                case TContent::Smooth: break;
                }
                if (colorType == 6 && c == 3) v = (x < 8 || y < 8) ? 0 : top;
                v = std::clamp(v, 0, top);
                std::uint8_t* at = &rows[y][(std::size_t(x) * std::size_t(channels) + std::size_t(c)) * std::size_t(bytes)];
                if (bytes == 2) {
                    at[0] = std::uint8_t(v >> 8);
                    at[1] = std::uint8_t(v);
                } else {
                    at[0] = std::uint8_t(v);
                }
            }

    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Abort, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, Collect, nullptr);
    png_set_IHDR(png, info, w, h, depth, colorType, interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette(256);
    for (int i = 0; i < 256; ++i) palette[std::size_t(i)] = png_color{png_byte(i), png_byte(255 - i), png_byte(i / 2)};
    if (colorType == 3) png_set_PLTE(png, info, palette.data(), 256);
    std::vector<png_bytep> pointers;
    for (auto& r : rows) pointers.push_back(r.data());
    png_set_rows(png, info, pointers.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A 1 × 2^28 1-bit gray picture whose image data is a few bytes of an
// unfinished zlib stream: all but the first rows are made from the stale row
// buffers, so the load measures the reader's fixed cost per row.
Bytes TallHostile()
{
    Bytes file = pngtest::Signature();
    pngtest::Append(file, pngtest::Chunk("IHDR", pngtest::IhdrData(1, 1u << 28, 1, 0)));
    Bytes raw(8, 0), deflated(64);
    z_stream z{};
    deflateInit(&z, 9);
    z.next_in = raw.data();
    z.avail_in = uInt(raw.size());
    z.next_out = deflated.data();
    z.avail_out = uInt(deflated.size());
    deflate(&z, Z_SYNC_FLUSH);
    deflated.resize(deflated.size() - z.avail_out);
    deflateEnd(&z);
    pngtest::Append(file, pngtest::Chunk("IDAT", deflated));
    pngtest::Append(file, pngtest::Chunk("IEND", {}));
    return file;
}

// One filter over a 1024-pixel row, the row above fixed: the filter stage
// alone, without inflating or converting.
void Unfilter(benchmark::State& state, int filter, std::size_t bpp)
{
    const std::size_t count = 1024 * bpp;
    std::mt19937 random(11);
    Bytes row(count), prior(count);
    for (auto& b : prior) b = std::uint8_t(random());
    for (auto& b : row) b = std::uint8_t(random());
    for (auto _ : state) {
        png::UnfilterRow(std::uint8_t(filter), row.data(), prior.data(), bpp, count);
        benchmark::DoNotOptimize(row.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(count));
}

// The chunk CRC over 64 KB, ours and zlib's, the reference libpng uses.
void Crc(benchmark::State& state, bool zlib)
{
    Bytes data(65536);
    std::mt19937 random(13);
    for (auto& b : data) b = std::uint8_t(random());
    std::uint32_t crc = 0;
    for (auto _ : state) {
        crc = zlib ? std::uint32_t(crc32(crc, data.data(), uInt(data.size()))) : png::Crc32Update(crc, data.data(), data.size());
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(data.size()));
}

// What the zlib floors need: the image data joined and the length of every
// filtered row (filter byte included) in decoding order.
struct TImageData {
    Bytes Deflated;
    std::vector<std::uint32_t> RowSizes;
    std::uint64_t Inflated = 0;
};

TImageData ImageDataOf(const Bytes& file)
{
    TImageData data;
    png::TPNGHeader header;
    for (const pngtest::TChunkSpan& c : pngtest::WalkChunks(file)) {
        const std::string type = pngtest::ChunkTypeOf(file, c);
        if (type == "IHDR" && c.Length >= png::PNGHeaderSize) header = png::ParsePNGHeader(&file[c.DataAt()]);
        if (type == "IDAT") data.Deflated.insert(data.Deflated.end(), file.begin() + std::ptrdiff_t(c.DataAt()),
                                                 file.begin() + std::ptrdiff_t(c.CrcAt()));
    }
    const unsigned samples = header.ColorType == png::ctRGBAlpha  ? 4
                             : header.ColorType == png::ctRGB     ? 3
                             : header.ColorType == png::ctGrayAlpha ? 2
                                                                  : 1;
    auto addRows = [&](std::uint64_t width, std::uint64_t rows) {
        if (width == 0) return;
        for (std::uint64_t y = 0; y < rows; ++y) {
            data.RowSizes.push_back(std::uint32_t(png::RowLength(width, header.BitDepth, samples) + 1));
            data.Inflated += data.RowSizes.back();
        }
    };
    if (header.InterlaceMethod == png::imAdam7) {
        for (const png::TInterlacePass& p : png::InterlacePasses)
            addRows(png::PassWidth(header.Columns, p),
                    header.Rows > p.RowStart ? (header.Rows - p.RowStart + p.RowStep - 1) / p.RowStep : 0);
    } else {
        addRows(header.Columns, header.Rows);
    }
    return data;
}

struct TPicture {
    std::string Group;
    std::string Name;
    Bytes File;
    TImageData Data;
    std::string Size;  // "W×H", for the table
};

// A contender decodes a picture once and returns something of the result, so
// that nothing is optimised away; nullopt when it cannot decode the picture.
using TContender = std::function<std::optional<std::uint64_t>(const TPicture&)>;

std::optional<std::uint64_t> DecodeOurs(const TPicture& picture)
{
    // The stream is made once per picture; a load reads it from the start.
    static std::map<const TPicture*, platform::TMemoryStream> streams;
    auto [at, added] = streams.try_emplace(&picture);
    if (added) at->second.Write(picture.File.data(), std::int64_t(picture.File.size()));
    at->second.SetPosition(0);
    png::TPNGGraphic graphic;
    try {
        graphic.LoadFromStream(at->second);
    } catch (const platform::Exception&) {
        return std::nullopt;
    }
    return graphic.Empty() ? 0 : graphic.ScanLine(0)[0];
}

struct TMemoryReader {
    const Bytes* File;
    std::size_t Position;
};

void ReadFromMemory(png_structp png, png_bytep data, png_size_t length)
{
    auto* reader = static_cast<TMemoryReader*>(png_get_io_ptr(png));
    if (length > reader->File->size() - reader->Position) png_error(png, "read past the end");
    std::memcpy(data, reader->File->data() + reader->Position, length);
    reader->Position += length;
}

// libpng into the rows our bitmap holds: BGR order, 16-bit samples scaled to
// 8, rows padded to 4 bytes, palette indices and gray kept where the file has
// no transparency; a palette with tRNS, gray with alpha and a tRNS colour key
// become 32-bit BGRA with straight alpha. The rows, unpadded, go to pixels
// when it is given.
std::uint64_t LibpngRows(const TPicture& picture, std::vector<Bytes>* pixels)
{
    TMemoryReader reader{&picture.File, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Abort, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_read_fn(png, &reader, ReadFromMemory);
    png_read_info(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colorType = png_get_color_type(png, info);
    const bool keyed = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (png_get_bit_depth(png, info) == 16) png_set_scale_16(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE && keyed) png_set_palette_to_rgb(png);
    if (keyed) png_set_tRNS_to_alpha(png);
    if ((colorType == PNG_COLOR_TYPE_GRAY && keyed) || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        if (png_get_bit_depth(png, info) < 8) png_set_expand_gray_1_2_4_to_8(png);
        png_set_gray_to_rgb(png);
    }
    if ((colorType & PNG_COLOR_MASK_COLOR) || colorType == PNG_COLOR_TYPE_GRAY_ALPHA || keyed) png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    const std::size_t pitch = (rowBytes + 3) / 4 * 4;
    Bytes rows(pitch * height);
    std::vector<png_bytep> pointers(height);
    for (png_uint_32 y = 0; y < height; ++y) pointers[y] = rows.data() + y * pitch;
    png_read_image(png, pointers.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    if (pixels)
        for (png_uint_32 y = 0; y < height; ++y)
            pixels->emplace_back(rows.begin() + std::ptrdiff_t(y * pitch), rows.begin() + std::ptrdiff_t(y * pitch + rowBytes));
    return rows[0];
}

std::optional<std::uint64_t> DecodeLibpng(const TPicture& picture) { return LibpngRows(picture, nullptr); }

// How far libpng's rows are from ours: the largest difference of a byte, or
// nullopt when the rows differ in length (another pixel format) or ours
// cannot decode the picture.
std::optional<int> LibpngDistance(const TPicture& picture)
{
    platform::TMemoryStream stream;
    stream.Write(picture.File.data(), std::int64_t(picture.File.size()));
    stream.SetPosition(0);
    png::TPNGGraphic graphic;
    try {
        graphic.LoadFromStream(stream);
    } catch (const platform::Exception&) {
        return std::nullopt;
    }
    std::vector<Bytes> theirs;
    LibpngRows(picture, &theirs);
    if (theirs.size() != std::size_t(graphic.Height())) return std::nullopt;
    const std::size_t rowBytes = (std::size_t(graphic.Width()) * std::size_t(platform::BitsPerPixel(graphic.PixelFormat())) + 7) / 8;
    int distance = 0;
    for (std::size_t y = 0; y < theirs.size(); ++y) {
        if (theirs[y].size() != rowBytes) return std::nullopt;
        const std::uint8_t* ours = graphic.ScanLine(std::int32_t(y));
        for (std::size_t x = 0; x < rowBytes; ++x) distance = std::max(distance, std::abs(int(ours[x]) - int(theirs[y][x])));
    }
    return distance;
}

#if defined(BENCH_HAVE_SPNG)
std::optional<std::uint64_t> DecodeSpng(const TPicture& picture)
{
    spng_ctx* ctx = spng_ctx_new(0);
    std::optional<std::uint64_t> result;
    std::size_t size = 0;
    if (spng_set_png_buffer(ctx, picture.File.data(), picture.File.size()) == 0 &&
        spng_decoded_image_size(ctx, SPNG_FMT_PNG, &size) == 0) {
        Bytes out(size);
        if (spng_decode_image(ctx, out.data(), out.size(), SPNG_FMT_PNG, 0) == 0) result = out[0];
    }
    spng_ctx_free(ctx);
    return result;
}
#endif

#if defined(BENCH_HAVE_STB)
std::optional<std::uint64_t> DecodeStb(const TPicture& picture)
{
    int w = 0, h = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(picture.File.data(), int(picture.File.size()), &w, &h, &channels, 0);
    if (!pixels) return std::nullopt;
    const std::uint64_t first = pixels[0];
    stbi_image_free(pixels);
    return first;
}
#endif

#if defined(BENCH_HAVE_LODEPNG)
std::optional<std::uint64_t> DecodeLodepng(const TPicture& picture)
{
    LodePNGState state;
    lodepng_state_init(&state);
    state.decoder.color_convert = 0;
    unsigned char* pixels = nullptr;
    unsigned w = 0, h = 0;
    const unsigned error = lodepng_decode(&pixels, &w, &h, &state, picture.File.data(), picture.File.size());
    std::optional<std::uint64_t> result;
    if (!error && pixels) result = pixels[0];
    std::free(pixels);
    lodepng_state_cleanup(&state);
    return result;
}
#endif

std::optional<std::uint64_t> InflateWhole(const TPicture& picture)
{
    Bytes out(picture.Data.Inflated);
    z_stream z{};
    inflateInit(&z);
    z.next_in = const_cast<Bytef*>(picture.Data.Deflated.data());
    z.avail_in = uInt(picture.Data.Deflated.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int result = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    if (result != Z_STREAM_END) return std::nullopt;
    return out.empty() ? 0 : out[0];
}

std::optional<std::uint64_t> InflateRows(const TPicture& picture)
{
    const std::uint32_t widest =
        picture.Data.RowSizes.empty() ? 1 : *std::max_element(picture.Data.RowSizes.begin(), picture.Data.RowSizes.end());
    Bytes row(widest);
    z_stream z{};
    inflateInit(&z);
    z.next_in = const_cast<Bytef*>(picture.Data.Deflated.data());
    z.avail_in = uInt(picture.Data.Deflated.size());
    std::uint64_t sum = 0;
    for (std::uint32_t size : picture.Data.RowSizes) {
        z.next_out = row.data();
        z.avail_out = size;
        if (inflate(&z, Z_PARTIAL_FLUSH) < 0) break;
        sum += row[0];
    }
    inflateEnd(&z);
    return sum;
}

struct TEntry {
    const char* Name;
    TContender Decode;
};

std::vector<TEntry> Contenders()
{
    std::vector<TEntry> list{{"ours", DecodeOurs}, {"libpng", DecodeLibpng}};
#if defined(BENCH_HAVE_SPNG)
    list.push_back({"spng", DecodeSpng});
#endif
#if defined(BENCH_HAVE_STB)
    list.push_back({"stb_image", DecodeStb});
#endif
#if defined(BENCH_HAVE_LODEPNG)
    list.push_back({"lodepng", DecodeLodepng});
#endif
    list.push_back({"zlib_whole", InflateWhole});
    list.push_back({"zlib_rows", InflateRows});
    return list;
}

// Milliseconds per load, repeating until at least minimum seconds have run;
// a negative value when the contender cannot decode the picture.
double TimeLoads(const TContender& decode, const TPicture& picture, double minimum)
{
    using Clock = std::chrono::steady_clock;
    volatile std::uint64_t sink = 0;
    std::uint64_t loads = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    do {
        const std::optional<std::uint64_t> result = decode(picture);
        if (!result) return -1;
        sink = sink + *result;
        ++loads;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < minimum);
    return elapsed * 1e3 / double(loads);
}

std::string SizeOf(const Bytes& file)
{
    if (file.size() < 24) return "?";
    return std::to_string(pngtest::ReadBE32(&file[16])) + "×" + std::to_string(pngtest::ReadBE32(&file[20]));
}

int RunTable(std::vector<TPicture>& pictures, int rounds, bool tall)
{
    const std::vector<TEntry> contenders = Contenders();
    // best[picture][contender]: fastest round, ms; negative: cannot decode.
    std::vector<std::vector<double>> best(pictures.size(), std::vector<double>(contenders.size(), 1e300));
    for (int round = 0; round < rounds; ++round) {
        std::fprintf(stderr, "round %d of %d\n", round + 1, rounds);
        for (std::size_t p = 0; p < pictures.size(); ++p)
            for (std::size_t c = 0; c < contenders.size(); ++c) {
                if (best[p][c] < 0) continue;
                const double ms = TimeLoads(contenders[c].Decode, pictures[p], 0.03);
                best[p][c] = ms < 0 ? -1 : std::min(best[p][c], ms);
            }
    }

    // Per picture: milliseconds, then each peer's time over ours.
    std::printf("| picture | size | ours ms");
    for (std::size_t c = 1; c < contenders.size(); ++c) std::printf(" | %s", contenders[c].Name);
    std::printf(" |\n|---|---|---");
    for (std::size_t c = 1; c < contenders.size(); ++c) std::printf("|---");
    std::printf("|\n");
    std::map<std::string, std::vector<std::vector<double>>> groups;  // group -> per contender log ratios
    std::vector<std::string> order;
    for (std::size_t p = 0; p < pictures.size(); ++p) {
        const double ours = best[p][0];
        std::printf("| %s | %s", pictures[p].Name.c_str(), pictures[p].Size.c_str());
        if (ours < 0)
            std::printf(" | fails");
        else
            std::printf(ours < 1 ? " | %.3f" : ours < 10 ? " | %.2f" : " | %.1f", ours);
        auto& logs = groups[pictures[p].Group];
        if (logs.empty()) {
            logs.resize(contenders.size());
            order.push_back(pictures[p].Group);
        }
        for (std::size_t c = 1; c < contenders.size(); ++c) {
            if (best[p][c] < 0 || ours <= 0) {
                std::printf(" | -");
                continue;
            }
            std::printf(" | %.2f", best[p][c] / ours);
            logs[c].push_back(std::log(best[p][c] / ours));
        }
        std::printf(" |\n");
    }

    std::printf("\nGeometric means of each contender's time over ours (above 1: ours is faster; for the\n"
                "zlib floors, below 1 is what ours costs beyond inflating):\n\n| group | pictures");
    for (std::size_t c = 1; c < contenders.size(); ++c) std::printf(" | %s", contenders[c].Name);
    std::printf(" |\n|---|---");
    for (std::size_t c = 1; c < contenders.size(); ++c) std::printf("|---");
    std::printf("|\n");
    for (const std::string& group : order) {
        const auto& logs = groups[group];
        std::size_t count = 0;
        for (const TPicture& p : pictures) count += p.Group == group;
        std::printf("| %s | %zu", group.c_str(), count);
        for (std::size_t c = 1; c < contenders.size(); ++c) {
            if (logs[c].empty()) {
                std::printf(" | -");
                continue;
            }
            double sum = 0;
            for (double l : logs[c]) sum += l;
            std::printf(" | %.2f", std::exp(sum / double(logs[c].size())));
        }
        std::printf(" |\n");
    }

    // libpng's rows next to ours, outside the timing.
    std::string same, near, other;
    for (const TPicture& p : pictures) {
        const std::optional<int> distance = LibpngDistance(p);
        std::string& list = !distance ? other : *distance == 0 ? same : near;
        list += (list.empty() ? "" : ", ") + p.Name + (distance && *distance > 0 ? " (" + std::to_string(*distance) + ")" : "");
    }
    std::printf("\nlibpng's pixels, byte for byte: the same as ours: %s\n", same.empty() ? "none" : same.c_str());
    if (!near.empty()) std::printf("within (n) of ours: %s\n", near.c_str());
    if (!other.empty()) std::printf("in another pixel format: %s\n", other.c_str());

    if (tall) {
        TPicture hostile{"hostile", "gray1_1x268435456_hostile", TallHostile(), {}, "1×268435456"};
        std::printf("\n%s: %.0f ms (ours)\n", hostile.Name.c_str(), TimeLoads(DecodeOurs, hostile, 0));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<char*> rest{argv[0]};
    std::vector<std::string> files;
    bool tall = false, stages = false;
    int rounds = 5;
    long loads = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--tall")
            tall = true;
        else if (arg == "--stages")
            stages = true;
        else if (arg == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--loads" && i + 1 < argc)
            loads = std::max(1L, std::atol(argv[++i]));
        else if (arg.rfind("--", 0) == 0)
            rest.push_back(argv[i]);
        else
            files.push_back(arg);
    }

    if (stages) {
        benchmark::RegisterBenchmark("crc32_64KB/ours", [](benchmark::State& state) { Crc(state, false); });
        benchmark::RegisterBenchmark("crc32_64KB/zlib", [](benchmark::State& state) { Crc(state, true); });
        const char* filterNames[] = {"none", "sub", "up", "average", "paeth"};
        for (int filter = png::ftSub; filter <= png::ftPaeth; ++filter)
            for (std::size_t bpp : {1u, 2u, 3u, 4u, 6u, 8u})
                benchmark::RegisterBenchmark(
                    ("unfilter_" + std::string(filterNames[filter]) + "_bpp" + std::to_string(bpp)).c_str(),
                    [filter, bpp](benchmark::State& state) { Unfilter(state, filter, bpp); });
        int restCount = int(rest.size());
        benchmark::Initialize(&restCount, rest.data());
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }

    std::vector<TPicture> pictures;
    auto add = [&](std::string group, std::string name, Bytes file) {
        if (loads > 0) {
            pictures.push_back({std::move(group), std::move(name), std::move(file), {}, {}});
            return;
        }
        TImageData data = ImageDataOf(file);
        std::string size = SizeOf(file);
        pictures.push_back({std::move(group), std::move(name), std::move(file), std::move(data), std::move(size)});
    };
    if (loads == 0) {
        add("generated", "rgba_noisy", Encode(1024, 1024, 6, 8, false, TContent::Noisy, 1));
        add("generated", "rgba_smooth", Encode(1024, 1024, 6, 8, false, TContent::Smooth, 2));
        add("generated", "rgba_mixed", Encode(1024, 1024, 6, 8, false, TContent::Mixed, 3));
        add("generated", "rgb_interlaced", Encode(1024, 1024, 2, 8, true, TContent::Mixed, 4));
        add("generated", "palette", Encode(512, 512, 3, 8, false, TContent::Mixed, 5));
        add("generated", "rgba_informer_size", Encode(120, 150, 6, 8, false, TContent::Mixed, 6));
        add("generated", "rgb16", Encode(2048, 2048, 2, 16, false, TContent::Mixed, 7));
    }
    for (const std::string& path : files) {
        const std::optional<std::filesystem::path> file = platform::PathFromText(path);
        if (!file) {
            std::fprintf(stderr, "bench-png: not UTF-8 text: a file name\n");
            return 2;
        }
        platform::TMemoryStream stream;
        stream.LoadFromFile(*file);
        std::string name = path.substr(path.find_last_of('/') + 1);
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) name.resize(name.size() - 4);
        const std::size_t dash = name.find('-');
        const std::string group = dash == std::string::npos ? "files" : name.substr(0, dash);
        add(group, name, Bytes(stream.Memory(), stream.Memory() + stream.Size()));
    }
    if (loads > 0) {
        for (const TPicture& picture : pictures) {
            std::uint64_t sum = 0;
            for (long n = 0; n < loads; ++n) {
                const std::optional<std::uint64_t> result = DecodeOurs(picture);
                if (!result) {
                    std::fprintf(stderr, "bench-png: %s: our reader cannot load it\n", picture.Name.c_str());
                    return 1;
                }
                sum += *result;
            }
            std::printf("%s: %ld loads (%llu)\n", picture.Name.c_str(), loads, static_cast<unsigned long long>(sum));
        }
        return 0;
    }
    return RunTable(pictures, rounds, tall);
}
