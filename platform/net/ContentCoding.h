// DecideCoding and TContentDecoder: the content coding of a kept body,
// decided once from the answer's head and undone as the body arrives.
//
//   - Every "Content-Encoding" field together forms one list of codings
//     (RFC 9110 §8.4 and §5.3; blanks around each trimmed, empty items
//     skipped; names compare without case).
//   - No item, or "identity" alone: the body is stored as it comes.
//   - "gzip" or "x-gzip" alone (RFC 9110 §8.4.1.3): a gzip stream (RFC
//     1952). Members that follow one another make one body, as the format
//     defines a gzip file.
//   - "deflate" alone (RFC 9110 §8.4.1.2): a zlib stream (RFC 1950), or raw
//     deflate data (RFC 1951), which some servers send and browsers accept.
//     The first two bytes tell them apart: a zlib stream begins with a
//     header whose method is 8 and whose check makes it a multiple of 31;
//     raw data would have to begin with a stored block whose padding bits
//     are not zero, which no encoder writes.
//   - Anything else fails the Get with EIdContentEncoding before any body is
//     read: another coding (br, compress, zstd, ...) or a list of several,
//     even of those above ("gzip, gzip", "gzip, identity"), since the
//     request offers none and a body coded twice is no picture a server has
//     any reason to send. The message names the coding or the list as the
//     server wrote it (cut after 64 bytes): text from outside, to be shown
//     through PrintableText.
//
// The decoder hands the decoded bytes on in pieces of at most 32 KiB and
// keeps nothing else but zlib's state; the bound on the decoded body is the
// receiver's, which sees every piece before it is stored. Data that is
// corrupt, that follows the end of the stream (other than another gzip
// member), or a stream that has not ended when the body does, fails with
// EIdContentEncoding. A body without a single byte is empty, coded or not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/net/HttpHead.h"

struct z_stream_s;

namespace platform {

enum class TContentCoding { ccIdentity, ccGzip, ccDeflate };

TContentCoding DecideCoding(const std::vector<THeaderField>& fields);

class TContentDecoder {
public:
    using TDataEvent = std::function<void(const std::uint8_t* data, std::size_t size)>;

    // coding: ccGzip or ccDeflate.
    explicit TContentDecoder(TContentCoding coding);
    ~TContentDecoder();
    TContentDecoder(const TContentDecoder&) = delete;
    TContentDecoder& operator=(const TContentDecoder&) = delete;

    // Decodes the next coded bytes; onData may raise, which ends the decoding.
    void Feed(const std::uint8_t* data, std::size_t size, const TDataEvent& onData);
    // Raises unless the coded data has ended where the body did.
    void Finish() const;

private:
    struct TEnd {
        void operator()(z_stream_s* stream) const;
    };

    void Start(int windowBits);
    void Inflate(const std::uint8_t* data, std::size_t size, const TDataEvent& onData);
    const char* Name() const;

    TContentCoding FCoding;
    std::unique_ptr<z_stream_s, TEnd> FStream;  // none until the kind of stream is known
    bool FEnded = false;  // the latest stream or member has ended
    bool FFed = false;
    std::uint8_t FFirst[2] = {};  // deflate: the first bytes, until they tell the kind
    std::size_t FFirstSize = 0;
    std::vector<std::uint8_t> FOut;
};

}  // namespace platform
