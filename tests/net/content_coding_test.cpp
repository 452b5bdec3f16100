// The content coding of a body: which heads are taken, and the decoder fed
// in pieces whose boundaries fall anywhere, the first two bytes of a
// deflate stream (which tell zlib from raw data) included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/net/ContentCoding.h"
#include "platform/net/Exceptions.h"
#include "support/Compress.h"

using platform::TContentCoding;
using platform::TContentDecoder;
using testing_support::Compress;
using testing_support::TCodedForm;

namespace {

// Builds a head's field list: one Content-Type field, then one field per value in the given order,
// so {"gzip", "deflate"} stands for two header lines and an empty list for a head without the
// header.
std::vector<platform::THeaderField> Fields(const std::vector<std::string>& values, const char* name = "Content-Encoding")
{
    std::vector<platform::THeaderField> fields{{"Content-Type", "image/png"}};
    for (const std::string& v : values) fields.push_back({name, v});
    return fields;
}

// The message of the EIdContentEncoding that decide raises, or "" when it
// returns.
template <typename F>
std::string Refusal(F decide)
{
    // Only EIdContentEncoding is turned into text; any other exception leaves the function and
    // fails the calling test.
    try {
        decide();
    } catch (const platform::EIdContentEncoding& e) {
        return e.Message();
    }
    return "";
}

TEST(ContentCoding, OnlyOneKnownCodingIsTaken)
{
    struct TCase {
        // One element per header line; a comma inside an element stays within that one line.
        std::vector<std::string> Values;
        TContentCoding Coding;
        std::string Refusal;  // the message; empty: taken
    };
    // No field, an empty one and a list with an empty element after the coding are all accepted,
    // while a second coding is refused even when it is identity. The message joins the field
    // values with ", ", hence the gap in "gzip, , identity", and cuts a 100-character name to 64
    // characters and "...".
    const TCase cases[] = {
        {{}, TContentCoding::ccIdentity, ""},
        {{""}, TContentCoding::ccIdentity, ""},
        {{"identity"}, TContentCoding::ccIdentity, ""},
        {{"gzip"}, TContentCoding::ccGzip, ""},
        {{" X-GZip "}, TContentCoding::ccGzip, ""},
        {{"Deflate"}, TContentCoding::ccDeflate, ""},
        {{"gzip,"}, TContentCoding::ccGzip, ""},
        {{"br"}, {}, "Unsupported Content-Encoding: br"},
        {{"compress"}, {}, "Unsupported Content-Encoding: compress"},
        {{"gzip;q=1"}, {}, "Unsupported Content-Encoding: gzip;q=1"},
        {{"gzip, gzip"}, {}, "Several content codings: gzip, gzip"},
        {{"gzip, identity"}, {}, "Several content codings: gzip, identity"},
        {{"gzip", "deflate"}, {}, "Several content codings: gzip, deflate"},
        {{"gzip", "", "identity"}, {}, "Several content codings: gzip, , identity"},
        {{std::string(100, 'z')}, {}, "Unsupported Content-Encoding: " + std::string(64, 'z') + "..."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Values));
        // A refused head leaves this value untouched, so the coding is compared only when no
        // refusal is expected.
        TContentCoding coding{};
        EXPECT_EQ(Refusal([&] { coding = platform::DecideCoding(Fields(c.Values)); }), c.Refusal);
        if (c.Refusal.empty()) {
            EXPECT_EQ(coding, c.Coding);
        }
    }
    // Another field that merely looks alike is no coding.
    EXPECT_EQ(platform::DecideCoding(Fields({"br"}, "Content-Encoding ")), TContentCoding::ccIdentity);
    EXPECT_EQ(platform::DecideCoding(Fields({"br"}, "Transfer-Encoding")), TContentCoding::ccIdentity);
}

// Feeds coded in pieces of piece bytes; returns the decoded bytes, or the
// refusal's message after "refused: ".
std::string Decode(TContentCoding coding, const std::string& coded, std::size_t piece)
{
    // One decoder serves the whole body, since its state has to carry over from one Feed to the
    // next.
    TContentDecoder decoder(coding);
    std::string out;
    try {
        // piece must be above zero or the loop would not advance. The last piece may be shorter,
        // and an empty body goes straight to Finish.
        for (std::size_t at = 0; at < coded.size(); at += piece) {
            const std::string part = coded.substr(at, piece);
            decoder.Feed(reinterpret_cast<const std::uint8_t*>(part.data()), part.size(),
                         [&](const std::uint8_t* d, std::size_t n) {
                             // However far a piece inflates, the sink gets at most 32 KiB per
                             // call.
                             EXPECT_LE(n, 32u * 1024);
                             out.append(reinterpret_cast<const char*>(d), n);
                         });
        }
        // A body that stops early shows only here, because Feed cannot know that no more bytes
        // will come. The bytes decoded before a refusal are dropped.
        decoder.Finish();
    } catch (const platform::EIdContentEncoding& e) {
        return "refused: " + e.Message();
    }
    return out;
}

// Repeatable test data: the generator starts from a fixed seed and wraps at 32 bits. In the first
// step x >> 16 is 54236, a multiple of 7, so the first byte is the low byte of x >> 8, which is
// 22.
std::string Picture(std::size_t size)
{
    std::string s(size, '\0');
    std::uint32_t x = 12345;
    for (char& c : s) {
        x = x * 1103515245 + 12345;
        c = char((x >> 16) % 7 == 0 ? x >> 8 : 0);  // mostly zeros, some noise
    }
    return s;
}

TEST(ContentCoding, EveryFormDecodesToTheSameBytesInPiecesOfAnySize)
{
    const std::string body = Picture(120000);
    const std::string gzip = Compress(body, TCodedForm::cfGzip);
    // The two-member case splits the body into 70000 and 50000 bytes, compressed separately; the
    // decoder has to go on into the second member and return both as one body.
    const std::string half = body.substr(0, 70000);
    struct TCase {
        const char* Name;
        TContentCoding Coding;
        std::string Coded;
        std::string Decoded;
    };
    const TCase cases[] = {
        {"gzip", TContentCoding::ccGzip, gzip, body},
        {"two gzip members", TContentCoding::ccGzip,
         Compress(half, TCodedForm::cfGzip) + Compress(body.substr(70000), TCodedForm::cfGzip), body},
        {"deflate as a zlib stream", TContentCoding::ccDeflate, Compress(body, TCodedForm::cfZlib), body},
        {"deflate as raw data", TContentCoding::ccDeflate, Compress(body, TCodedForm::cfRaw), body},
        {"an empty picture, gzip", TContentCoding::ccGzip, Compress("", TCodedForm::cfGzip), ""},
        {"an empty picture, raw deflate", TContentCoding::ccDeflate, Compress("", TCodedForm::cfRaw), ""},
        {"a body without a byte", TContentCoding::ccGzip, "", ""},
    };
    for (const TCase& c : cases) {
        // Pieces of one byte put a boundary at every position; the last size hands over the whole
        // body in a single Feed.
        for (const std::size_t piece : {std::size_t(1), std::size_t(7), std::size_t(32768), c.Coded.size() + 1}) {
            SCOPED_TRACE(std::string(c.Name) + ", pieces of " + std::to_string(piece));
            const std::string decoded = Decode(c.Coding, c.Coded, piece);
            // On a mismatch the start of the result is printed, which shows the refusal's message
            // if there was one.
            EXPECT_EQ(decoded.size(), c.Decoded.size()) << decoded.substr(0, 100);
            // Compared inside EXPECT_TRUE so that a failure does not print both bodies of up to
            // 120000 bytes.
            EXPECT_TRUE(decoded == c.Decoded);
        }
    }
}

TEST(ContentCoding, CorruptTruncatedOrOverlongDataIsRefused)
{
    const std::string body = Picture(50000);
    const std::string gzip = Compress(body, TCodedForm::cfGzip);
    const std::string zlib = Compress(body, TCodedForm::cfZlib);
    std::string badCrc = gzip;
    // A gzip trailer is eight bytes, the CRC-32 and then the length, so the CRC lies 8 to 5 bytes
    // before the end.
    badCrc[badCrc.size() - 6] ^= 0x01;  // inside the CRC-32 of the trailer
    std::string badAdler = zlib;
    // A zlib stream ends with its four-byte Adler-32, so the last byte belongs to the checksum.
    badAdler.back() ^= 0x01;
    struct TCase {
        const char* Name;
        TContentCoding Coding;
        std::string Coded;
        const char* Refusal;
    };
    // Without its trailer the gzip body still holds all its compressed data and is refused all the
    // same. Zero bytes behind a gzip member are not skipped as padding but read as the header of
    // another member.
    const TCase cases[] = {
        {"the picture itself as gzip", TContentCoding::ccGzip, body, "refused: Corrupt gzip body: incorrect header check"},
        {"a gzip CRC that does not match", TContentCoding::ccGzip, badCrc, "refused: Corrupt gzip body: incorrect data check"},
        {"a zlib Adler-32 that does not match", TContentCoding::ccDeflate, badAdler,
         "refused: Corrupt deflate body: incorrect data check"},
        {"gzip without its trailer", TContentCoding::ccGzip, gzip.substr(0, gzip.size() - 8),
         "refused: The gzip body ends early"},
        {"deflate cut in the middle", TContentCoding::ccDeflate, zlib.substr(0, zlib.size() / 2),
         "refused: The deflate body ends early"},
        {"one byte of deflate", TContentCoding::ccDeflate, zlib.substr(0, 1), "refused: The deflate body ends early"},
        {"bytes after a deflate stream", TContentCoding::ccDeflate, zlib + "x",
         "refused: Data after the end of the deflate body"},
        {"bytes after a gzip member that are no member", TContentCoding::ccGzip, gzip + std::string(20, '\0'),
         "refused: Corrupt gzip body: incorrect header check"},
    };
    for (const TCase& c : cases) {
        // The refusal has to be the same whether the fault arrives byte by byte or in one piece.
        for (const std::size_t piece : {std::size_t(1), c.Coded.size()}) {
            SCOPED_TRACE(std::string(c.Name) + ", pieces of " + std::to_string(piece));
            // The cut keeps the output short if corrupt data is decoded after all; every expected
            // message is shorter than 100 characters.
            EXPECT_EQ(Decode(c.Coding, c.Coded, piece).substr(0, 100), c.Refusal);
        }
    }
}

}  // namespace
