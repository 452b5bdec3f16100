// Bounded, deterministic mutation of valid files: every mutant must load or
// fail with one of the platform's exceptions; under the sanitizer build this
// also shows that no mutant reads or writes out of bounds.
#include <gtest/gtest.h>

#include <random>

#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "png/PNGGraphic.h"
#include "support/ChunkWalk.h"
#include "support/LibpngEncoder.h"
#include "support/PngWriter.h"

namespace {

using pngtest::Bytes;

std::vector<Bytes> Seeds()
{
    struct TKind {
        int ColorType, Depth;
        bool Interlace;
        std::uint32_t Width, Height;
    };
    const TKind kinds[] = {{6, 8, false, 12, 9}, {2, 16, true, 9, 11}, {3, 2, true, 17, 5},
                           {0, 1, false, 21, 3}, {4, 16, false, 5, 6}, {3, 8, false, 7, 7}};
    std::vector<Bytes> seeds;
    std::uint32_t n = 0;
    for (const TKind& k : kinds) {
        const auto image = pngtest::RandomImage(k.Width, k.Height, k.ColorType, k.Depth, ++n, k.ColorType == 3 ? 3 : 0);
        pngtest::TEncodeOptions options;
        options.Interlace = k.Interlace;
        options.Gamma = 45455;
        if (k.ColorType == 0 || k.ColorType == 2) options.Trns = std::vector<std::uint16_t>{1, 1, 1};
        if (k.ColorType == 3) options.Bkgd = std::vector<std::uint16_t>{1};
        seeds.push_back(pngtest::RechunkImageData(pngtest::EncodeWithLibpng(image, options), n, 4));
    }
    return seeds;
}

// Rewrites every chunk's CRC, so that mutations get past the CRC checks into
// the chunk handlers and the image data. Headers that would make large
// bitmaps are left with their CRC broken: such sizes are the malformed
// table's, and allocating them here would only make the loop slow.
void FixCrcs(Bytes& file)
{
    for (const pngtest::TChunkSpan& c : pngtest::WalkChunks(file)) {
        if (c.Head == 8 && c.Length >= 8) {
            const std::uint64_t w = pngtest::ReadBE32(&file[c.DataAt()]), h = pngtest::ReadBE32(&file[c.DataAt() + 4]);
            if (w * h > (1u << 16)) continue;
        }
        pngtest::MendChunkCrc(file, c);
    }
}

Bytes Mutate(const Bytes& seed, std::mt19937& random)
{
    Bytes file = seed;
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    const int edits = 1 + int(random() % 4);
    for (int e = 0; e < edits && !file.empty(); ++e) {
        switch (random() % 6) {
        case 0:
        case 1: file[pick(file.size())] ^= std::uint8_t(1u << (random() % 8)); break;
        case 2: file[pick(file.size())] = std::uint8_t(random()); break;
        case 3: file.insert(file.begin() + std::ptrdiff_t(pick(file.size())), std::uint8_t(random())); break;
        case 4: file.erase(file.begin() + std::ptrdiff_t(pick(file.size()))); break;
        case 5: file.resize(pick(file.size()) + 1); break;
        }
    }
    if (random() % 2) FixCrcs(file);
    return file;
}

TEST(PngRobustness, MutatedFilesLoadOrFailCleanly)
{
    const std::vector<Bytes> seeds = Seeds();
    std::mt19937 random(20261222);
    int loaded = 0;
    for (int round = 0; round < 3000; ++round) {
        const Bytes file = Mutate(seeds[std::size_t(round) % seeds.size()], random);
        platform::TMemoryStream stream;
        stream.Write(file.data(), std::int64_t(file.size()));
        stream.SetPosition(0);
        png::TPNGGraphic graphic;
        try {
            graphic.LoadFromStream(stream);
            ++loaded;
        } catch (const platform::Exception&) {
        } catch (const std::exception& e) {
            ADD_FAILURE() << "round " << round << ": " << e.what();
        }
    }
    // The mutants reach the decoder, not only the signature check; most
    // mutations of the image data now fail its Adler-32.
    EXPECT_GT(loaded, 50);
}

}  // namespace
