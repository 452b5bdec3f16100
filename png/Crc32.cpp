#include "png/Crc32.h"

#include <memory>

namespace png {

namespace {

// Exponents of the CRC-32 generator x^32 + x^26 + ... + x + 1 below 32.
constexpr int PolynomialExponents[] = {0, 1, 2, 4, 5, 7, 8, 10, 11, 12, 16, 22, 23, 26};

// Constant-initialised, so it outlives every object whose destructor may
// release it at program end.
constinit std::unique_ptr<TCrcTable> SharedTable;

}  // namespace

TCrcTable BuildCrcTable()
{
    // The table works on reflected values, so exponent e lands in bit 31 - e.
    std::uint32_t polynomial = 0;
    for (int e : PolynomialExponents) polynomial |= std::uint32_t(1) << (31 - e);

    TCrcTable table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? polynomial ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

const TCrcTable& CrcTable()
{
    if (!SharedTable) SharedTable = std::make_unique<TCrcTable>(BuildCrcTable());
    return *SharedTable;
}

void ReleaseCrcTable() { SharedTable.reset(); }

std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t length)
{
    if (length == 0) return crc;
    const TCrcTable& table = CrcTable();
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::uint32_t c = ~crc;
    auto step = [&](std::uint8_t byte) { c = table[(c ^ byte) & 0xFF] ^ (c >> 8); };

    // Eight bytes a round keep the loop overhead off the per-byte work.
    for (; length >= 8; length -= 8, p += 8) {
        step(p[0]); step(p[1]); step(p[2]); step(p[3]);
        step(p[4]); step(p[5]); step(p[6]); step(p[7]);
    }
    for (; length > 0; --length) step(*p++);
    return ~c;
}

}  // namespace png
