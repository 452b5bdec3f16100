// Coded bodies for the tests, made with zlib's own encoder: a gzip member, a
// zlib stream or raw deflate data of the given bytes.
#pragma once

#include <zlib.h>

#include <stdexcept>
#include <string>

namespace testing_support {

enum class TCodedForm { cfGzip, cfZlib, cfRaw };

inline std::string Compress(const std::string& data, TCodedForm form)
{
    const int windowBits = form == TCodedForm::cfGzip ? 15 + 16 : form == TCodedForm::cfZlib ? 15 : -15;
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::string out(deflateBound(&z, uLong(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int result = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (result != Z_STREAM_END) throw std::runtime_error("deflate");
    return out;
}

}  // namespace testing_support
