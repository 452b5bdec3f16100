// Malformed and hostile files, one table: each must fail with its exact
// class and message (or load, where the reader is meant to pass it over).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Load.h"
#include "support/PngWriter.h"

namespace {

using pngtest::Bytes;
using pngtest::Deflate;
using pngtest::TPngBuilder;

// LoadOutcome gives either "ok" or the class name, a colon and a blank, then the message. The
// constants here are compared with that whole string, so a changed word or full stop in a message
// fails every case that uses it.
const std::string Ok = "ok";
const std::string InvalidFormat = "EInvalidGraphic: Cannot load image. Invalid or unexpected PNG image format.";
const std::string CrcError = "EInvalidGraphic: Cannot load image. CRC error found in PNG file.";
const std::string CompressionScheme =
    "EInvalidGraphic: Cannot load image. The compression scheme is not supported for PNG files.";
const std::string BadPalette = "EInvalidGraphic: Cannot load image. Palette in PNG file is invalid.";
const std::string CriticalChunk = "EInvalidGraphic: Cannot load PNG image. Unexpected but critical chunk detected.";
const std::string ColorFormat = "EInvalidGraphic: Invalid color format in PNG file.";
const std::string ExtraData = "EInvalidGraphic: Cannot load image. Extra compressed data found in PNG file.";
const std::string CompressionError = "EInvalidGraphic: Cannot load image. Compression error found in PNG file.";
const std::string ReadError = "EReadError: Stream read error";
const std::string OutOfResources = "EOutOfResources: Out of system resources";

// Raw image data of a 3 × 4 picture with 3 bytes a pixel: every row a
// filter byte 0 and 9 sample bytes.
constexpr std::uint32_t W = 3, H = 4, RowSize = 1 + 3 * W;
// With the default four rows this is 4 × 10 = 40 bytes. Sample i of row y is 17 * y + i, at most
// 17 * 3 + 9 = 60, so nothing wraps and no two rows are alike.
Bytes RawRows(std::uint32_t rows = H)
{
    Bytes raw;
    for (std::uint32_t y = 0; y < rows; ++y) {
        raw.push_back(0);
        for (std::uint32_t i = 1; i < RowSize; ++i) raw.push_back(std::uint8_t(17 * y + i));
    }
    return raw;
}

// Compressed once and shared. Cases that need damaged data alter a copy, so this stays a complete
// stream for the 3 × 4 picture.
const Bytes ImageData = Deflate(RawRows());

// An 8-bit RGB picture: IHDR, the given chunks before the image data, one
// IDAT, the given chunks after it, IEND.
Bytes Rgb(const std::vector<pngtest::TChunk>& before = {}, const std::vector<pngtest::TChunk>& after = {},
          const Bytes& idat = ImageData)
{
    TPngBuilder b;
    b.Ihdr(W, H, 8, 2);
    for (const auto& c : before) b.Add(c.Type, c.Data);
    b.Add("IDAT", idat);
    for (const auto& c : after) b.Add(c.Type, c.Data);
    return b.Iend().Done();
}

// A file with a bad CRC on the chunk of the given type.
Bytes BadCrcOn(const std::string& type, std::uint8_t colorType = 2)
{
    // The comparison passed last to each Add is true just for the chunk whose type was asked for,
    // so one chunk at most is spoilt. A type found nowhere in the file, such as "none", or "PLTE"
    // with colour type 2, leaves the file intact.
    TPngBuilder b;
    b.Add("IHDR", pngtest::IhdrData(W, H, 8, colorType), type == "IHDR");
    // Nine bytes make three palette entries, so the background index 1 below is in range.
    if (colorType == 3) b.Add("PLTE", Bytes(9, 0x40), type == "PLTE");
    b.Add("gAMA", pngtest::BE16s({0, 45455}), type == "gAMA");
    b.Add("bKGD", colorType == 3 ? Bytes{1} : pngtest::BE16s({1, 2, 3}), type == "bKGD");
    b.Add("tRNS", colorType == 3 ? Bytes{0} : pngtest::BE16s({1, 2, 3}), type == "tRNS");
    b.Add("tEXt", Bytes{'a', 0, 'b'}, type == "tEXt");
    // A palette row is a filter byte and W indices, so the data is 4 * (1 + 3) = 16 zeros: filter
    // 0 and index 0 throughout.
    b.Add("IDAT", colorType == 3 ? Deflate(Bytes(H * (1 + W), 0)) : ImageData, type == "IDAT");
    return b.Iend().Done();
}

// Takes the header data as raw bytes so that a case can pass impossible values or the wrong size.
// The default image data remains that of the 3 × 4 RGB picture whatever the header claims, so a
// case using it has to be decided by its header.
Bytes WithIhdr(const Bytes& ihdrData, const Bytes& idat = ImageData)
{
    return TPngBuilder().Add("IHDR", ihdrData).Add("IDAT", idat).Iend().Done();
}

Bytes ColorPair(std::uint8_t colorType, std::uint8_t depth)
{
    return WithIhdr(pngtest::IhdrData(W, H, depth, colorType));
}

// The chunk bytes with their length field replaced.
Bytes WithLength(Bytes chunk, std::uint32_t length)
{
    // The length is the first field of a chunk, most significant byte first: 0x7FFFFFF0 is stored
    // as 7F FF FF F0. The chunk's CRC stays valid, since a PNG CRC covers the type and data but
    // not the length.
    for (int i = 0; i < 4; ++i) chunk[std::size_t(i)] = std::uint8_t(length >> (24 - 8 * i));
    return chunk;
}

// Expected holds one of the outcome strings above, and Name appears in the trace when the
// comparison fails.
struct TCase {
    std::string Name;
    Bytes File;
    std::string Expected;
};

std::vector<TCase> Cases()
{
    std::vector<TCase> cases;
    // Each round starts from a fresh picture and flips the lowest bit of one signature byte, so
    // every one of the eight has to be compared, not just the letters.
    for (int i = 0; i < 8; ++i) {
        Bytes file = Rgb();
        file[std::size_t(i)] ^= 0x01;
        cases.push_back({"signature byte " + std::to_string(i), file, InvalidFormat});
    }
    // Without even a signature to read, the outcome is the stream's own error and not the format
    // error.
    cases.push_back({"empty file", {}, ReadError});
    cases.push_back({"first chunk not IHDR",
                     TPngBuilder().Add("gAMA", pngtest::BE16s({0, 45455})).Ihdr(W, H, 8, 2).Iend().Done(),
                     InvalidFormat});
    cases.push_back({"zero width", WithIhdr(pngtest::IhdrData(0, H, 8, 2)), InvalidFormat});
    cases.push_back({"zero height", WithIhdr(pngtest::IhdrData(W, 0, 8, 2)), InvalidFormat});
    {
        // IHDR data is 13 bytes long. Dropping the last one leaves the dimensions, depth and
        // colour type as they were, so only the size can be the reason for the failure.
        Bytes shortHeader = pngtest::IhdrData(W, H, 8, 2);
        shortHeader.pop_back();
        cases.push_back({"IHDR of 12 bytes", WithIhdr(shortHeader), InvalidFormat});
    }
    // No chunk here is typed IHDR in capitals, yet the file must load, while the file above that
    // starts with gAMA must not.
    cases.push_back({"lower-case ihdr", TPngBuilder().Add("ihdr", pngtest::IhdrData(W, H, 8, 2))
                                            .Add("IDAT", ImageData).Iend().Done(), Ok});

    // PLTE is missing from this list because BadCrcOn writes one only for colour type 3; it has
    // its own case below.
    for (const char* type : {"IHDR", "gAMA", "bKGD", "tRNS", "IDAT"})
        cases.push_back({std::string("CRC error in ") + type, BadCrcOn(type), CrcError});
    cases.push_back({"CRC error in PLTE", BadCrcOn("PLTE", 3), CrcError});
    cases.push_back({"CRC error in a palette picture's bKGD", BadCrcOn("bKGD", 3), CrcError});
    cases.push_back({"CRC error in tEXt is not checked", BadCrcOn("tEXt"), Ok});
    // The control for the CRC cases: the same set of chunks, none of them spoilt, has to load.
    // Without it a fault in the builder could pass for a detected CRC error.
    cases.push_back({"no CRC error anywhere", BadCrcOn("none"), Ok});

    cases.push_back({"compression method 1", WithIhdr(pngtest::IhdrData(W, H, 8, 2, 0, 1)), CompressionScheme});
    // Ten bytes are not a whole number of three-byte entries. The picture is RGB, so the palette
    // is checked even where no pixel refers to it.
    cases.push_back({"PLTE of 10 bytes", Rgb({{"PLTE", Bytes(10, 0)}}), BadPalette});
    // A PNG chunk is critical when bit 5 of its first type byte is clear, that is, when the first
    // letter is a capital: 'A' is 0x41, while the 't' of tEXt is 0x74 and marks an ancillary
    // chunk.
    cases.push_back({"critical unknown chunk before the image data", Rgb({{"ABCD", {1, 2}}}), CriticalChunk});
    cases.push_back({"critical unknown chunk after the image data", Rgb({}, {{"ABCD", {1, 2}}}), CriticalChunk});
    // Nine bytes are a valid palette size, so it is the position behind the image data that makes
    // this chunk fail, with a different message from the 10-byte palette above.
    cases.push_back({"PLTE directly after the image data", Rgb({}, {{"PLTE", Bytes(9, 0)}}), CriticalChunk});
    cases.push_back({"critical chunk after an ancillary one behind the image data",
                     Rgb({}, {{"tEXt", {'a', 0}}, {"ABCD", {}}}), CriticalChunk});
    cases.push_back({"second IHDR", Rgb({{"IHDR", pngtest::IhdrData(W, H, 8, 2)}}), CriticalChunk});
    {
        // The header scan reads the first gAMA only; the chunk loop skips the
        // one behind the image data unread, bad CRC and all.
        Bytes file = TPngBuilder().Ihdr(W, H, 8, 2).Add("gAMA", pngtest::BE16s({0, 45455})).Add("IDAT", ImageData)
                         .Add("gAMA", pngtest::BE16s({0, 1}), 1).Iend().Done();
        cases.push_back({"gAMA with a bad CRC directly after the image data", file, Ok});
    }

    // Each pair breaks the PNG table of colour types and depths: types 1, 5 and 7 do not exist,
    // types 2, 4 and 6 allow depths 8 and 16 only, a palette index has at most 8 bits, and gray
    // allows neither 3 nor 32.
    for (auto [colorType, depth] : std::vector<std::pair<int, int>>{
             {4, 4}, {2, 4}, {3, 16}, {1, 8}, {5, 8}, {7, 8}, {0, 3}, {6, 1}, {2, 0}, {0, 32}})
        cases.push_back({"colour type " + std::to_string(colorType) + " depth " + std::to_string(depth),
                         ColorPair(std::uint8_t(colorType), std::uint8_t(depth)), ColorFormat});

    {
        const Bytes raw = RawRows();
        // 10 + 5 = 15 bytes: the first row whole and half of the second. The stream itself is
        // complete and ends properly, which sets this case apart from the cut streams below.
        const Bytes partial = Deflate(Bytes(raw.begin(), raw.begin() + RowSize + RowSize / 2));
        cases.push_back({"zlib stream ending inside a row", Rgb({}, {}, partial), ExtraData});
        Bytes trailing = ImageData;
        trailing.push_back(0);
        cases.push_back({"bytes after the zlib stream in its chunk", Rgb({}, {}, trailing), ExtraData});
        // Ends exactly with the first row and its chunk; the next row finds
        // another chunk of data behind the stream's end.
        const Bytes firstRow = Deflate(Bytes(raw.begin(), raw.begin() + RowSize));
        cases.push_back({"image data chunk after the stream's end",
                         TPngBuilder().Ihdr(W, H, 8, 2).Add("IDAT", firstRow).Add("IDAT", {0x03, 0x00})
                             .Iend().Done(),
                         ExtraData});
        // Three of the four rows are missing, yet this loads, because the stream ends exactly on a
        // row boundary and no further image data follows.
        cases.push_back({"stream ending with a row and its chunk, nothing more",
                         TPngBuilder().Ihdr(W, H, 8, 2).Add("IDAT", firstRow).Iend().Done(), Ok});
        // Half of the compressed bytes, so the stream never reaches its end mark. Running out of
        // input this way has to load, whereas a finished stream that stops inside a row is an
        // error.
        const Bytes cut(ImageData.begin(), ImageData.begin() + std::ptrdiff_t(ImageData.size() / 2));
        cases.push_back({"image data running out at a chunk's end", Rgb({}, {}, cut), Ok});
        cases.push_back({"image data running out, then empty IDAT chunks",
                         TPngBuilder().Ihdr(W, H, 8, 2).Add("IDAT", cut).Add("IDAT", {}).Add("IDAT", {}).Iend().Done(),
                         Ok});

        // Index 2 is the first deflate byte, behind the two-byte zlib header. Its bits 1 and 2
        // hold the block type, so 0xFF sets both of them.
        Bytes corrupt = ImageData;
        corrupt[2] = 0xFF;  // the first block's header: reserved block type 3
        cases.push_back({"corrupt deflate data", Rgb({}, {}, corrupt), CompressionError});
        // The Adler-32 checksum is the end of a zlib stream. Inverting its last byte leaves the
        // compressed rows as they were, so only the checksum can give the error.
        Bytes adler = ImageData;
        adler.back() ^= 0xFF;
        cases.push_back({"Adler-32 mismatch", Rgb({}, {}, adler), CompressionError});
        // The header 00 00 passes zlib's divisible-by-31 test, but the low four bits of its first
        // byte name method 0 where deflate is 8.
        cases.push_back({"bad zlib header", Rgb({}, {}, Bytes{0x00, 0x00, 0x03, 0x00}), CompressionError});
        // A preset dictionary (FDICT) the image data cannot have.
        cases.push_back({"zlib stream asking for a dictionary", Rgb({}, {}, Bytes{0x78, 0xBB, 0, 0, 0, 1, 0x03, 0}),
                         CompressionError});
    }

    {
        // These chunks are appended by hand, as their length field has to disagree with the data
        // that follows.
        Bytes file = TPngBuilder().Ihdr(W, H, 8, 2).Done();
        pngtest::Append(file, WithLength(pngtest::Chunk("IDAT", ImageData), 0x7FFFFFF0));
        cases.push_back({"IDAT length beyond the end of the file", file, ReadError});
        // The length 0xFFFFFFFF would be -1 as a signed 32-bit number. The outcome must be a read
        // error even though the chunk's content is of no interest to the reader.
        Bytes skipped = TPngBuilder().Ihdr(W, H, 8, 2).Add("IDAT", ImageData).Done();
        pngtest::Append(skipped, WithLength(pngtest::Chunk("tEXt", {'a', 0}), 0xFFFFFFFF));
        cases.push_back({"skipped chunk's length beyond the end of the file", skipped, ReadError});
        Bytes gamma = TPngBuilder().Ihdr(W, H, 8, 2).Done();
        pngtest::Append(gamma, WithLength(pngtest::Chunk("gAMA", pngtest::BE16s({0, 45455})), 0xFFFFFFF0));
        cases.push_back({"gAMA length beyond the end of the file", gamma, ReadError});
    }
    // All the pixels are present, but the reader goes on looking for chunks until IEND and meets
    // the end of the file instead.
    cases.push_back({"missing IEND", TPngBuilder().Ihdr(W, H, 8, 2).Add("IDAT", ImageData).Done(), ReadError});
    {
        // IEND takes 12 bytes, so cutting 6 leaves its length field and the first two letters of
        // its type.
        const Bytes whole = Rgb();
        cases.push_back({"file cut inside a chunk", Bytes(whole.begin(), whole.end() - 6), ReadError});
    }

    // Headers claiming pictures the bitmap cannot make, over a few bytes.
    cases.push_back({"width beyond 2^31 - 1", WithIhdr(pngtest::IhdrData(0x80000000u, 1, 1, 0)), OutOfResources});
    cases.push_back({"height beyond 2^31 - 1", WithIhdr(pngtest::IhdrData(1, 0xFFFFFFFFu, 1, 0)), OutOfResources});
    // Each side fits in 31 bits, but at 4 bytes a pixel the picture needs 40,000,000,000 bytes,
    // more than a 32-bit size can hold.
    cases.push_back({"bitmap over its size limit", WithIhdr(pngtest::IhdrData(100000, 100000, 8, 6)), OutOfResources});
    // 2^27 pixels of four 16-bit samples make a row of 2^30 bytes, so a single row is enough to go
    // over the limit.
    cases.push_back({"16-bit rows over the limit of the row buffers",
                     WithIhdr(pngtest::IhdrData(0x08000000u, 1, 16, 6)), OutOfResources});

    // Short ancillary chunks are verified, then ignored.
    cases.push_back({"short gAMA, bKGD and tRNS",
                     Rgb({{"gAMA", {0, 1}}, {"bKGD", {0, 1, 0, 2}}, {"tRNS", {0}}}), Ok});
    // An empty IHDR in first place would be a matter of format. Behind the image data its size
    // does not count, and it fails as any other critical chunk would.
    cases.push_back({"short IHDR later in the file is critical only", Rgb({}, {{"tEXt", {}}, {"IHDR", {}}}),
                     CriticalChunk});
    return cases;
}

// EXPECT_EQ does not stop the loop, so one run reports every case that differs, each under its
// name.
TEST(PngMalformed, EachFailsWithItsMessage)
{
    for (const TCase& c : Cases()) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(pngtest::LoadOutcome(c.File), c.Expected);
    }
}

}  // namespace
