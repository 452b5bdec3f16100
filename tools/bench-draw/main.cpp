// Pixels per second of a PNG picture's drawing. The pictures hold random
// colour and alpha, so no case is helped by uniform data.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "png/AlphaBlend.h"
#include "png/PNGGraphic.h"

namespace {

// Writes four bytes per pixel, so format must be a 32-bit one. Format and size are set first
// because ScanLine needs the rows to exist. The fixed seed repeats the same bytes on each run.
void FillRandom(platform::TBitmap& bitmap, platform::TPixelFormat format, std::int32_t w, std::int32_t h)
{
    bitmap.SetPixelFormat(format);
    bitmap.SetSize(w, h);
    std::mt19937 engine(1);
    for (std::int32_t y = 0; y < h; ++y) {
        std::uint8_t* row = bitmap.ScanLine(y);
        for (std::int64_t i = 0; i < std::int64_t(w) * 4; ++i) row[i] = std::uint8_t(engine());
    }
}

// Blends in place: target is not refilled between iterations, so a blend starts from what the
// previous one left there.
void BM_BlendRow(benchmark::State& state)
{
    const auto pixels = std::int32_t(state.range(0));
    std::vector<std::uint8_t> source(std::size_t(pixels) * 4), target(std::size_t(pixels) * 4);
    std::mt19937 engine(2);
    for (auto& b : source) b = std::uint8_t(engine());
    for (auto& b : target) b = std::uint8_t(engine());
    for (auto _ : state) {
        png::BlendRow(target.data(), source.data(), pixels);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * pixels);
}
BENCHMARK(BM_BlendRow)->Arg(1920);

// Picture pw × ph drawn into a w × h rectangle of a pfDevice canvas.
void Draw(benchmark::State& state, std::int32_t pw, std::int32_t ph, std::int32_t w, std::int32_t h, bool reflection)
{
    // The picture is filled directly as a bitmap, so no PNG decoding takes part.
    png::TPNGGraphic picture;
    FillRandom(picture, platform::TPixelFormat::pf32bit, pw, ph);
    picture.SetShowReflection(reflection);
    platform::TBitmap canvas;
    // Half as high again as the target rectangle, with or without reflection: for h = 150 the
    // canvas has 225 rows, 75 of them below the rectangle.
    FillRandom(canvas, platform::TPixelFormat::pfDevice, w, h + h / 2);
    for (auto _ : state) {
        picture.DrawToCanvas(canvas.Canvas(), platform::Rect(0, 0, w, h));
        benchmark::ClobberMemory();
    }
    // Counts the rectangle's pixels alone, so the extra work of a reflection shows as a lower
    // rate.
    state.SetItemsProcessed(state.iterations() * std::int64_t(w) * h);
}

void BM_DrawSameSize(benchmark::State& state)
{
    const auto side = std::int32_t(state.range(0));
    Draw(state, side, side, side, side, false);
}
BENCHMARK(BM_DrawSameSize)->Arg(150)->Arg(1024);

void BM_DrawSameSizeReflection(benchmark::State& state)
{
    const auto side = std::int32_t(state.range(0));
    Draw(state, side, side, side, side, true);
}
// The same sides as BM_DrawSameSize, so the two rates can be compared directly.
BENCHMARK(BM_DrawSameSizeReflection)->Arg(150)->Arg(1024);

// Enlarged to twice its size (items are target pixels).
void BM_DrawStretched(benchmark::State& state)
{
    const auto side = std::int32_t(state.range(0));
    Draw(state, side, side, 2 * side, 2 * side, false);
}
// Side 512 is drawn at 1024 × 1024, the same number of target pixels as the larger same-size case.
BENCHMARK(BM_DrawStretched)->Arg(150)->Arg(512);

}  // namespace

BENCHMARK_MAIN();
