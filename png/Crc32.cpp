#include "png/Crc32.h"

#include <memory>

// Carry-less multiplication folds 64 bytes a step where the processor has it
// (checked at run time; the build targets plain x86-64).
#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
#define PNG_CRC_CLMUL 1
#include <immintrin.h>
#endif

namespace png {

namespace {

// Exponents of the CRC-32 generator x^32 + x^26 + ... + x + 1 below 32.
constexpr int PolynomialExponents[] = {0, 1, 2, 4, 5, 7, 8, 10, 11, 12, 16, 22, 23, 26};

// Constant-initialised, so they outlive every object whose destructor may
// release them at program end.
constinit std::unique_ptr<TCrcTable> SharedTable;

// Slicing by eight: Slice[k][n] is the CRC register after byte n followed by
// k zero bytes, so eight bytes are folded with eight independent look-ups
// instead of a chain of eight. Slice[0] is the CRC table itself.
struct TCrcSlices {
    std::uint32_t Slice[8][256];
};
constinit std::unique_ptr<TCrcSlices> SharedSlices;

const TCrcSlices& CrcSlices()
{
    if (!SharedSlices) {
        const TCrcTable& table = CrcTable();
        auto slices = std::make_unique<TCrcSlices>();
        for (std::size_t n = 0; n < 256; ++n) slices->Slice[0][n] = table[n];
        for (std::size_t k = 1; k < 8; ++k)
            for (std::size_t n = 0; n < 256; ++n) {
                const std::uint32_t c = slices->Slice[k - 1][n];
                slices->Slice[k][n] = table[c & 0xFF] ^ (c >> 8);
            }
        SharedSlices = std::move(slices);
    }
    return *SharedSlices;
}

// Four bytes as the little-endian word the reflected CRC register consumes
// first byte first (one load on a little-endian host).
inline std::uint32_t Le32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

#if defined(PNG_CRC_CLMUL)
// The CRC register (complemented CRC) continued over length bytes, length a
// multiple of 16 and at least 64: four 128-bit lanes are folded forward by
// carry-less multiplication with x^k mod P for the reflected polynomial,
// then folded into one, to 64 bits, and reduced to 32 by Barrett's method
// (Gopal et al., "Fast CRC Computation for Generic Polynomials Using
// PCLMULQDQ Instruction", Intel, 2009).
#define PNG_CRC_TARGET __attribute__((target("pclmul,sse4.1")))

PNG_CRC_TARGET inline __m128i Load16(const std::uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

// x carried 128 bits further on by k (two x^k mod P), joined with the next
// 16 bytes.
PNG_CRC_TARGET inline __m128i Fold(__m128i x, __m128i k, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x11), _mm_clmulepi64_si128(x, k, 0x00)), next);
}

PNG_CRC_TARGET std::uint32_t FoldRegister(std::uint32_t c, const std::uint8_t* p,
                                                                     std::size_t length)
{
    alignas(16) static const std::uint64_t k1k2[] = {0x0154442bd4, 0x01c6e41596};
    alignas(16) static const std::uint64_t k3k4[] = {0x01751997d0, 0x00ccaa009e};
    alignas(16) static const std::uint64_t k5k0[] = {0x0163cd6124, 0x0000000000};
    alignas(16) static const std::uint64_t poly[] = {0x01db710641, 0x01f7011641};
    __m128i x1 = _mm_xor_si128(Load16(p), _mm_cvtsi32_si128(int(c)));
    __m128i x2 = Load16(p + 16), x3 = Load16(p + 32), x4 = Load16(p + 48);
    p += 64;
    length -= 64;
    __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
    for (; length >= 64; length -= 64, p += 64) {
        x1 = Fold(x1, k, Load16(p));
        x2 = Fold(x2, k, Load16(p + 16));
        x3 = Fold(x3, k, Load16(p + 32));
        x4 = Fold(x4, k, Load16(p + 48));
    }
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(k3k4));
    x1 = Fold(x1, k, x2);
    x1 = Fold(x1, k, x3);
    x1 = Fold(x1, k, x4);
    for (; length >= 16; length -= 16, p += 16) x1 = Fold(x1, k, Load16(p));

    // 128 bits to 64, then Barrett's reduction to 32.
    const __m128i mask32 = _mm_setr_epi32(-1, 0, -1, 0);
    __m128i x = _mm_xor_si128(_mm_clmulepi64_si128(x1, k, 0x10), _mm_srli_si128(x1, 8));
    k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k5k0));
    x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, mask32), k, 0x00), _mm_srli_si128(x, 4));
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(poly));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, mask32), k, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), k, 0x00);
    return std::uint32_t(_mm_extract_epi32(_mm_xor_si128(x, t), 1));
}

bool HaveFolding()
{
    static const bool have = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return have;
}
#endif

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

void ReleaseCrcTable()
{
    SharedSlices.reset();
    SharedTable.reset();
}

std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t length)
{
    if (length == 0) return crc;
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::uint32_t c = ~crc;

#if defined(PNG_CRC_CLMUL)
    if (length >= 64 && HaveFolding()) {
        const std::size_t folded = length & ~std::size_t(15);
        c = FoldRegister(c, p, folded);
        p += folded;
        length -= folded;
    }
#endif

    // Eight bytes a step, one look-up per byte, the eight look-ups
    // independent of each other.
    if (length >= 8) {
        const auto& t = CrcSlices().Slice;
        for (; length >= 8; length -= 8, p += 8) {
            const std::uint32_t low = Le32(p) ^ c;
            const std::uint32_t high = Le32(p + 4);
            c = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
                t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
        }
    }
    const TCrcTable& table = CrcTable();
    for (; length > 0; --length) c = table[(c ^ *p++) & 0xFF] ^ (c >> 8);
    return ~c;
}

}  // namespace png
