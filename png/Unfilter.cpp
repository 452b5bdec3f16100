#include "png/Unfilter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Pixel-wide filter loops on x86-64, where SSE2 is always there.
#if (defined(__SSE2__) && defined(__x86_64__)) || defined(_M_X64)
#define PNG_UNFILTER_SSE2 1
#include <emmintrin.h>
#endif

namespace png {

std::uint8_t PaethNeighbour(std::uint8_t left, std::uint8_t up, std::uint8_t upLeft)
{
    const int p = int(left) + int(up) - int(upLeft);
    const int pa = std::abs(p - int(left));
    const int pb = std::abs(p - int(up));
    const int pc = std::abs(p - int(upLeft));
    if (pa <= pb && pa <= pc) return left;
    return pc < pb ? upLeft : up;
}

namespace {

// The filters below treat the bytes left of the row as zeros, which is what
// the first Bpp bytes see: Sub adds 0, Average adds up / 2 and Paeth picks
// the byte above (PaethNeighbour(0, up, 0) is up for every up).

// The Paeth choice without the three distances: with t = 3c - (a + b), the
// predictor picks min(a, b) when max(a, b) <= t, max(a, b) when t <= min(a, b),
// and c in between, with the same ties as PaethNeighbour (checked for every
// triple by the unfilter test). Minimum and maximum come from a mask and the
// rest are selections, so it compiles to conditional moves instead of
// branches that noisy rows would mispredict.
inline unsigned PaethPredict(unsigned a, unsigned b, unsigned c)
{
    const int d = int(a) - int(b);
    const int below = d & (d >> 31);  // a - b when a < b, else 0
    const int lo = int(b) + below;
    const int hi = int(a) - below;
    const int t = 3 * int(c) - int(a) - int(b);
    const int inner = hi <= t ? lo : int(c);
    return unsigned(t <= lo ? hi : inner);
}

// Byte by byte, for any distance (Bpp 0 takes it at run time); these also
// finish rows whose length is not a whole number of pixels.
template <std::size_t Bpp>
void SubBytes(std::uint8_t* row, std::size_t from, std::size_t count, std::size_t bpp)
{
    const std::size_t d = Bpp ? Bpp : bpp;
    for (std::size_t i = std::max(from, d); i < count; ++i) row[i] = std::uint8_t(row[i] + row[i - d]);
}

template <std::size_t Bpp>
void AverageBytes(std::uint8_t* row, const std::uint8_t* prior, std::size_t from, std::size_t count, std::size_t bpp)
{
    const std::size_t d = Bpp ? Bpp : bpp;
    std::size_t i = from;
    for (; i < count && i < d; ++i) row[i] = std::uint8_t(row[i] + (prior[i] >> 1));
    for (; i < count; ++i) row[i] = std::uint8_t(row[i] + ((unsigned(row[i - d]) + prior[i]) >> 1));
}

template <std::size_t Bpp>
void PaethBytes(std::uint8_t* row, const std::uint8_t* prior, std::size_t from, std::size_t count, std::size_t bpp)
{
    const std::size_t d = Bpp ? Bpp : bpp;
    std::size_t i = from;
    for (; i < count && i < d; ++i) row[i] = std::uint8_t(row[i] + prior[i]);
    for (; i < count; ++i) row[i] = std::uint8_t(row[i] + PaethPredict(row[i - d], prior[i], prior[i - d]));
}

// Paeth for 1 and 2 bytes a pixel, the left and upper-left bytes carried in
// registers: read back from the row, each would wait for the store before it.
template <std::size_t Bpp> void PaethCarried(std::uint8_t* row, const std::uint8_t* prior, std::size_t count)
{
    unsigned left[Bpp] = {}, upLeft[Bpp] = {};
    std::size_t i = 0;
    for (; i + Bpp <= count; i += Bpp)
        for (std::size_t k = 0; k < Bpp; ++k) {
            const unsigned up = prior[i + k];
            left[k] = std::uint8_t(row[i + k] + PaethPredict(left[k], up, upLeft[k]));
            upLeft[k] = up;
            row[i + k] = std::uint8_t(left[k]);
        }
    PaethBytes<Bpp>(row, prior, i, count, Bpp);
}

#if defined(PNG_UNFILTER_SSE2)
// One pixel of 3, 4, 6 or 8 bytes a step, all its bytes at once. The left
// and upper-left pixels are carried from the step before, so each step loads
// one filtered and one prior pixel and stores one reconstructed pixel; the
// first step starts from zeros.
//
// A pixel of 3 or 6 bytes is loaded as a word of 4 or 8 while the row goes on
// far enough; the extra lanes carry bytes of the next pixel through the sums
// and are never stored. Stores are byte-exact: a wider store would overlap
// the next load and stall it. Nothing past the row is touched.
template <std::size_t Bpp> constexpr std::size_t WordBytes = Bpp <= 4 ? 4 : 8;

inline __m128i LoadWord4(const std::uint8_t* p)
{
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}
inline __m128i LoadWord8(const std::uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

template <std::size_t Bpp> inline __m128i LoadPixel(const std::uint8_t* p, bool whole)
{
    if (Bpp == WordBytes<Bpp> || whole) return WordBytes<Bpp> == 4 ? LoadWord4(p) : LoadWord8(p);
    if constexpr (Bpp == 3) {
        std::uint16_t low;
        std::memcpy(&low, p, 2);
        return _mm_cvtsi32_si128(int(low | unsigned(p[2]) << 16));
    } else {
        std::uint32_t low;
        std::uint16_t high;
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + 4, 2);
        return _mm_cvtsi64_si128(std::int64_t(low | std::uint64_t(high) << 32));
    }
}

template <std::size_t Bpp> inline void StorePixel(std::uint8_t* p, __m128i v)
{
    if constexpr (Bpp == 8) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
    } else if constexpr (Bpp == 4) {
        const std::int32_t w = _mm_cvtsi128_si32(v);
        std::memcpy(p, &w, 4);
    } else if constexpr (Bpp == 3) {
        const auto w = std::uint32_t(_mm_cvtsi128_si32(v));
        const auto low = std::uint16_t(w);
        std::memcpy(p, &low, 2);
        p[2] = std::uint8_t(w >> 16);
    } else {
        const auto w = std::uint64_t(_mm_cvtsi128_si64(v));
        const auto low = std::uint32_t(w);
        const auto high = std::uint16_t(w >> 32);
        std::memcpy(p, &low, 4);
        std::memcpy(p + 4, &high, 2);
    }
}

// Each returns how many bytes it reconstructed: the whole pixels of the row.
template <std::size_t Bpp> std::size_t SubPixels(std::uint8_t* row, std::size_t count)
{
    __m128i a = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + Bpp <= count; i += Bpp) {
        const bool whole = i + WordBytes<Bpp> <= count;
        a = _mm_add_epi8(LoadPixel<Bpp>(row + i, whole), a);
        StorePixel<Bpp>(row + i, a);
    }
    return i;
}

template <std::size_t Bpp> std::size_t AveragePixels(std::uint8_t* row, const std::uint8_t* prior, std::size_t count)
{
    const __m128i one = _mm_set1_epi8(1);
    __m128i a = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + Bpp <= count; i += Bpp) {
        const bool whole = i + WordBytes<Bpp> <= count;
        const __m128i b = LoadPixel<Bpp>(prior + i, whole);
        // (a + b) / 2 rounded down: the rounded-up average less the bit the
        // rounding added.
        const __m128i average = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
        a = _mm_add_epi8(LoadPixel<Bpp>(row + i, whole), average);
        StorePixel<Bpp>(row + i, a);
    }
    return i;
}

template <std::size_t Bpp> std::size_t PaethPixels(std::uint8_t* row, const std::uint8_t* prior, std::size_t count)
{
    // PaethPredict lane by lane, in 16-bit lanes, which hold t = 3c - (a + b)
    // without overflow. The left pixel a is what each step waits for, so
    // everything that does not need it (b, c, 3c - b) is formed beside the
    // chain, and a stays widened: the reconstructed byte is the 16-bit sum
    // masked to 8 bits, with no pack and unpack between one pixel and the
    // next.
    const __m128i zero = _mm_setzero_si128();
    const __m128i low8 = _mm_set1_epi16(0xFF);
    __m128i a = zero, c = zero;
    std::size_t i = 0;
    for (; i + Bpp <= count; i += Bpp) {
        const bool whole = i + WordBytes<Bpp> <= count;
        const __m128i b = _mm_unpacklo_epi8(LoadPixel<Bpp>(prior + i, whole), zero);
        const __m128i raw = _mm_unpacklo_epi8(LoadPixel<Bpp>(row + i, whole), zero);
        const __m128i cc = _mm_add_epi16(c, c);
        const __m128i t3cb = _mm_sub_epi16(_mm_add_epi16(cc, c), b);
        const __m128i lo = _mm_min_epi16(a, b);
        const __m128i hi = _mm_max_epi16(a, b);
        const __m128i t = _mm_sub_epi16(t3cb, a);
        // inner: lo when hi <= t, else c; the prediction: hi when t <= lo,
        // else inner. Each selection is x ^ ((x ^ y) & mask).
        const __m128i innerIsC = _mm_cmpgt_epi16(hi, t);
        const __m128i inner = _mm_xor_si128(lo, _mm_and_si128(_mm_xor_si128(lo, c), innerIsC));
        const __m128i notHi = _mm_cmpgt_epi16(t, lo);
        const __m128i predicted = _mm_xor_si128(hi, _mm_and_si128(_mm_xor_si128(hi, inner), notHi));
        a = _mm_and_si128(_mm_add_epi16(raw, predicted), low8);
        StorePixel<Bpp>(row + i, _mm_packus_epi16(a, a));
        c = b;
    }
    return i;
}

// Sixteen bytes a step, the rest byte by byte.
inline void UpBytes(std::uint8_t* row, const std::uint8_t* prior, std::size_t count)
{
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prior + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm_add_epi8(x, b));
    }
    for (; i < count; ++i) row[i] = std::uint8_t(row[i] + prior[i]);
}
#else
inline void UpBytes(std::uint8_t* row, const std::uint8_t* prior, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) row[i] = std::uint8_t(row[i] + prior[i]);
}
#endif

template <std::size_t Bpp> void UnfilterWith(std::uint8_t filterType, std::uint8_t* row, const std::uint8_t* prior,
                                             std::size_t bpp, std::size_t count)
{
    switch (filterType) {
    case ftSub:
#if defined(PNG_UNFILTER_SSE2)
        if constexpr (Bpp >= 3) {
            SubBytes<Bpp>(row, SubPixels<Bpp>(row, count), count, bpp);
            break;
        }
#endif
        SubBytes<Bpp>(row, 0, count, bpp);
        break;
    case ftUp:
        UpBytes(row, prior, count);
        break;
    case ftAverage:
#if defined(PNG_UNFILTER_SSE2)
        if constexpr (Bpp >= 3) {
            AverageBytes<Bpp>(row, prior, AveragePixels<Bpp>(row, prior, count), count, bpp);
            break;
        }
#endif
        AverageBytes<Bpp>(row, prior, 0, count, bpp);
        break;
    case ftPaeth:
#if defined(PNG_UNFILTER_SSE2)
        if constexpr (Bpp >= 3) {
            PaethBytes<Bpp>(row, prior, PaethPixels<Bpp>(row, prior, count), count, bpp);
            break;
        }
#endif
        if constexpr (Bpp == 1 || Bpp == 2)
            PaethCarried<Bpp>(row, prior, count);
        else
            PaethBytes<Bpp>(row, prior, 0, count, bpp);
        break;
    default:  // None, and the undefined types, which are taken as None
        break;
    }
}

}  // namespace

void UnfilterRow(std::uint8_t filterType, std::uint8_t* row, const std::uint8_t* prior, std::size_t bpp,
                 std::size_t count)
{
    // None and the undefined types: nothing to do, and no dispatch for it.
    if (filterType == ftNone || filterType > ftPaeth) return;
    // One loop per pixel size that pictures have; 0 takes the distance at
    // run time.
    switch (bpp) {
    case 1: UnfilterWith<1>(filterType, row, prior, bpp, count); break;
    case 2: UnfilterWith<2>(filterType, row, prior, bpp, count); break;
    case 3: UnfilterWith<3>(filterType, row, prior, bpp, count); break;
    case 4: UnfilterWith<4>(filterType, row, prior, bpp, count); break;
    case 6: UnfilterWith<6>(filterType, row, prior, bpp, count); break;
    case 8: UnfilterWith<8>(filterType, row, prior, bpp, count); break;
    default: UnfilterWith<0>(filterType, row, prior, bpp, count); break;
    }
}

}  // namespace png
