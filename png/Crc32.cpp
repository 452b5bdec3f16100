#include "png/Crc32.h"

#include <type_traits>

namespace png {

namespace {

// Exponents of the CRC-32 generator x^32 + x^26 + ... + x + 1 below 32.
constexpr int PolynomialExponents[] = {0, 1, 2, 4, 5, 7, 8, 10, 11, 12, 16, 22, 23, 26};

// Slicing by eight: Slice[k][n] is the CRC register after byte n followed by
// k zero bytes, so eight bytes are folded with eight independent look-ups
// instead of a chain of eight. Slice[0] is the CRC table itself.
struct TCrcSlices {
    std::uint32_t Slice[8][256];
};

TCrcSlices BuildCrcSlices(const TCrcTable& table)
{
    TCrcSlices slices{};
    for (std::size_t n = 0; n < 256; ++n) slices.Slice[0][n] = table[n];
    for (std::size_t k = 1; k < 8; ++k)
        for (std::size_t n = 0; n < 256; ++n) {
            const std::uint32_t c = slices.Slice[k - 1][n];
            slices.Slice[k][n] = table[c & 0xFF] ^ (c >> 8);
        }
    return slices;
}

// Long runs go as blocks of two lanes of LaneBytes each: the second lane's
// register starts from zero and runs beside the first, so the two chains of
// look-ups overlap instead of one waiting for the other. The first lane's
// register is then carried across the second lane's length by the Carry
// tables and the two joined. An IDAT chunk of 8 KB, the usual size, is one
// block.
constexpr std::size_t LaneBytes = 4096;

// a times b modulo the generator, both in the register's reflected order
// (bit 31 is x^0).
std::uint32_t MultiplyModulo(std::uint32_t a, std::uint32_t b, std::uint32_t polynomial)
{
    std::uint32_t product = 0;
    for (std::uint32_t m = 1u << 31; m != 0; m >>= 1) {
        if (a & m) product ^= b;
        b = (b & 1) ? (b >> 1) ^ polynomial : b >> 1;
    }
    return product;
}

// Carry[k][n]: the register holding n in byte k, after LaneBytes zero bytes.
// Advancing a register over zero bytes is linear in it, so four look-ups give
// the advance of any register.
struct TCrcCarry {
    std::uint32_t Carry[4][256];
};

TCrcCarry BuildCrcCarry(const TCrcTable& table)
{
    std::uint32_t polynomial = 0;
    for (int e : PolynomialExponents) polynomial |= std::uint32_t(1) << (31 - e);
    // x^0 carried over the lane: x^(8 LaneBytes) modulo the generator.
    std::uint32_t shift = 1u << 31;
    for (std::size_t i = 0; i < LaneBytes; ++i) shift = table[shift & 0xFF] ^ (shift >> 8);
    TCrcCarry carry{};
    for (std::size_t k = 0; k < 4; ++k)
        for (std::uint32_t n = 0; n < 256; ++n) carry.Carry[k][n] = MultiplyModulo(n << (8 * k), shift, polynomial);
    return carry;
}

// The one owner of the tables: a function-local static, built on the first
// call, of plain arrays with a trivial destructor. Nothing frees them, so no
// destructor run at program end, in whatever order, can free them twice or
// use them after they are gone; their storage ends with the program.
struct TCrcTables {
    TCrcTable Table;
    TCrcSlices Slices;
    TCrcCarry Carry;
};
static_assert(std::is_trivially_destructible_v<TCrcTables>);

const TCrcTables& SharedTables()
{
    static const TCrcTables tables = [] {
        TCrcTables built{BuildCrcTable(), {}, {}};
        built.Slices = BuildCrcSlices(built.Table);
        built.Carry = BuildCrcCarry(built.Table);
        return built;
    }();
    return tables;
}

// Four bytes as the little-endian word the reflected CRC register consumes
// first byte first (one load on a little-endian host).
inline std::uint32_t Le32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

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

const TCrcTable& CrcTable() { return SharedTables().Table; }

std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t length)
{
    if (length == 0) return crc;
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::uint32_t c = ~crc;

    // Eight bytes a step, one look-up per byte, the eight look-ups
    // independent of each other.
    const TCrcTables& tables = SharedTables();
    const auto& t = tables.Slices.Slice;
    const auto step = [&t](std::uint32_t reg, const std::uint8_t* at) {
        const std::uint32_t low = Le32(at) ^ reg;
        const std::uint32_t high = Le32(at + 4);
        // Paired so that the register's four look-ups meet in two steps and
        // the data's four, which wait for nothing, join at the end.
        const std::uint32_t data =
            (t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF]) ^ (t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24]);
        return ((t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF]) ^ (t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24])) ^ data;
    };
    const auto& carry = tables.Carry.Carry;
    for (; length >= 2 * LaneBytes; length -= 2 * LaneBytes, p += 2 * LaneBytes) {
        std::uint32_t first = c, second = 0;
        for (std::size_t i = 0; i < LaneBytes; i += 8) {
            first = step(first, p + i);
            second = step(second, p + LaneBytes + i);
        }
        c = carry[0][first & 0xFF] ^ carry[1][(first >> 8) & 0xFF] ^ carry[2][(first >> 16) & 0xFF] ^
            carry[3][first >> 24] ^ second;
    }
    for (; length >= 8; length -= 8, p += 8) c = step(c, p);
    const TCrcTable& table = tables.Table;
    for (; length > 0; --length) c = table[(c ^ *p++) & 0xFF] ^ (c >> 8);
    return ~c;
}

}  // namespace png
