// Malformed and hostile files, one table: each must fail with its exact
// class and message (or load, where the reader is meant to pass it over).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "png/PNGGraphic.h"
#include "support/Load.h"
#include "support/PngWriter.h"

namespace {

using pngtest::Bytes;
using pngtest::Deflate;
using pngtest::TPngBuilder;

// The expected strings below are compared whole with what LoadOutcome returns: "ok" after a load,
// otherwise the exception's class name, a colon and its message. A changed class or a single
// changed letter therefore fails a case.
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
// This one has its own class, EGraphicCompression. It is expected where the deflate data is
// complete but the stream stops before its whole Adler-32 has arrived; a wrong Adler-32 gives
// CompressionError instead.
const std::string StreamUnfinished = "EGraphicCompression: LZ77 decompression error.";
const std::string FilterMethod = "EInvalidGraphic: Cannot load image. The filter method is not supported for PNG files.";
const std::string InterlaceMethod =
    "EInvalidGraphic: Cannot load image. The interlace method is not supported for PNG files.";
const std::string RowFilter = "EInvalidGraphic: Cannot load image. Invalid row filter found in PNG file.";
const std::string NoPalette = "EInvalidGraphic: Cannot load image. No palette found in PNG file.";
const std::string ReadError = "EReadError: Stream read error";
const std::string OutOfResources = "EOutOfResources: Out of system resources";

// Raw image data of a 3 × 4 picture with 3 bytes a pixel: every row a
// filter byte 0 and 9 sample bytes.
constexpr std::uint32_t W = 3, H = 4, RowSize = 1 + 3 * W;
// With W = 3 a row takes 10 bytes, so the default four rows make 40. The samples are 17 * y + i:
// row 0 holds 1 to 9 and row 1 holds 18 to 26, so the first pixel is (1, 2, 3). Rows differ from
// one another, and passing H + 1 gives one row more than the header announces.
Bytes RawRows(std::uint32_t rows = H)
{
    Bytes raw;
    for (std::uint32_t y = 0; y < rows; ++y) {
        raw.push_back(0);
        for (std::uint32_t i = 1; i < RowSize; ++i) raw.push_back(std::uint8_t(17 * y + i));
    }
    return raw;
}

// Deflated once and used as the default image data of the builders below, so it has to stay above
// them. Cases that damage the stream work on a copy.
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
    TPngBuilder b;
    // The comparison yields 1 for the named chunk and 0 for the others, so at most one CRC is
    // wrong. A name that matches nothing, such as "none", gives an intact file, and "PLTE" has an
    // effect only with colour type 3, since the RGB variant carries no palette.
    b.Add("IHDR", pngtest::IhdrData(W, H, 8, colorType), type == "IHDR");
    if (colorType == 3) b.Add("PLTE", Bytes(9, 0x40), type == "PLTE");
    b.Add("gAMA", pngtest::BE16s({0, 45455}), type == "gAMA");
    b.Add("bKGD", colorType == 3 ? Bytes{1} : pngtest::BE16s({1, 2, 3}), type == "bKGD");
    b.Add("tRNS", colorType == 3 ? Bytes{0} : pngtest::BE16s({1, 2, 3}), type == "tRNS");
    b.Add("tEXt", Bytes{'a', 0, 'b'}, type == "tEXt");
    // A palette row is a filter byte and three indices, so the image data is 4 * (1 + 3) = 16 zero
    // bytes: filter type 0 and index 0 throughout, which the three-entry palette covers.
    b.Add("IDAT", colorType == 3 ? Deflate(Bytes(H * (1 + W), 0)) : ImageData, type == "IDAT");
    return b.Iend().Done();
}

// Takes the header as raw bytes, so that a case can give it a wrong length or refused values. The
// default image data fits an 8-bit RGB picture of 3 × 4; a header that describes another picture
// and is meant to load needs its own data.
Bytes WithIhdr(const Bytes& ihdrData, const Bytes& idat = ImageData)
{
    return TPngBuilder().Add("IHDR", ihdrData).Add("IDAT", idat).Iend().Done();
}

// A 3 × 4 palette picture of 8 bits with the given chunks before and after
// its image data.
Bytes Palette8(const std::vector<pngtest::TChunk>& before, const std::vector<pngtest::TChunk>& after = {})
{
    TPngBuilder b;
    b.Ihdr(W, H, 8, 3);
    for (const auto& c : before) b.Add(c.Type, c.Data);
    b.Add("IDAT", Deflate(Bytes(H * (1 + W), 0)));
    for (const auto& c : after) b.Add(c.Type, c.Data);
    return b.Iend().Done();
}

// An RGB picture whose image data is the given bytes cut into IDAT chunks
// of `piece` bytes, the last `tail` bytes in a chunk of their own.
Bytes SplitRgb(const Bytes& stream, std::size_t piece, std::size_t tail = 0)
{
    TPngBuilder b;
    b.Ihdr(W, H, 8, 2);
    // The tail must not exceed the stream, or this unsigned subtraction wraps, and the piece must
    // not be 0, or the loop below never advances. With piece = stream.size() and tail = 4 the file
    // gets two chunks: everything but the last 4 bytes, then those 4.
    const std::size_t body = stream.size() - tail;
    for (std::size_t at = 0; at < body; at += piece)
        b.Add("IDAT", Bytes(stream.begin() + std::ptrdiff_t(at), stream.begin() + std::ptrdiff_t(std::min(body, at + piece))));
    if (tail) b.Add("IDAT", Bytes(stream.end() - std::ptrdiff_t(tail), stream.end()));
    return b.Iend().Done();
}

Bytes ColorPair(std::uint8_t colorType, std::uint8_t depth)
{
    // The arguments change places here: this helper takes colour type then depth, while IhdrData
    // wants the depth first, as the bytes stand in the header.
    return WithIhdr(pngtest::IhdrData(W, H, depth, colorType));
}

// The chunk bytes with their length field replaced.
Bytes WithLength(Bytes chunk, std::uint32_t length)
{
    // A chunk begins with its length, most significant byte first, so 0x7FFFFFF0 is written as 7F
    // FF FF F0. The type, data and CRC behind it stay as they were, which leaves a chunk that
    // promises more bytes than follow.
    for (int i = 0; i < 4; ++i) chunk[std::size_t(i)] = std::uint8_t(length >> (24 - 8 * i));
    return chunk;
}

// One row of the table: the name is shown when a check fails, and Expected is either Ok or one of
// the full outcome strings above.
struct TCase {
    std::string Name;
    Bytes File;
    std::string Expected;
};

std::vector<TCase> Cases()
{
    std::vector<TCase> cases;
    // Flips the lowest bit of each of the eight signature bytes in turn, so that a check leaving
    // out one of them would show. Byte 1, for instance, turns from 'P' into 'Q'.
    for (int i = 0; i < 8; ++i) {
        Bytes file = Rgb();
        file[std::size_t(i)] ^= 0x01;
        cases.push_back({"signature byte " + std::to_string(i), file, InvalidFormat});
    }
    // With no bytes at all the signature cannot be read, so the stream's own exception is expected
    // and not the format message.
    cases.push_back({"empty file", {}, ReadError});
    cases.push_back({"first chunk not IHDR",
                     TPngBuilder().Add("gAMA", pngtest::BE16s({0, 45455})).Ihdr(W, H, 8, 2).Iend().Done(),
                     InvalidFormat});
    cases.push_back({"zero width", WithIhdr(pngtest::IhdrData(0, H, 8, 2)), InvalidFormat});
    cases.push_back({"zero height", WithIhdr(pngtest::IhdrData(W, 0, 8, 2)), InvalidFormat});
    {
        // An IHDR has 13 data bytes. Dropping the last one removes the interlace method and leaves
        // the other fields valid, so the length alone decides; the 14-byte case further down tests
        // the other side.
        Bytes shortHeader = pngtest::IhdrData(W, H, 8, 2);
        shortHeader.pop_back();
        cases.push_back({"IHDR of 12 bytes", WithIhdr(shortHeader), InvalidFormat});
    }
    // Chunk names are case-sensitive in the PNG standard, and a lower-case first letter marks an
    // ancillary chunk. The table records that this reader nevertheless accepts such a chunk as the
    // header.
    cases.push_back({"lower-case ihdr", TPngBuilder().Add("ihdr", pngtest::IhdrData(W, H, 8, 2))
                                            .Add("IDAT", ImageData).Iend().Done(), Ok});

    // These are the types whose CRC is verified in the RGB variant. PLTE needs the palette variant
    // and follows separately, and the "none" case shows that the same file loads when every CRC is
    // right.
    for (const char* type : {"IHDR", "gAMA", "bKGD", "tRNS", "IDAT"})
        cases.push_back({std::string("CRC error in ") + type, BadCrcOn(type), CrcError});
    cases.push_back({"CRC error in PLTE", BadCrcOn("PLTE", 3), CrcError});
    cases.push_back({"CRC error in a palette picture's bKGD", BadCrcOn("bKGD", 3), CrcError});
    cases.push_back({"CRC error in tEXt is not checked", BadCrcOn("tEXt"), Ok});
    cases.push_back({"no CRC error anywhere", BadCrcOn("none"), Ok});

    {
        Bytes longHeader = pngtest::IhdrData(W, H, 8, 2);
        longHeader.push_back(0);
        cases.push_back({"IHDR of 14 bytes", WithIhdr(longHeader), InvalidFormat});
    }
    // After the colour type IhdrData takes interlace, compression and filter, in that order, which
    // is not their order in the file. Hence 0, 1 sets the compression method, 0, 0, 1 the filter
    // method and a single 2 the interlace method.
    cases.push_back({"compression method 1", WithIhdr(pngtest::IhdrData(W, H, 8, 2, 0, 1)), CompressionScheme});
    cases.push_back({"filter method 1", WithIhdr(pngtest::IhdrData(W, H, 8, 2, 0, 0, 1)), FilterMethod});
    cases.push_back({"interlace method 2", WithIhdr(pngtest::IhdrData(W, H, 8, 2, 2)), InterlaceMethod});
    // Filter types run from 0 to 4, so 5 is the first value past them and 255 the largest a byte
    // holds. The bad byte is raw[20], behind two good rows, so the failure comes after decoding
    // could have begun and the picture must still end up empty.
    for (std::uint8_t filter : {std::uint8_t(5), std::uint8_t(255)}) {
        Bytes raw = RawRows();
        raw[2 * RowSize] = filter;  // the third row's filter type
        cases.push_back({"row filter type " + std::to_string(filter), Rgb({}, {}, Deflate(raw)), RowFilter});
    }

    // Ten bytes are not a whole number of 3-byte entries. An RGB picture has no use for its
    // palette, yet the chunk's shape is still checked.
    cases.push_back({"PLTE of 10 bytes", Rgb({{"PLTE", Bytes(10, 0)}}), BadPalette});
    cases.push_back({"empty PLTE", Palette8({{"PLTE", {}}}), BadPalette});
    // 257 entries are 771 bytes, a multiple of 3, so it is the count that is refused: 8-bit
    // indices reach 256 entries at most.
    cases.push_back({"PLTE of 257 entries", Palette8({{"PLTE", Bytes(3 * 257, 9)}}), BadPalette});
    cases.push_back({"second PLTE", Palette8({{"PLTE", Bytes(6, 1)}, {"PLTE", Bytes(6, 2)}}), BadPalette});
    cases.push_back({"second PLTE in an RGB picture", Rgb({{"PLTE", Bytes(6, 1)}, {"PLTE", Bytes(6, 2)}}), BadPalette});
    cases.push_back({"palette picture without PLTE", Palette8({}), NoPalette});
    cases.push_back({"palette picture with its PLTE after the image data", Palette8({}, {{"PLTE", Bytes(6, 1)}}),
                     NoPalette});
    // Three 1-bit indices fit in one byte, so a row is 2 bytes with its filter byte and the data
    // is 8 bytes long.
    cases.push_back({"1-bit palette picture without PLTE", WithIhdr(pngtest::IhdrData(W, H, 1, 3), Deflate(Bytes(H * 2, 0))),
                     NoPalette});
    // The same empty PLTE ahead of the image data gives BadPalette. Behind it a palette comes too
    // late to count, and its contents are not judged.
    cases.push_back({"PLTE behind the image data, later", Palette8({{"PLTE", Bytes(6, 1)}}, {{"tEXt", {'a', 0}}, {"PLTE", {}}}), Ok});
    // A capital first letter, bit 0x20 clear as in 'A' = 0x41, marks a chunk a reader must
    // understand. The next cases put such a chunk at other places, since being unknown must fail
    // the load wherever it stands.
    cases.push_back({"critical unknown chunk before the image data", Rgb({{"ABCD", {1, 2}}}), CriticalChunk});
    cases.push_back({"critical unknown chunk after the image data", Rgb({}, {{"ABCD", {1, 2}}}), CriticalChunk});
    cases.push_back({"PLTE directly after the image data", Rgb({}, {{"PLTE", Bytes(9, 0)}}), Ok});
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

    // Each pair is colour type, then depth. Types 1, 5 and 7 do not exist; the other pairs join a
    // real type with a depth it does not allow, such as 16 bits for palette indices.
    for (auto [colorType, depth] : std::vector<std::pair<int, int>>{
             {4, 4}, {2, 4}, {3, 16}, {1, 8}, {5, 8}, {7, 8}, {0, 3}, {6, 1}, {2, 0}, {0, 32}})
        cases.push_back({"colour type " + std::to_string(colorType) + " depth " + std::to_string(depth),
                         ColorPair(std::uint8_t(colorType), std::uint8_t(depth)), ColorFormat});

    {
        const Bytes raw = RawRows();
        // The first 10 + 5 = 15 raw bytes, deflated as a complete stream that ends properly,
        // halfway through the second row.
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
        cases.push_back({"stream ending with a row and its chunk, nothing more",
                         TPngBuilder().Ihdr(W, H, 8, 2).Add("IDAT", firstRow).Iend().Done(), Ok});
        // Unlike the partial stream above, this one is cut in its compressed form and never
        // reaches its end. Running out of input is tolerated and the file loads, while a stream
        // that declares its end inside a row is refused.
        const Bytes cut(ImageData.begin(), ImageData.begin() + std::ptrdiff_t(ImageData.size() / 2));
        cases.push_back({"image data running out at a chunk's end", Rgb({}, {}, cut), Ok});
        cases.push_back({"image data running out, then empty IDAT chunks",
                         TPngBuilder().Ihdr(W, H, 8, 2).Add("IDAT", cut).Add("IDAT", {}).Add("IDAT", {}).Iend().Done(),
                         Ok});

        Bytes corrupt = ImageData;
        // Bytes 0 and 1 are the zlib header, so index 2 is where the deflate data starts. In 0xFF
        // the lowest bit marks the final block and the next two bits, both set, give type 3.
        corrupt[2] = 0xFF;  // the first block's header: reserved block type 3
        cases.push_back({"corrupt deflate data", Rgb({}, {}, corrupt), CompressionError});
        // A wrong Adler-32 fails whatever chunks hold the stream's end, and a
        // right one loads from any split.
        Bytes adler = ImageData;
        adler.back() ^= 0xFF;
        cases.push_back({"Adler-32 mismatch", Rgb({}, {}, adler), CompressionError});
        cases.push_back({"Adler-32 mismatch, its 4 bytes in their own IDAT", SplitRgb(adler, adler.size(), 4),
                         CompressionError});
        cases.push_back({"Adler-32 mismatch in 1-byte IDAT chunks", SplitRgb(adler, 1), CompressionError});
        cases.push_back({"Adler-32 in its own IDAT", SplitRgb(ImageData, ImageData.size(), 4), Ok});
        cases.push_back({"1-byte IDAT chunks", SplitRgb(ImageData, 1), Ok});
        // All 40 bytes of row data can be inflated here and only the checksum is absent, so the
        // outcome differs both from a wrong checksum and from data that runs out earlier.
        cases.push_back({"zlib stream without its Adler-32",
                         Rgb({}, {}, Bytes(ImageData.begin(), ImageData.end() - 4)), StreamUnfinished});
        cases.push_back({"zlib stream without the last 2 bytes of its Adler-32, in 1-byte IDAT chunks",
                         SplitRgb(Bytes(ImageData.begin(), ImageData.end() - 2), 1), StreamUnfinished});
        // Five rows are 50 bytes where the picture takes 40. The stream is valid in itself, so the
        // surplus is noticed only by looking for its end after the last row.
        Bytes moreRows = RawRows(H + 1);
        cases.push_back({"more image data than the rows hold", Rgb({}, {}, Deflate(moreRows)), ExtraData});
        cases.push_back({"image data behind the stream's end, in its own IDAT",
                         TPngBuilder().Ihdr(W, H, 8, 2).Add("IDAT", ImageData).Add("IDAT", {0}).Iend().Done(),
                         ExtraData});
        // The header 0x0000 passes zlib's divisible-by-31 check but names method 0 instead of 8.
        // In the next case 0x78BB is divisible as well and has the dictionary bit 0x20 set; the
        // four bytes after it are the dictionary's identifier.
        cases.push_back({"bad zlib header", Rgb({}, {}, Bytes{0x00, 0x00, 0x03, 0x00}), CompressionError});
        // A preset dictionary (FDICT) the image data cannot have.
        cases.push_back({"zlib stream asking for a dictionary", Rgb({}, {}, Bytes{0x78, 0xBB, 0, 0, 0, 1, 0x03, 0}),
                         CompressionError});
    }

    {
        Bytes file = TPngBuilder().Ihdr(W, H, 8, 2).Done();
        pngtest::Append(file, WithLength(pngtest::Chunk("IDAT", ImageData), 0x7FFFFFF0));
        cases.push_back({"IDAT length beyond the end of the file", file, ReadError});
        // Here the long chunk is one the reader passes over, so moving past the end must fail just
        // as reading does. As signed 32-bit numbers 0xFFFFFFFF and the gAMA length 0xFFFFFFF0
        // would be -1 and -16, steps backwards in the file.
        Bytes skipped = TPngBuilder().Ihdr(W, H, 8, 2).Add("IDAT", ImageData).Done();
        pngtest::Append(skipped, WithLength(pngtest::Chunk("tEXt", {'a', 0}), 0xFFFFFFFF));
        cases.push_back({"skipped chunk's length beyond the end of the file", skipped, ReadError});
        Bytes gamma = TPngBuilder().Ihdr(W, H, 8, 2).Done();
        pngtest::Append(gamma, WithLength(pngtest::Chunk("gAMA", pngtest::BE16s({0, 45455})), 0xFFFFFFF0));
        cases.push_back({"gAMA length beyond the end of the file", gamma, ReadError});
    }
    cases.push_back({"missing IEND", TPngBuilder().Ihdr(W, H, 8, 2).Add("IDAT", ImageData).Done(), ReadError});
    {
        // The closing IEND takes 12 bytes: length, type and CRC of 4 each. Removing 6 leaves the
        // length and half of the type.
        const Bytes whole = Rgb();
        cases.push_back({"file cut inside a chunk", Bytes(whole.begin(), whole.end() - 6), ReadError});
    }

    // Headers claiming pictures the bitmap cannot make, over a few bytes.
    cases.push_back({"width beyond 2^31 - 1", WithIhdr(pngtest::IhdrData(0x80000000u, 1, 1, 0)), OutOfResources});
    cases.push_back({"height beyond 2^31 - 1", WithIhdr(pngtest::IhdrData(1, 0xFFFFFFFFu, 1, 0)), OutOfResources});
    // At 4 bytes a pixel this would be 40,000,000,000 bytes, although each side on its own is a
    // modest number; the product has to be worked out in more than 32 bits.
    cases.push_back({"bitmap over its size limit", WithIhdr(pngtest::IhdrData(100000, 100000, 8, 6)), OutOfResources});
    // The width is 2^27 and a 16-bit RGBA pixel has 8 bytes, so one unpacked row would take 2^30
    // bytes, twice what the same row needs at 4 bytes a pixel in the bitmap.
    cases.push_back({"16-bit rows over the limit of the row buffers",
                     WithIhdr(pngtest::IhdrData(0x08000000u, 1, 16, 6)), OutOfResources});

    // Short ancillary chunks are verified, then ignored.
    cases.push_back({"short gAMA, bKGD and tRNS",
                     Rgb({{"gAMA", {0, 1}}, {"bKGD", {0, 1, 0, 2}}, {"tRNS", {0}}}), Ok});
    // At the front of the file a header of the wrong length gives InvalidFormat. A later IHDR is
    // refused for being there at all, before its length matters.
    cases.push_back({"short IHDR later in the file is critical only", Rgb({}, {{"tEXt", {}}, {"IHDR", {}}}),
                     CriticalChunk});
    return cases;
}

TEST(PngMalformed, EachFailsWithItsMessageLeavingNoPicture)
{
    for (const TCase& c : Cases()) {
        SCOPED_TRACE(c.Name);
        png::TPNGGraphic graphic;
        EXPECT_EQ(pngtest::LoadOutcome(graphic, c.File), c.Expected);
        // Some cases fail after rows have been decoded, such as the bad filter in the third row or
        // the wrong Adler-32, so this checks that a half-made bitmap is dropped.
        if (c.Expected != Ok) {
            EXPECT_TRUE(graphic.Empty());
        }
    }
}

// Joins the rows from top to bottom. The result holds no dimensions or pixel format, so a test
// that cares about those compares them separately.
Bytes Pixels(const png::TPNGGraphic& g)
{
    Bytes all;
    for (std::int32_t y = 0; y < g.Height(); ++y) all.insert(all.end(), g.ScanLine(y), g.ScanLine(y) + g.RowBytes());
    return all;
}

// A gAMA the standard does not allow (0, past 2^31 - 1, not 4 bytes) loads
// as if the file had none: the same bytes and no gamma in the record.
TEST(PngMalformed, InvalidGammaCountsAsAbsent)
{
    const auto pixels = Pixels;
    png::TPNGGraphic without;
    ASSERT_EQ(pngtest::LoadOutcome(without, Rgb()), Ok);
    png::TPNGGraphic valid;
    ASSERT_EQ(pngtest::LoadOutcome(valid, Rgb({{"gAMA", pngtest::BE16s({0, 50000})}})), Ok);
    // Shows that a gamma of 50000 / 100000 = 0.5 really changes these pixels. Without this, the
    // equal pixels expected below would prove nothing.
    ASSERT_NE(pixels(valid), pixels(without));

    // The values are 0, 2^31 and 2^32 - 1, then 50000 (0xC350) written in 5 and in 3 bytes, where
    // the length alone makes the chunk invalid.
    const Bytes invalid[] = {Bytes{0, 0, 0, 0}, Bytes{0x80, 0, 0, 0}, Bytes{0xFF, 0xFF, 0xFF, 0xFF},
                             Bytes{0, 0, 0xC3, 0x50, 0}, Bytes{0, 0xC3, 0x50}};
    for (const Bytes& gamma : invalid) {
        SCOPED_TRACE(testing::PrintToString(gamma));
        png::TPNGGraphic graphic;
        ASSERT_EQ(pngtest::LoadOutcome(graphic, Rgb({{"gAMA", gamma}})), Ok);
        EXPECT_EQ(pixels(graphic), pixels(without));
        EXPECT_EQ(graphic.ImageInfo().ImageGamma, 1.0f);
        EXPECT_EQ(graphic.ImageInfo().Flags, png::ifHeaderFound);
    }
    // The header scan passes over an invalid gAMA to a valid one behind it.
    png::TPNGGraphic second;
    // An invalid gAMA does not use up the one place a file has for it. Of two valid ones the first
    // wins, as the "second gAMA" pair below shows.
    ASSERT_EQ(pngtest::LoadOutcome(second, Rgb({{"gAMA", {0, 0, 0, 0}}, {"gAMA", pngtest::BE16s({0, 50000})}})), Ok);
    EXPECT_EQ(second.ImageInfo().ImageGamma, 0.5f);
    EXPECT_EQ(pixels(second), pixels(valid));
}

// A gAMA, bKGD or tRNS out of place, repeated or of the wrong length for
// its colour type is passed over: the picture is the one its file makes
// without that chunk, pixel format and gamma record included.
TEST(PngMalformed, MisplacedRepeatedOrMisshapedAncillaryChunksCountAsAbsent)
{
    const Bytes key = pngtest::BE16s({1, 2, 3});  // the first pixel's colour
    const Bytes gamma = pngtest::BE16s({0, 50000});
    const Bytes plte = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    // No row is reached, so every row shows the bKGD fill.
    const Bytes noRows(ImageData.begin(), ImageData.begin() + 2);
    // A 1-bit picture can index two colours, so three alphas are too many for it even though the
    // palette given here has three entries.
    const auto onePalette1 = [&](const std::vector<pngtest::TChunk>& before) {
        TPngBuilder b;
        b.Ihdr(W, H, 1, 3).Add("PLTE", plte);
        for (const auto& c : before) b.Add(c.Type, c.Data);
        Bytes rows;
        for (std::uint32_t y = 0; y < H; ++y) rows.insert(rows.end(), {0, 0x40});  // indices 0, 1, 0
        return b.Add("IDAT", Deflate(rows)).Iend().Done();
    };
    // SameAs is File without the chunk that must not count. Both are loaded and compared, so no
    // expected pixels need to be written down.
    struct TPair {
        const char* Name;
        Bytes File;
        Bytes SameAs;
    };
    // The ignored chunks carry values that would show if used: the second gAMA is 0x186A0 =
    // 100000, a gamma of 1.0 against 0.5, and the second bKGD is far from the first one's (1, 2,
    // 3).
    const TPair pairs[] = {
        {"second tRNS key", Rgb({{"tRNS", key}, {"tRNS", pngtest::BE16s({4, 5, 6})}}), Rgb({{"tRNS", key}})},
        {"RGB key of 8 bytes", Rgb({{"tRNS", pngtest::BE16s({1, 2, 3, 0})}}), Rgb()},
        {"second gAMA", Rgb({{"gAMA", gamma}, {"gAMA", pngtest::BE16s({1, 0x86A0})}}), Rgb({{"gAMA", gamma}})},
        {"gAMA after the PLTE", Palette8({{"PLTE", plte}, {"gAMA", gamma}, {"tRNS", {128}}}),
         Palette8({{"PLTE", plte}, {"tRNS", {128}}})},
        {"gAMA after the image data", Rgb({}, {{"tEXt", {'a', 0}}, {"gAMA", gamma}}), Rgb()},
        {"tRNS of more alphas than a 1-bit picture indexes", onePalette1({{"tRNS", {0, 0, 0}}}), onePalette1({})},
        {"second bKGD", Rgb({{"bKGD", key}, {"bKGD", pngtest::BE16s({200, 100, 50})}}, {}, noRows),
         Rgb({{"bKGD", key}}, {}, noRows)},
        {"bKGD of 8 bytes", Rgb({{"bKGD", pngtest::BE16s({200, 100, 50, 0})}}, {}, noRows), Rgb({}, {}, noRows)},
    };
    for (const TPair& p : pairs) {
        SCOPED_TRACE(p.Name);
        png::TPNGGraphic graphic, reference;
        ASSERT_EQ(pngtest::LoadOutcome(graphic, p.File), Ok);
        ASSERT_EQ(pngtest::LoadOutcome(reference, p.SameAs), Ok);
        EXPECT_EQ(graphic.PixelFormat(), reference.PixelFormat());
        EXPECT_EQ(Pixels(graphic), Pixels(reference));
        // Masked to the gamma bit, so other flags may differ between the two files without failing
        // the pair.
        EXPECT_EQ(graphic.ImageInfo().Flags & png::ifGammaApplied, reference.ImageInfo().Flags & png::ifGammaApplied);
    }
}

}  // namespace
