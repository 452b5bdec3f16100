// bench-png: how fast TPNGGraphic decodes pictures held in memory, side by
// side with libpng decoding the same bytes into the same rows.
//
// libpng is only the yardstick here. Its output is made to match what our
// reader leaves in the bitmap, so both do the same work:
//   RGB / RGBA 8-bit   png_set_bgr: blue, green, red (, alpha) bytes
//   16-bit             png_set_scale_16 as well (ours divides by 257 too)
//   palette            no expansion: one index byte a pixel, as our pf8bit
//   interlaced         png_set_interlace_handling and png_read_image into
//                      whole rows, each pass's pixels put into their columns
// and it writes into a freshly zero-filled buffer of rows padded to 4 bytes,
// as our bitmap is made and filled for every load. CRCs and the Adler-32
// trailer are checked by both (libpng's defaults).
#include <benchmark/benchmark.h>

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/graphics/Streams.h"
#include "png/Crc32.h"
#include "png/Unfilter.h"
#include "png/PNGGraphic.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct TPicture {
    std::string Name;
    Bytes File;
    std::int64_t ImageBytes;  // width × height × bytes per pixel as stored in the file
    bool Reference = true;    // also decoded with libpng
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

enum class TContent {
    Mixed,   // gradients, a little noise, flat areas: rendered weather pictures
    Noisy,   // gradients under strong noise: photos, compresses poorly
    Smooth,  // pure gradients: compresses well, long matches
};

Bytes Encode(std::uint32_t w, std::uint32_t h, int colorType, int depth, bool interlace, TContent content,
             std::uint32_t seed)
{
    const int channels = colorType == 6 ? 4 : colorType == 2 ? 3 : 1;
    const int bytes = depth == 16 ? 2 : 1;
    const int top = depth == 16 ? 65535 : 255;
    const double scale = top / 255.0;
    std::mt19937 random(seed);
    std::vector<Bytes> rows(h, Bytes(std::size_t(w) * std::size_t(channels * bytes)));
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) {
                const double wave = 127.5 + 127.5 * std::sin((x * (c + 1) + y * (3 - c % 3)) * 0.013);
                int v = int(wave * scale);
                switch (content) {
                case TContent::Mixed:
                    v = (x / 64 + y / 64) % 5 == 0 ? int(200 * scale) : v + int((int(random() % 9) - 4) * scale);
                    break;
                case TContent::Noisy: v += int((int(random() % 97) - 48) * scale); break;
                case TContent::Smooth: break;
                }
                if (colorType == 6 && c == 3) v = (x < 8 || y < 8) ? 0 : top;
                v = std::clamp(v, 0, top);
                std::uint8_t* at = &rows[y][(std::size_t(x) * std::size_t(channels) + std::size_t(c)) * std::size_t(bytes)];
                if (bytes == 2) {
                    at[0] = std::uint8_t(v >> 8);
                    at[1] = std::uint8_t(v);
                } else {
                    at[0] = std::uint8_t(v);
                }
            }

    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Abort, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, Collect, nullptr);
    png_set_IHDR(png, info, w, h, depth, colorType, interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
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

void AppendChunk(Bytes& file, const char* type, const Bytes& data)
{
    const std::uint32_t n = std::uint32_t(data.size());
    const std::uint8_t length[4] = {std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)};
    file.insert(file.end(), length, length + 4);
    const std::size_t typeAt = file.size();
    file.insert(file.end(), type, type + 4);
    file.insert(file.end(), data.begin(), data.end());
    const uLong crc = crc32(0, file.data() + typeAt, uInt(4 + n));
    const std::uint8_t stored[4] = {std::uint8_t(crc >> 24), std::uint8_t(crc >> 16), std::uint8_t(crc >> 8),
                                    std::uint8_t(crc)};
    file.insert(file.end(), stored, stored + 4);
}

// A 1 × 2^28 1-bit gray picture whose image data is a few bytes of an
// unfinished zlib stream: all but the first rows are made from the stale row
// buffers, so the load measures the reader's fixed cost per row.
Bytes TallHostile()
{
    Bytes file{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    AppendChunk(file, "IHDR", {0, 0, 0, 1, 0x10, 0, 0, 0, 1, 0, 0, 0, 0});
    Bytes raw(8, 0), deflated(64);
    z_stream z{};
    deflateInit(&z, 9);
    z.next_in = raw.data();
    z.avail_in = uInt(raw.size());
    z.next_out = deflated.data();
    z.avail_out = uInt(deflated.size());
    deflate(&z, Z_SYNC_FLUSH);
    deflated.resize(deflated.size() - z.avail_out);
    deflateEnd(&z);
    AppendChunk(file, "IDAT", deflated);
    AppendChunk(file, "IEND", {});
    return file;
}

void DecodeOurs(benchmark::State& state, const TPicture* picture)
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

struct TMemoryReader {
    const Bytes* File;
    std::size_t Position;
};

void ReadFromMemory(png_structp png, png_bytep data, png_size_t length)
{
    auto* reader = static_cast<TMemoryReader*>(png_get_io_ptr(png));
    if (length > reader->File->size() - reader->Position) png_error(png, "read past the end");
    std::memcpy(data, reader->File->data() + reader->Position, length);
    reader->Position += length;
}

void DecodeLibpng(benchmark::State& state, const TPicture* picture)
{
    std::vector<png_bytep> rows;
    for (auto _ : state) {
        TMemoryReader reader{&picture->File, 0};
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Abort, nullptr);
        png_infop info = png_create_info_struct(png);
        png_set_read_fn(png, &reader, ReadFromMemory);
        png_read_info(png, info);
        const png_uint_32 width = png_get_image_width(png, info);
        const png_uint_32 height = png_get_image_height(png, info);
        const int colorType = png_get_color_type(png, info);
        if (png_get_bit_depth(png, info) == 16) png_set_scale_16(png);
        if (colorType & PNG_COLOR_MASK_COLOR) png_set_bgr(png);
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        const std::size_t pitch = (png_get_rowbytes(png, info) + 3) / 4 * 4;
        Bytes pixels(pitch * height);
        rows.resize(height);
        for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.data() + y * pitch;
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(pixels.data());
        (void)width;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * picture->ImageBytes);
}

// One filter over a 1024-pixel row, the row above fixed: the filter stage
// alone, without inflating or converting.
void Unfilter(benchmark::State& state, int filter, std::size_t bpp)
{
    const std::size_t count = 1024 * bpp;
    std::mt19937 random(11);
    Bytes row(count), prior(count);
    for (auto& b : prior) b = std::uint8_t(random());
    for (auto& b : row) b = std::uint8_t(random());
    for (auto _ : state) {
        png::UnfilterRow(std::uint8_t(filter), row.data(), prior.data(), bpp, count);
        benchmark::DoNotOptimize(row.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(count));
}

// The chunk CRC over 64 KB, ours and zlib's, the reference libpng uses.
void Crc(benchmark::State& state, bool zlib)
{
    Bytes data(65536);
    std::mt19937 random(13);
    for (auto& b : data) b = std::uint8_t(random());
    std::uint32_t crc = 0;
    for (auto _ : state) {
        crc = zlib ? std::uint32_t(crc32(crc, data.data(), uInt(data.size()))) : png::Crc32Update(crc, data.data(), data.size());
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(data.size()));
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

// Keeps the time per picture of every run for the side-by-side table at the
// end; with --benchmark_repetitions the fastest repetition, the one least
// disturbed by whatever else the machine runs.
class TCollectingReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> Milliseconds;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
            const double ms = run.real_accumulated_time * 1e3 / double(run.iterations);
            const auto [at, added] = Milliseconds.emplace(run.run_name.function_name, ms);
            if (!added) at->second = std::min(at->second, ms);
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    std::vector<TPicture> pictures;
    auto add = [&](std::string name, Bytes file, bool reference = true) {
        const std::int64_t bytes = ImageBytesOf(file);
        pictures.push_back({std::move(name), std::move(file), bytes, reference});
    };

    // Arguments that are not benchmark options are picture files; --tall adds
    // the 1 × 2^28 picture (seconds per load, 1 GB of bitmap; libpng refuses
    // it by its default height limit, so it has no reference figure).
    std::vector<char*> rest{argv[0]};
    std::vector<std::string> files;
    bool tall = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--tall")
            tall = true;
        else if (arg.rfind("--", 0) == 0)
            rest.push_back(argv[i]);
        else
            files.push_back(arg);
    }

    add("rgba_1024x1024_noisy", Encode(1024, 1024, 6, 8, false, TContent::Noisy, 1));
    add("rgba_1024x1024_smooth", Encode(1024, 1024, 6, 8, false, TContent::Smooth, 2));
    add("rgba_1024x1024_mixed", Encode(1024, 1024, 6, 8, false, TContent::Mixed, 3));
    add("rgb_1024x1024_interlaced", Encode(1024, 1024, 2, 8, true, TContent::Mixed, 4));
    add("palette_512x512", Encode(512, 512, 3, 8, false, TContent::Mixed, 5));
    add("rgba_120x150_informer_size", Encode(120, 150, 6, 8, false, TContent::Mixed, 6));
    add("rgb16_2048x2048", Encode(2048, 2048, 2, 16, false, TContent::Mixed, 7));
    if (tall) add("gray1_1x268435456_hostile", TallHostile(), false);
    for (const std::string& name : files) {
        platform::TMemoryStream stream;
        stream.LoadFromFile(name);
        add("file:" + name, Bytes(stream.Memory(), stream.Memory() + stream.Size()));
    }

    for (const TPicture& p : pictures) {
        auto* ours = benchmark::RegisterBenchmark((p.Name + "/ours").c_str(), DecodeOurs, &p);
        ours->Unit(benchmark::kMillisecond);
        if (!p.Reference) ours->Iterations(1);
        if (p.Reference)
            benchmark::RegisterBenchmark((p.Name + "/libpng").c_str(), DecodeLibpng, &p)->Unit(benchmark::kMillisecond);
    }

    benchmark::RegisterBenchmark("crc32_64KB/ours", [](benchmark::State& state) { Crc(state, false); });
    benchmark::RegisterBenchmark("crc32_64KB/zlib", [](benchmark::State& state) { Crc(state, true); });
    const char* filterNames[] = {"none", "sub", "up", "average", "paeth"};
    for (int filter = 1; filter <= 4; ++filter)
        for (std::size_t bpp : {1u, 2u, 3u, 4u, 6u, 8u})
            benchmark::RegisterBenchmark(
                ("unfilter_" + std::string(filterNames[filter]) + "_bpp" + std::to_string(bpp)).c_str(),
                [filter, bpp](benchmark::State& state) { Unfilter(state, filter, bpp); });

    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    TCollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n%-34s %12s %12s %8s\n", "picture", "ours ms", "libpng ms", "ratio");
    for (const TPicture& p : pictures) {
        const auto ours = reporter.Milliseconds.find(p.Name + "/ours");
        if (ours == reporter.Milliseconds.end()) continue;
        const auto ref = reporter.Milliseconds.find(p.Name + "/libpng");
        if (ref == reporter.Milliseconds.end())
            std::printf("%-34s %12.3f %12s %8s\n", p.Name.c_str(), ours->second, "-", "-");
        else
            std::printf("%-34s %12.3f %12.3f %7.2fx\n", p.Name.c_str(), ours->second, ref->second,
                        ours->second / ref->second);
    }
    return 0;
}
