// Rows per second of the colour manager's main conversions. Each case
// describes both sides once and converts the same 1920-pixel row repeatedly,
// the way the image data decoder calls ConvertPixels once per row.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "png/ColorManager.h"

namespace {

using png::TColorManager;
using png::TConvertFlags;
using png::TSampleLayout;
using L = TSampleLayout;

// A multiple of eight, so the two- and four-bit cases fill whole bytes: 1920 two-bit samples make
// exactly 480 bytes.
constexpr std::uint32_t RowPixels = 1920;

// One row of the table. InSamples and OutSamples must agree with the layouts beside them: the
// manager is told the layout alone, while the buffers in ConvertRows are sized from these counts.
struct TCase {
    const char* Name;
    TSampleLayout InLayout;
    std::uint8_t InBits;
    std::uint8_t InSamples;  // samples per source pixel, for the row size
    TSampleLayout OutLayout;
    std::uint8_t OutBits;
    std::uint8_t OutSamples;
    TConvertFlags InFlags;
    TConvertFlags OutFlags;
    // Goes to ConvertPixels as it stands. 0x88 has two of its eight bits set and 0xAA four; the
    // full-row cases use 0xFF.
    std::uint8_t Mask;
};

const auto swap = png::cfByteSwap;
const auto gamma = png::cfApplyGamma;

const TCase Cases[] = {
    {"RGB8_to_BGR8", L::slRGB, 8, 3, L::slBGR, 8, 3, {}, {}, 0xFF},
    {"RGB8_to_BGR8_gamma", L::slRGB, 8, 3, L::slBGR, 8, 3, {}, gamma, 0xFF},
    {"RGBA8_to_BGRA8", L::slRGBAlpha, 8, 4, L::slBGRAlpha, 8, 4, {}, {}, 0xFF},
    {"RGBA8_to_BGRA8_gamma", L::slRGBAlpha, 8, 4, L::slBGRAlpha, 8, 4, {}, gamma, 0xFF},
    {"RGB16_swap_to_BGR8_gamma", L::slRGB, 16, 3, L::slBGR, 8, 3, swap, gamma, 0xFF},
    {"RGBA16_swap_to_BGRA8", L::slRGBAlpha, 16, 4, L::slBGRAlpha, 8, 4, swap, {}, 0xFF},
    {"RGB8_to_BGR8_pass_mask_0x88", L::slRGB, 8, 3, L::slBGR, 8, 3, {}, {}, 0x88},
    {"Gray8_to_Gray8_copy", L::slGray, 8, 1, L::slGray, 8, 1, {}, {}, 0xFF},
    {"GrayAlpha8_to_Gray8", L::slGrayAlpha, 8, 2, L::slGray, 8, 1, {}, {}, 0xFF},
    {"Gray16_swap_to_Gray8", L::slGray, 16, 1, L::slGray, 8, 1, swap, {}, 0xFF},
    {"Indexed2_to_Indexed4", L::slIndexed, 2, 1, L::slIndexed, 4, 1, {}, {}, 0xFF},
    {"Indexed4_to_Indexed4_pass_mask_0xAA", L::slIndexed, 4, 1, L::slIndexed, 4, 1, {}, {}, 0xAA},
    {"Indexed16_copy", L::slIndexed, 16, 1, L::slIndexed, 16, 1, {}, {}, 0xFF},
    {"YCbCr8_to_BGR8", L::slYCbCr, 8, 3, L::slBGR, 8, 3, {}, {}, 0xFF},
    {"CMYK8_to_BGR8", L::slCMYK, 8, 4, L::slBGR, 8, 3, {}, {}, 0xFF},
    {"Lab8_to_BGR8", L::slCIELab, 8, 3, L::slBGR, 8, 3, {}, {}, 0xFF},
};

// Sets up the manager and both buffers before the timed loop, so the figures cover ConvertPixels
// without that cost.
void ConvertRows(benchmark::State& state, const TCase& c)
{
    TColorManager cm;
    cm.SetInputLayout(c.InLayout);
    cm.SetInputSampleBits(c.InBits);
    cm.SetOutputLayout(c.OutLayout);
    cm.SetOutputSampleBits(c.OutBits);
    cm.SetInputFlags(c.InFlags);
    cm.SetOutputFlags(c.OutFlags);

    // Rounds the row's bits up to whole bytes: RGB16 gives 1920 * 3 * 16 = 92160 bits, or 11520
    // bytes.
    const std::size_t sourceBytes = (std::size_t(RowPixels) * c.InSamples * c.InBits + 7) / 8;
    const std::size_t targetBytes = (std::size_t(RowPixels) * c.OutSamples * c.OutBits + 7) / 8;
    std::vector<std::uint8_t> source(sourceBytes + 1), target(targetBytes);
    // A fixed pattern (11, 48, 85, ...) cut to eight bits; as 37 is odd, it runs through 256
    // different values before repeating.
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = std::uint8_t(i * 37 + 11);
    // Rows follow a filter byte in the decoder, so they start at an odd address.
    const std::uint8_t* row = source.data() + 1;

    for (auto _ : state) {
        cm.ConvertPixels(row, target.data(), RowPixels, c.Mask);
        // Together these two calls keep the compiler from dropping the writes to target, which
        // nothing reads.
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.counters["rows/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // Counts RowPixels per call whatever the mask, so a masked case is credited with the full 1920
    // pixels.
    state.counters["Mpx/s"] =
        benchmark::Counter(double(state.iterations()) * RowPixels / 1e6, benchmark::Counter::kIsRate);
}

}  // namespace

int main(int argc, char** argv)
{
    // The lambdas run after this loop has ended; capturing c by reference holds because it refers
    // to an element of the static Cases array.
    for (const auto& c : Cases)
        benchmark::RegisterBenchmark(c.Name, [&c](benchmark::State& state) { ConvertRows(state, c); });
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the options it knows from argv, so whatever remains is an error.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
