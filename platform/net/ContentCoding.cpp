/*
 * Picks the one content coding of an answer and undoes it with zlib as the body arrives.
 * DecideCoding maps the header fields to a coding; a TContentDecoder made for gzip or deflate then
 * takes the body through Feed, in pieces of any length, and passes decoded bytes to the callback.
 * Finish belongs after the last Feed, as only then does an unended stream mean a body cut short.
 * FEnded carries that state between the calls.
 */
#include "platform/net/ContentCoding.h"

#include <zlib.h>

#include <string>
#include <string_view>

#include "platform/core/Exceptions.h"
#include "platform/net/Exceptions.h"
#include "platform/net/HeaderText.h"

namespace platform {

namespace {

using header_text::ForEachItem;
using header_text::SameText;

constexpr std::size_t PieceSize = 32 * 1024;
constexpr int MaxWindowBits = 15;
constexpr int GzipWindowBits = MaxWindowBits + 16;  // zlib: a gzip wrapper only

// The server's text in a message, bounded.
std::string Shown(std::string_view text)
{
    constexpr std::size_t Longest = 64;
    if (text.size() <= Longest) return std::string(text);
    return std::string(text.substr(0, Longest)) + "...";
}

// RFC 1950 §2.2: CM 8 (deflate), CINFO at most 7, and CMF·256 + FLG a
// multiple of 31.
bool IsZlibHeader(std::uint8_t cmf, std::uint8_t flg)
{
    // For example 0x78 0x9C: the low nibble is 8, the high one 7, and 0x789C = 30876 = 31 · 996,
    // so this is a zlib header.
    return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && ((cmf << 8) | flg) % 31 == 0;
}

}  // namespace

TContentCoding DecideCoding(const std::vector<THeaderField>& fields)
{
    std::vector<std::string_view> codings;
    std::string written;  // every value as the server wrote it, for the message
    for (const THeaderField& field : fields) {
        if (!SameText(field.Name, "Content-Encoding")) continue;
        written += (written.empty() ? "" : ", ") + field.Value;
        ForEachItem(field.Value, [&](std::string_view coding) {
            if (!coding.empty()) codings.push_back(coding);
        });
    }
    if (codings.empty()) return TContentCoding::ccIdentity;
    if (codings.size() > 1) throw EIdContentEncoding("Several content codings: " + Shown(written));
    const std::string_view coding = codings.front();
    if (SameText(coding, "identity")) return TContentCoding::ccIdentity;
    if (SameText(coding, "gzip") || SameText(coding, "x-gzip")) return TContentCoding::ccGzip;
    if (SameText(coding, "deflate")) return TContentCoding::ccDeflate;
    throw EIdContentEncoding("Unsupported Content-Encoding: " + Shown(coding));
}

void TContentDecoder::TEnd::operator()(z_stream_s* stream) const
{
    inflateEnd(stream);
    delete stream;
}

TContentDecoder::TContentDecoder(TContentCoding coding) : FCoding(coding), FOut(PieceSize)
{
    // Gzip is known from the header alone; a deflate stream starts in Feed, once two bytes have
    // shown its kind.
    if (FCoding == TContentCoding::ccGzip) Start(GzipWindowBits);
}

TContentDecoder::~TContentDecoder() = default;

const char* TContentDecoder::Name() const
{
    return FCoding == TContentCoding::ccGzip ? "gzip" : "deflate";
}

void TContentDecoder::Start(int windowBits)
{
    // A plain unique_ptr holds the stream until zlib has set it up, because TEnd would call
    // inflateEnd on it. make_unique zeroes the struct, which selects zlib's default allocators.
    auto stream = std::make_unique<z_stream>();
    const int result = inflateInit2(stream.get(), windowBits);
    if (result == Z_MEM_ERROR) throw EOutOfResources(SOutOfResources);
    if (result != Z_OK) throw EIdContentEncoding(std::string("The ") + Name() + " decoder cannot start");
    FStream.reset(stream.release());
}

void TContentDecoder::Feed(const std::uint8_t* data, std::size_t size, const TDataEvent& onData)
{
    if (size == 0) return;
    // Set before the wait for two bytes, so a deflate body of a single byte fails in Finish
    // instead of passing as empty.
    FFed = true;
    if (!FStream) {
        while (FFirstSize < 2 && size > 0) {
            FFirst[FFirstSize++] = *data++;
            --size;
        }
        if (FFirstSize < 2) return;
        // Negative window bits make zlib expect raw deflate data, without header or checksum. The
        // two bytes held back belong to the stream in either case, so they are inflated before the
        // rest of this piece.
        Start(IsZlibHeader(FFirst[0], FFirst[1]) ? MaxWindowBits : -MaxWindowBits);
        Inflate(FFirst, 2, onData);
    }
    Inflate(data, size, onData);
}

void TContentDecoder::Inflate(const std::uint8_t* data, std::size_t size, const TDataEvent& onData)
{
    z_stream& z = *FStream;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = uInt(size);
    while (true) {
        if (FEnded) {
            if (z.avail_in == 0) return;
            // Another gzip member may follow; anything else may not.
            if (FCoding != TContentCoding::ccGzip)
                throw EIdContentEncoding(std::string("Data after the end of the ") + Name() + " body");
            // The reset keeps next_in and avail_in, so the next member is read from where the last
            // one stopped. It waits for a further byte: a body that stops right after a member
            // leaves FEnded true, and Finish accepts it.
            inflateReset(&z);
            FEnded = false;
        }
        // Each round reuses FOut, so onData must be done with the bytes when it returns. A full
        // buffer may leave output waiting inside zlib even with no input left, hence another
        // round.
        z.next_out = FOut.data();
        z.avail_out = uInt(FOut.size());
        const int result = inflate(&z, Z_NO_FLUSH);
        if (result == Z_STREAM_END)
            FEnded = true;
        else if (result == Z_MEM_ERROR)
            throw EOutOfResources(SOutOfResources);
        else if (result != Z_OK && result != Z_BUF_ERROR)
            throw EIdContentEncoding(std::string("Corrupt ") + Name() + " body: " + (z.msg ? z.msg : "invalid data"));
        const std::size_t produced = FOut.size() - z.avail_out;
        if (produced > 0) onData(FOut.data(), produced);
        // With room left over, zlib has taken all it can from this input.
        if (!FEnded && z.avail_out > 0 && z.avail_in == 0) return;
    }
}

void TContentDecoder::Finish() const
{
    if (FFed && !FEnded) throw EIdContentEncoding(std::string("The ") + Name() + " body ends early");
}

}  // namespace platform
