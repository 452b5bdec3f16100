// bench-png: how fast TPNGGraphic decodes pictures held in memory.
#include <benchmark/benchmark.h>

#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/graphics/Streams.h"
#include "png/PNGGraphic.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct TPicture {
    std::string Name;
    Bytes File;
    std::int64_t ImageBytes;  // width × height × bytes per pixel as stored in the file
};

void Collect(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

[[noreturn]] void Abort(png_structp, png_const_charp message)
{
    std::fprintf(stderr, "libpng: %s\n", message);
    std::abort();
}

// Smooth gradients with a little noise and a few flat areas: compresses
// like rendered weather pictures and photos in between.
Bytes Encode(std::uint32_t w, std::uint32_t h, int colorType, bool interlace, std::uint32_t seed)
{
    const int channels = colorType == 6 ? 4 : colorType == 2 ? 3 : 1;
    std::mt19937 random(seed);
    std::vector<Bytes> rows(h, Bytes(std::size_t(w) * std::size_t(channels)));
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) {
                const double wave = 127.5 + 127.5 * std::sin((x * (c + 1) + y * (3 - c % 3)) * 0.013);
                const bool flat = (x / 64 + y / 64) % 5 == 0;
                int v = flat ? 200 : int(wave) + int(random() % 9) - 4;
                if (colorType == 6 && c == 3) v = (x < 8 || y < 8) ? 0 : 255;
                rows[y][std::size_t(x) * std::size_t(channels) + std::size_t(c)] = std::uint8_t(std::clamp(v, 0, 255));
            }

    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Abort, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, Collect, nullptr);
    png_set_IHDR(png, info, w, h, 8, colorType, interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette(256);
    for (int i = 0; i < 256; ++i) palette[std::size_t(i)] = png_color{png_byte(i), png_byte(255 - i), png_byte(i / 2)};
    if (colorType == 3) png_set_PLTE(png, info, palette.data(), 256);
    std::vector<png_bytep> pointers;
    for (auto& r : rows) pointers.push_back(r.data());
    png_set_rows(png, info, pointers.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

void Decode(benchmark::State& state, const TPicture* picture)
{
    platform::TMemoryStream stream;
    stream.Write(picture->File.data(), std::int64_t(picture->File.size()));
    for (auto _ : state) {
        stream.SetPosition(0);
        png::TPNGGraphic graphic;
        graphic.LoadFromStream(stream);
        benchmark::DoNotOptimize(graphic.ScanLine(0));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * picture->ImageBytes);
    state.counters["file_KB"] = double(picture->File.size()) / 1024.0;
}

std::int64_t ImageBytesOf(const Bytes& file)
{
    // IHDR's width, height, depth and colour type sit at fixed offsets.
    if (file.size() < 26) return 0;
    auto be32 = [&](std::size_t at) {
        return std::int64_t(file[at]) << 24 | std::int64_t(file[at + 1]) << 16 | std::int64_t(file[at + 2]) << 8 | file[at + 3];
    };
    const int depth = file[24], type = file[25];
    const int samples = type == 6 ? 4 : type == 2 ? 3 : type == 4 ? 2 : 1;
    return (be32(16) * depth * samples + 7) / 8 * be32(20);
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<TPicture> pictures;
    auto add = [&](std::string name, Bytes file) {
        const std::int64_t bytes = ImageBytesOf(file);
        pictures.push_back({std::move(name), std::move(file), bytes});
    };
    add("rgba_1024x1024", Encode(1024, 1024, 6, false, 1));
    add("rgba_120x150_informer_size", Encode(120, 150, 6, false, 2));
    add("rgb_1024x1024_interlaced", Encode(1024, 1024, 2, true, 3));
    add("palette_512x512", Encode(512, 512, 3, false, 4));

    // Arguments that are not benchmark options are picture files.
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]).rfind("--", 0) == 0) {
            rest.push_back(argv[i]);
            continue;
        }
        platform::TMemoryStream stream;
        stream.LoadFromFile(argv[i]);
        add(std::string("file:") + argv[i], Bytes(stream.Memory(), stream.Memory() + stream.Size()));
    }
    pictures.reserve(pictures.size());
    for (const TPicture& p : pictures) benchmark::RegisterBenchmark(p.Name.c_str(), Decode, &p);

    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
