// The chunk decoder sees the raw stream in pieces whose boundaries fall
// anywhere, inside a size line or between CR and LF included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/net/ChunkedBody.h"
#include "platform/net/Exceptions.h"

using platform::TChunkedBodyDecoder;

namespace {

struct TDecoded {
    std::vector<std::int64_t> Begins;
    std::string Data;
    bool Finished = false;
};

TDecoded Decode(const std::vector<std::string>& pieces, std::int64_t limit = 1 << 20, std::int64_t trailerLimit = 1024)
{
    TChunkedBodyDecoder decoder(limit, 16384, trailerLimit);
    TDecoded out;
    for (const std::string& p : pieces)
        decoder.Feed(
            reinterpret_cast<const std::uint8_t*>(p.data()), p.size(),
            [&](std::int64_t size) { out.Begins.push_back(size); },
            [&](const std::uint8_t* d, std::size_t n) { out.Data.append(reinterpret_cast<const char*>(d), n); });
    out.Finished = decoder.Finished();
    return out;
}

TEST(ChunkedBody, EverySplitOfTheStreamDecodesAlike)
{
    const std::string stream = "a\r\n0123456789\r\n1F;ext=\"x\"\r\n" + std::string(31, 'y') +
                               "\r\n3\r\nabc\r\n0\r\nTrailer: t\r\n\r\n";
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        for (std::size_t second = cut; second <= stream.size(); second += 7) {
            SCOPED_TRACE("cuts at " + std::to_string(cut) + " and " + std::to_string(second));
            const TDecoded d = Decode({stream.substr(0, cut), stream.substr(cut, second - cut), stream.substr(second)});
            EXPECT_EQ(d.Begins, (std::vector<std::int64_t>{10, 31, 3}));
            EXPECT_EQ(d.Data, "0123456789" + std::string(31, 'y') + "abc");
            EXPECT_TRUE(d.Finished);
        }
    }
}

TEST(ChunkedBody, LeadingZerosDoNotCountTowardsTheSize)
{
    const TDecoded d = Decode({"0000000000000003\r\nabc\r\n" + std::string(40, '0') + "\r\n\r\n"});
    EXPECT_EQ(d.Data, "abc");
    EXPECT_TRUE(d.Finished);
}

TEST(ChunkedBody, BadFramingIsRefused)
{
    // A size line is digits, then blanks and ";extension" or nothing: a size
    // read from the digits a line merely starts with would end the body at
    // "0x5" and store an empty file as a success.
    for (const char* line : {"zz", "0x5", "5g", "5 6", "-5", "+5", " 5", "5,ext", ""}) {
        SCOPED_TRACE(line);
        EXPECT_THROW(Decode({std::string(line) + "\r\nhello\r\n0\r\n\r\n"}), platform::EIdInvalidFraming);
    }
    for (const char* line : {"5", "5 ", "5\t;name=value", "5 ; name", "00005;"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(Decode({std::string(line) + "\r\nhello\r\n0\r\n\r\n"}).Data, "hello");
    }
    EXPECT_THROW(Decode({"401\r\n"}, 1024), platform::EIdBodyTooLarge);
    EXPECT_THROW(Decode({"1000000000000000\r\n"}), platform::EIdBodyTooLarge);
    EXPECT_THROW(Decode({"ffffffffffffffffffff\r\n"}), platform::EIdBodyTooLarge);
    EXPECT_THROW(Decode({std::string(16385, '1')}), platform::EIdMaxLineLengthExceeded);
    EXPECT_FALSE(Decode({"5\r\nab"}).Finished);
}

TEST(ChunkedBody, TheTrailerIsBoundedInTotal)
{
    // Trailer lines, each short, with the empty line that ends them: 1024
    // bytes pass, one more fails.
    const std::string line = "X-T: " + std::string(25, 't') + "\r\n";  // 32 bytes
    std::string trailer;
    for (int i = 0; i < 31; ++i) trailer += line;
    trailer += "X-T: " + std::string(23, 't') + "\r\n\r\n";  // 32 bytes with the empty line
    EXPECT_TRUE(Decode({"0\r\n" + trailer}).Finished);
    EXPECT_THROW(Decode({"0\r\nX" + trailer}), platform::EIdHeaderTooLarge);
}

}  // namespace
