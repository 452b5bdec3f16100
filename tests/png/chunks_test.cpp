// The CRC-32 of chunks and the chunk reader.
#include <gtest/gtest.h>

#include <zlib.h>

#include <functional>
#include <random>
#include <string_view>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "png/ChunkReader.h"
#include "png/Crc32.h"
#include "support/PngWriter.h"

namespace {

// The result of one call can be passed straight back in as the running value of the next, so any
// inversion of the CRC register has to stay hidden inside the function, as it does in zlib's
// crc32.
TEST(PngCrc32, StandardValuesAndContinuation)
{
    const std::string_view check = "123456789";
    EXPECT_EQ(png::Crc32Update(0, check.data(), check.size()), 0xCBF43926u);
    // An empty piece returns the running value unchanged, and with length 0 the null pointer must
    // not be read.
    EXPECT_EQ(png::Crc32Update(0x12345678u, nullptr, 0), 0x12345678u);
    // IEND's stored CRC is that of its type alone.
    EXPECT_EQ(png::Crc32Update(0, "IEND", 4), 0xAE426082u);
    // Split anywhere, the running value continues exactly; lengths around the
    // eight-byte stride compared with zlib's CRC.
    std::string data;
    // 37 is odd, so the 100 low bytes all differ, and a byte that is skipped, repeated or moved
    // changes what the CRC sees.
    for (int i = 0; i < 100; ++i) data.push_back(char(i * 37 + 11));
    for (std::size_t length : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 100u}) {
        const auto expected = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(length)));
        EXPECT_EQ(png::Crc32Update(0, data.data(), length), expected) << length;
        // Cut 0 makes the first piece empty; where the length is a multiple of 3, as with 9 and
        // 15, the last cut makes the second piece empty too.
        for (std::size_t cut = 0; cut <= length; cut += 3)
            EXPECT_EQ(png::Crc32Update(png::Crc32Update(0, data.data(), cut), data.data() + cut, length - cut), expected);
    }

    const png::TCrcTable table = png::BuildCrcTable();
    const auto* reference = get_crc_table();
    for (std::size_t n = 0; n < 256; ++n) ASSERT_EQ(table[n], std::uint32_t(reference[n])) << n;
}

TEST(PngCrc32, LongRunsMatchZlibAtEveryAlignment)
{
    // Runs of many lengths from every offset in a 16-byte line and from a
    // running value, so that the byte-wise head and tail, the
    // eight-bytes-a-step middle and the two-lane blocks of 8 KB (one, several,
    // with and without a rest) all carry the value on.
    std::mt19937 random(3);
    // The longest run starts at offset 15 at most and ends 15 + 77 = 92 bytes past the three
    // blocks, so the 200 spare bytes keep the reads inside the buffer.
    std::vector<std::uint8_t> data(3 * 8192 + 200);
    for (auto& b : data) b = std::uint8_t(random());
    for (std::size_t length : {63u, 64u, 65u, 79u, 80u, 127u, 128u, 129u, 1000u, 4099u, 8191u, 8192u, 8199u,
                               3u * 8192u, 3u * 8192u + 77u})
        for (std::size_t offset = 0; offset < 16; ++offset) {
            const std::uint32_t start = std::uint32_t(random());
            const auto expected = std::uint32_t(crc32(start, data.data() + offset, uInt(length)));
            EXPECT_EQ(png::Crc32Update(start, data.data() + offset, length), expected) << length << " at " << offset;
        }
}

using pngtest::Bytes;

// Turns success or failure into one comparable string. Only platform::Exception is caught; another
// type passes through and fails the test.
std::string Outcome(const std::function<void()>& action)
{
    try {
        action();
    } catch (const platform::Exception& e) {
        return std::string(e.ClassName()) + ": " + e.Message();
    }
    return "ok";
}

platform::TMemoryStream StreamOf(const Bytes& bytes)
{
    platform::TMemoryStream stream;
    stream.Write(bytes.data(), std::int64_t(bytes.size()));
    // Writing moves the position, so the stream is rewound for the reader to begin at the length
    // field of the first chunk.
    stream.SetPosition(0);
    return stream;
}

TEST(PngChunkReader, HeadsDataCrcAndSkips)
{
    const std::string crcError = "EInvalidGraphic: Cannot load image. CRC error found in PNG file.";
    const std::string readError = "EReadError: Stream read error";
    struct TCase {
        const char* Name;
        Bytes Stream;
        bool Skip;  // skip the chunk instead of reading its data
        std::string Expected;
        // Checked after failures too: 4 for the CRC error, where the data was already in, but 0
        // where the read was refused.
        std::size_t DataSize;
        std::int64_t PositionAfter;  // -1: not checked
    };
    const Bytes text = {'a', 'b', 'c'};
    Bytes claimsMore = pngtest::Chunk("tEXt", text);
    // The length is big-endian, so byte 3 is its lowest. The chunk now claims 8 + 200 + 4 = 212
    // bytes of a 15-byte stream.
    claimsMore[3] = 200;  // length 200 with 3 bytes and a CRC behind it
    Bytes crcCut = pngtest::Chunk("tEXt", text);
    crcCut.resize(crcCut.size() - 2);
    // Positions count 4 bytes of length, 4 of type, the data and 4 of CRC, so 3 data bytes end at
    // 15. A refused read stays at 8, just behind the head, even when the data is complete and only
    // the CRC is short.
    const TCase cases[] = {
        {"data and CRC", pngtest::Chunk("tEXt", text), false, "ok", 3, 15},
        {"no data: the CRC of the type alone", pngtest::Chunk("IEND", {}), false, "ok", 0, 12},
        {"stored CRC off by one", pngtest::Chunk("gAMA", {0, 0, 0xB1, 0x8F}, 1), false, crcError, 4, 16},
        {"length beyond the stream, refused before sizing", claimsMore, false, readError, 0, 8},
        {"CRC cut off", crcCut, false, readError, 0, 8},
        {"head cut off", Bytes{0, 0, 0, 3, 't', 'E'}, false, readError, 0, -1},
        {"skip passes a broken CRC unread", pngtest::Chunk("tEXt", text, 5), true, "ok", 0, 15},
        {"skip past the end is no error", claimsMore, true, "ok", 0, 212},
    };
    for (const TCase& c : cases) {
        platform::TMemoryStream stream = StreamOf(c.Stream);
        // The reader lives outside the action, so its state can still be examined after an
        // exception.
        png::TChunkReader reader(stream);
        const std::string outcome = Outcome([&] {
            reader.ReadChunkHead();
            if (c.Skip)
                reader.SkipChunk();
            else
                reader.ReadChunkData();
        });
        EXPECT_EQ(outcome, c.Expected) << c.Name;
        EXPECT_EQ(reader.DataSize(), c.DataSize) << c.Name;
        if (c.PositionAfter >= 0) {
            EXPECT_EQ(stream.Position(), c.PositionAfter) << c.Name;
        }
        if (outcome == "ok" && !c.Skip) {
            // With a single chunk in the stream, its last four bytes are the stored CRC.
            EXPECT_EQ(reader.RunningCrc(), png::BigEndian32(c.Stream.data() + c.Stream.size() - 4)) << c.Name;
        }
    }

    // Two chunks in a row: the second head follows the first's CRC.
    Bytes two = pngtest::Chunk("PLTE", {1, 2, 3});
    pngtest::Append(two, pngtest::Chunk("IDAT", {9}));
    platform::TMemoryStream stream = StreamOf(two);
    png::TChunkReader reader(stream);
    reader.ReadChunkHead();
    reader.ReadChunkData();
    reader.ReadChunkHead();
    EXPECT_EQ(reader.Head().DataLength, 1u);
    EXPECT_TRUE(reader.ChunkTypeIs(png::IDAT));
    reader.ReadChunkData();
    EXPECT_EQ(reader.Data()[0], 9);
    reader.ReleaseData();
    EXPECT_EQ(reader.DataSize(), 0u);
}

// Bit 5 is 0x20, the difference between upper and lower case in ASCII. ChunkTypeIs leaves it out,
// while IsCritical reads it in the first letter: 'I' is 0x49 and critical, 'i' is 0x69 and is not.
TEST(PngChunkReader, TypeCompareIgnoresBit5)
{
    struct TCase {
        const char* Type;
        std::uint32_t Against;
        bool Same, Critical;
    };
    const TCase cases[] = {
        {"IDAT", png::IDAT, true, true},  {"idat", png::IDAT, true, false}, {"iDAT", png::IDAT, true, false},
        {"GAMA", png::gAMA, true, true},  {"gAMA", png::gAMA, true, false}, {"IEND", png::IDAT, false, true},
        {"IHDR", png::IHDR, true, true},  {"tRNS", png::tRNS, true, false}, {"bKGD", png::PLTE, false, false},
    };
    for (const TCase& c : cases) {
        platform::TMemoryStream stream = StreamOf(pngtest::Chunk(c.Type, {}));
        png::TChunkReader reader(stream);
        reader.ReadChunkHead();
        EXPECT_EQ(reader.ChunkTypeIs(c.Against), c.Same) << c.Type;
        EXPECT_EQ(reader.IsCritical(), c.Critical) << c.Type;
    }
}

}  // namespace
