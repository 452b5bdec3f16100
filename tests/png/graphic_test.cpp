// The picture class: progress notifications, the header scan's record, the
// palette, gamma, background and transparency chunks, assignment and the
// registration with the picture holder.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <tuple>

#include "platform/core/Exceptions.h"
#include "platform/graphics/Picture.h"
#include "platform/core/Streams.h"
#include "png/Unfilter.h"
#include "png/PNGGraphic.h"
#include "support/Load.h"
#include "support/PngWriter.h"

namespace {

using platform::TPixelFormat;
using platform::TProgressStage;
using pngtest::Bytes;
using pngtest::Deflate;
using pngtest::TPngBuilder;

// Raw rows of bytesPerRow bytes each, filter byte 0, a simple pattern.
Bytes RawRows(std::uint32_t rows, std::uint32_t bytesPerRow, std::uint8_t filter = 0)
{
    Bytes raw;
    for (std::uint32_t y = 0; y < rows; ++y) {
        raw.push_back(filter);
        for (std::uint32_t i = 0; i < bytesPerRow; ++i) raw.push_back(std::uint8_t(31 * y + 7 * i + 1));
    }
    return raw;
}

Bytes Rgb8(std::uint32_t w, std::uint32_t h) { return TPngBuilder().Ihdr(w, h, 8, 2).Add("IDAT", Deflate(RawRows(h, 3 * w))).Iend().Done(); }

struct TNotice {
    TProgressStage Stage;
    std::string Message;
    platform::TRect Rect;
    friend bool operator==(const TNotice&, const TNotice&) = default;
};

std::vector<TNotice> Notices(const Bytes& file, std::string* outcome = nullptr)
{
    png::TPNGGraphic graphic;
    std::vector<TNotice> notices;
    graphic.OnProgress = [&](platform::TGraphic&, TProgressStage stage, std::uint8_t percent, bool redraw,
                             const platform::TRect& rect, const std::string& message) {
        EXPECT_EQ(percent, 0);
        EXPECT_FALSE(redraw);
        notices.push_back({stage, message, rect});
    };
    const std::string result = pngtest::LoadOutcome(graphic, file);
    if (outcome) *outcome = result;
    return notices;
}

TEST(PngGraphic, ProgressNotificationsInOrder)
{
    using S = TProgressStage;
    const platform::TRect first = platform::Rect(0, 0, 5, 1);
    const std::vector<TNotice> loaded{{S::psStarting, "Preparing...", first},
                                      {S::psEnding, "", first},
                                      {S::psStarting, "Transfering...", first},
                                      {S::psEnding, "", platform::Rect(0, 3, 5, 4)}};
    EXPECT_EQ(Notices(Rgb8(5, 3)), loaded);

    // A failure inside the image data still sends the closing notice.
    Bytes badIdat = TPngBuilder().Ihdr(5, 3, 8, 2).Add("IDAT", Deflate(RawRows(3, 15)), 1).Iend().Done();
    std::string outcome;
    const auto failed = Notices(badIdat, &outcome);
    EXPECT_EQ(outcome, "EInvalidGraphic: Cannot load image. CRC error found in PNG file.");
    ASSERT_EQ(failed.size(), 4u);
    EXPECT_EQ(failed[3], (TNotice{S::psEnding, "", first}));

    // Compression method 1: refused after "Preparing...", closed all the same.
    Bytes method1 = TPngBuilder().Add("IHDR", pngtest::IhdrData(5, 3, 8, 2, 0, 1)).Iend().Done();
    EXPECT_EQ(Notices(method1, &outcome), (std::vector<TNotice>{{S::psStarting, "Preparing...", first}, {S::psEnding, "", first}}));
    EXPECT_EQ(outcome, "EInvalidGraphic: Cannot load image. The compression scheme is not supported for PNG files.");

    // A file the header scan rejects is never announced.
    Bytes notPng = Rgb8(5, 3);
    notPng[1] = 'Q';
    EXPECT_TRUE(Notices(notPng).empty());

    // Interlaced pictures move the area by the rows of the last pass.
    Bytes interlaced = TPngBuilder().Ihdr(5, 7, 8, 0, 1).Add("IDAT", Deflate(Bytes(64, 0))).Iend().Done();
    EXPECT_EQ(Notices(interlaced).back().Rect, platform::Rect(0, 3, 5, 4));
}

TEST(PngGraphic, HeaderScanAndGamma)
{
    // gAMA before the data: to the colour manager and into the record. The
    // 3 × 2 interlaced picture has rows in passes 1, 4 and 6 (one pixel, 9
    // bytes each) and 7 (three pixels, 25 bytes).
    png::TPNGGraphic graphic;
    Bytes file = TPngBuilder().Ihdr(3, 2, 16, 6, 1).Add("gAMA", pngtest::BE16s({0, 45455}))
                     .Add("IDAT", Deflate(Bytes(3 * 9 + 25, 0))).Iend().Done();
    ASSERT_EQ(pngtest::LoadOutcome(graphic, file), "ok");
    const png::TPNGImageInfo& info = graphic.ImageInfo();
    EXPECT_EQ(info.Flags, png::ifHeaderFound | png::ifGammaApplied);
    EXPECT_EQ(std::tie(info.ImageWidth, info.ImageHeight), std::make_tuple(3u, 2u));
    EXPECT_EQ(info.Layout, png::TSampleLayout::slRGBAlpha);
    EXPECT_EQ(std::tie(info.SampleBits, info.SampleCount, info.PixelBits, info.CompressionCode),
              std::make_tuple(std::uint8_t(16), std::uint8_t(4), std::uint8_t(64), std::uint8_t(2)));
    EXPECT_TRUE(info.IsInterlaced);
    EXPECT_TRUE(info.AlphaPresent);
    EXPECT_FLOAT_EQ(info.ImageGamma, 0.45455f);
    EXPECT_FLOAT_EQ(graphic.Converter().MainGamma(), 0.45455f);
    EXPECT_FLOAT_EQ(graphic.Converter().DisplayGamma(), 2.2f);
    EXPECT_TRUE(png::HasFlag(graphic.Converter().OutputFlags(), png::cfApplyGamma));
    EXPECT_EQ(graphic.BytesPerPixel(), 8);
    EXPECT_EQ(graphic.PixelFormat(), TPixelFormat::pf32bit);

    // gAMA after the data: the scan still finds it; the chunk directly after
    // the data is skipped, a later one reaches the manager only.
    png::TPNGGraphic late;
    Bytes lateFile = TPngBuilder().Ihdr(2, 1, 8, 2).Add("IDAT", Deflate(Bytes{0, 1, 2, 3, 4, 5, 6}))
                         .Add("gAMA", pngtest::BE16s({0, 50000})).Iend().Done();
    ASSERT_EQ(pngtest::LoadOutcome(late, lateFile), "ok");
    EXPECT_FLOAT_EQ(late.ImageInfo().ImageGamma, 0.5f);
    EXPECT_EQ(late.ImageInfo().Flags, png::ifHeaderFound);
    EXPECT_EQ(late.ScanLine(0)[0], 3);  // blue of the first pixel, untouched by gamma

    // Loading a file without gAMA into a picture that had one: no gamma.
    png::TPNGGraphic reused;
    ASSERT_EQ(pngtest::LoadOutcome(reused, TPngBuilder().Ihdr(1, 1, 8, 2).Add("gAMA", pngtest::BE16s({0, 50000}))
                                               .Add("IDAT", Deflate(Bytes{0, 100, 100, 100})).Iend().Done()), "ok");
    EXPECT_NE(reused.ScanLine(0)[0], 100);
    ASSERT_EQ(pngtest::LoadOutcome(reused, TPngBuilder().Ihdr(1, 1, 8, 2).Add("IDAT", Deflate(Bytes{0, 100, 100, 100}))
                                               .Iend().Done()), "ok");
    EXPECT_EQ(reused.ScanLine(0)[0], 100);
    EXPECT_FLOAT_EQ(reused.ImageInfo().ImageGamma, 1.0f);
    EXPECT_EQ(reused.ImageInfo().Flags, png::ifHeaderFound);
}

TEST(PngGraphic, BackgroundAndTransparencyColours)
{
    struct TCase {
        const char* Name;
        std::uint8_t ColorType, Depth;
        const char* Type;
        Bytes Data;
        platform::TColor Expected;
    };
    const std::vector<TCase> cases{
        {"16-bit RGB background", 2, 16, "bKGD", pngtest::BE16s({0xFFFF, 0x8000, 0x0000}), platform::RGB(255, 127, 0)},
        {"8-bit RGB background", 2, 8, "bKGD", pngtest::BE16s({0x0110, 0x0020, 0x0030}), platform::RGB(0x10, 0x20, 0x30)},
        {"2-bit gray background", 0, 2, "bKGD", pngtest::BE16s({2}), 10},
        {"16-bit gray+alpha background", 4, 16, "bKGD", pngtest::BE16s({0x8080}), 0x80},
        {"palette background", 3, 8, "bKGD", {5}, 5},
        {"2-bit gray transparency", 0, 2, "tRNS", pngtest::BE16s({2}), platform::RGB(10, 10, 10)},
        {"16-bit gray transparency", 0, 16, "tRNS", pngtest::BE16s({0xFFFF}), platform::RGB(255, 255, 255)},
        {"8-bit RGB transparency", 2, 8, "tRNS", pngtest::BE16s({1, 2, 3}), platform::RGB(1, 2, 3)},
        {"palette transparency has no effect", 3, 8, "tRNS", {0, 0}, platform::clNone},
        {"RGBA transparency has no effect", 6, 8, "tRNS", pngtest::BE16s({1, 2, 3}), platform::clNone},
        {"short RGB transparency is ignored", 2, 8, "tRNS", pngtest::BE16s({1, 2}), platform::clNone},
        {"short RGB background is ignored", 2, 8, "bKGD", pngtest::BE16s({1, 2}), platform::clWhite},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const int samples = c.ColorType == 2 ? 3 : c.ColorType == 4 ? 2 : c.ColorType == 6 ? 4 : 1;
        TPngBuilder b;
        b.Ihdr(1, 1, c.Depth, c.ColorType);
        if (c.ColorType == 3) b.Add("PLTE", Bytes(18, 0x70));
        b.Add(c.Type, c.Data).Add("IDAT", Deflate(Bytes(1 + (samples * c.Depth + 7) / 8, 0))).Iend();
        png::TPNGGraphic graphic;
        ASSERT_EQ(pngtest::LoadOutcome(graphic, b.Done()), "ok");
        if (std::string(c.Type) == "bKGD") {
            EXPECT_EQ(graphic.BackColor(), c.Expected);
            EXPECT_EQ(graphic.TransColor(), platform::clNone);
        } else {
            // The colour as a colour value; the picture itself carries the
            // transparency as alpha, so the bitmap's transparent mode stays off.
            EXPECT_EQ(graphic.TransColor(), c.Expected);
            EXPECT_FALSE(graphic.Transparent());
        }
    }
}

TEST(PngGraphic, PaletteChunks)
{
    // 256 entries, the most a PLTE holds.
    Bytes big(768);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = std::uint8_t(i);
    png::TPNGGraphic graphic;
    ASSERT_EQ(pngtest::LoadOutcome(graphic, TPngBuilder().Ihdr(2, 1, 8, 3).Add("PLTE", big)
                                                .Add("IDAT", Deflate(Bytes{0, 255, 1})).Iend().Done()), "ok");
    EXPECT_EQ(graphic.PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(platform::PaletteEntryCount(graphic.Palette()), 256u);
    EXPECT_EQ(graphic.PixelColor(0, 0), platform::RGB(0xFD, 0xFE, 0xFF));  // entry 255: bytes 765..767

    // Indices past a palette of two entries draw as black; nothing reads past it.
    png::TPNGGraphic small;
    ASSERT_EQ(pngtest::LoadOutcome(small, TPngBuilder().Ihdr(3, 1, 8, 3).Add("PLTE", Bytes{10, 20, 30, 40, 50, 60})
                                              .Add("IDAT", Deflate(Bytes{0, 1, 2, 255})).Iend().Done()), "ok");
    EXPECT_EQ(small.PixelColor(0, 0), platform::RGB(40, 50, 60));
    EXPECT_EQ(small.PixelColor(1, 0), platform::clBlack);
    EXPECT_EQ(small.PixelColor(2, 0), platform::clBlack);

    // A PLTE in an RGB picture is verified and ignored.
    png::TPNGGraphic rgb;
    ASSERT_EQ(pngtest::LoadOutcome(rgb, TPngBuilder().Ihdr(1, 1, 8, 2).Add("PLTE", Bytes{1, 2, 3})
                                            .Add("IDAT", Deflate(Bytes{0, 7, 8, 9})).Iend().Done()), "ok");
    EXPECT_EQ(rgb.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(rgb.PixelColor(0, 0), platform::RGB(7, 8, 9));
}

TEST(PngGraphic, RowsAndFilters)
{
    // The first row of the picture and of every interlace pass is unfiltered
    // against zeros: Up adds nothing, Average half the left byte, Paeth acts
    // as Sub. An interlaced 8 × 2 gray picture: each pass has one row.
    const std::vector<std::vector<std::uint8_t>> passRows{{200}, {201}, {10, 250}, {1, 2, 3, 4}, {9, 8, 7, 6, 5, 4, 3, 2}};
    const std::vector<std::vector<std::uint32_t>> passColumns{{0}, {4}, {2, 6}, {1, 3, 5, 7}, {0, 1, 2, 3, 4, 5, 6, 7}};
    for (std::uint8_t filter : {std::uint8_t(2), std::uint8_t(3), std::uint8_t(4)}) {
        SCOPED_TRACE("filter " + std::to_string(filter));
        Bytes raw;
        for (const auto& row : passRows) {
            raw.push_back(filter);
            raw.insert(raw.end(), row.begin(), row.end());
        }
        png::TPNGGraphic graphic;
        ASSERT_EQ(pngtest::LoadOutcome(graphic, TPngBuilder().Ihdr(8, 2, 8, 0, 1).Add("IDAT", Deflate(raw)).Iend().Done()), "ok");
        for (std::size_t pass = 0; pass < passRows.size(); ++pass) {
            std::uint8_t left = 0;
            for (std::size_t i = 0; i < passRows[pass].size(); ++i) {
                const std::uint8_t v = passRows[pass][i];
                const std::uint8_t expected = filter == 2 ? v : filter == 3 ? std::uint8_t(v + left / 2) : std::uint8_t(v + left);
                const std::int32_t y = pass == 4 ? 1 : 0;
                EXPECT_EQ(graphic.ScanLine(y)[passColumns[pass][i]], expected) << "pass row " << pass << ", byte " << i;
                left = expected;
            }
        }
    }

    // Bytes per pixel and row lengths: 16-bit RGB of width 3 has 18 bytes a
    // row and a filter distance of 6; 1-bit gray of width 10 has 2 bytes.
    png::TPNGGraphic rgb16;
    ASSERT_EQ(pngtest::LoadOutcome(rgb16, TPngBuilder().Ihdr(3, 2, 16, 2).Add("IDAT", Deflate(RawRows(2, 18, 1))).Iend().Done()), "ok");
    EXPECT_EQ(rgb16.BytesPerPixel(), 6);
    EXPECT_EQ(png::RowLength(3, 16, 3), 18u);
    png::TPNGGraphic gray1;
    ASSERT_EQ(pngtest::LoadOutcome(gray1, TPngBuilder().Ihdr(10, 2, 1, 0).Add("IDAT", Deflate(RawRows(2, 2, 1))).Iend().Done()), "ok");
    EXPECT_EQ(gray1.BytesPerPixel(), 1);
    EXPECT_EQ(png::RowLength(10, 1, 1), 2u);
}

TEST(PngGraphic, LoadsFromWhereTheStreamStands)
{
    Bytes bytes{'j', 'u', 'n', 'k'};
    pngtest::Append(bytes, Rgb8(2, 2));
    platform::TMemoryStream stream;
    stream.Write(bytes.data(), std::int64_t(bytes.size()));
    stream.SetPosition(4);
    png::TPNGGraphic graphic;
    graphic.LoadFromStream(stream);
    EXPECT_EQ(graphic.Width(), 2);
    EXPECT_EQ(stream.Position(), std::int64_t(bytes.size()));
}

TEST(PngGraphic, EmptyPictureAndAssignment)
{
    png::TPNGGraphic empty;
    ASSERT_EQ(pngtest::LoadOutcome(empty, TPngBuilder().Ihdr(4, 4, 8, 2).Iend().Done()), "ok");
    EXPECT_TRUE(empty.Empty());
    EXPECT_EQ(empty.PixelFormat(), TPixelFormat::pfDevice);

    png::TPNGGraphic source;
    ASSERT_EQ(pngtest::LoadOutcome(source, TPngBuilder().Ihdr(2, 1, 8, 2).Add("bKGD", pngtest::BE16s({1, 2, 3}))
                                               .Add("IDAT", Deflate(Bytes{0, 1, 2, 3, 4, 5, 6})).Iend().Done()), "ok");
    png::TPNGGraphic target;
    target.Assign(source);
    EXPECT_EQ(target.ImageInfo().ImageWidth, 2u);
    EXPECT_EQ(target.ImageInfo().Layout, png::TSampleLayout::slRGB);
    EXPECT_EQ(target.Width(), 2);
    EXPECT_EQ(target.PixelColor(1, 0), platform::RGB(4, 5, 6));
    EXPECT_EQ(source.BackColor(), platform::RGB(1, 2, 3));
    EXPECT_NE(target.BackColor(), source.BackColor());
    EXPECT_FALSE(target.ShowReflection());
}

TEST(PngGraphic, ImageDataAfterALaterChunkIsCritical)
{
    // The chunk loop meets image data again after the run: the picture is
    // not decoded a second time (a file of many such runs could otherwise
    // keep a large picture decoding for hours), and a PLTE between, too late
    // to count, changes nothing.
    Bytes file = TPngBuilder().Ihdr(1, 2, 8, 2).Add("IDAT", Deflate(RawRows(2, 3), 0)).Add("tEXt", {'a', 0})
                     .Add("PLTE", Bytes(300, 1)).Add("IDAT", Bytes(64, 0x11)).Iend().Done();
    EXPECT_EQ(pngtest::LoadOutcome(file),
              "EInvalidGraphic: Cannot load PNG image. Unexpected but critical chunk detected.");

    Bytes empties = TPngBuilder().Ihdr(1, 2, 8, 2).Add("IDAT", Deflate(RawRows(2, 3))).Add("tEXt", {'a', 0})
                        .Add("IDAT", {}).Iend().Done();
    EXPECT_EQ(pngtest::LoadOutcome(empties),
              "EInvalidGraphic: Cannot load PNG image. Unexpected but critical chunk detected.");
}

TEST(PngGraphic, LoadsInsideLoadsAndAfterFailuresDecodeAsAlone)
{
    // Nothing of one load's inflater reaches another: neither a load made
    // from inside another load's notice nor the load after one that failed
    // in mid-stream.
    auto pixels = [](const png::TPNGGraphic& g) {
        Bytes all;
        for (std::int32_t y = 0; y < g.Height(); ++y) all.insert(all.end(), g.ScanLine(y), g.ScanLine(y) + g.RowBytes());
        return all;
    };
    const Bytes outerFile = Rgb8(7, 5);
    const Bytes innerFile = TPngBuilder().Ihdr(3, 4, 8, 0).Add("IDAT", Deflate(RawRows(4, 3, 1))).Iend().Done();
    png::TPNGGraphic alone, innerAlone;
    ASSERT_EQ(pngtest::LoadOutcome(alone, outerFile), "ok");
    ASSERT_EQ(pngtest::LoadOutcome(innerAlone, innerFile), "ok");

    for (const std::string stage : {"Preparing...", "Transfering..."}) {
        png::TPNGGraphic outer, inner;
        std::string innerOutcome;
        outer.OnProgress = [&](platform::TGraphic&, TProgressStage, std::uint8_t, bool, const platform::TRect&,
                               const std::string& message) {
            if (message == stage) innerOutcome = pngtest::LoadOutcome(inner, innerFile);
        };
        ASSERT_EQ(pngtest::LoadOutcome(outer, outerFile), "ok") << stage;
        ASSERT_EQ(innerOutcome, "ok") << stage;
        EXPECT_EQ(pixels(outer), pixels(alone)) << stage;
        EXPECT_EQ(pixels(inner), pixels(innerAlone)) << stage;
    }

    // A stored block with the first row, then a block of the reserved type:
    // the stream fails in the middle, and the next load starts clean.
    const Bytes firstRow = RawRows(1, 21);
    Bytes broken{0x78, 0x01, 0x00, 22, 0, 0xFF - 22, 0xFF};
    broken.insert(broken.end(), firstRow.begin(), firstRow.end());
    broken.push_back(0x07);
    EXPECT_EQ(pngtest::LoadOutcome(TPngBuilder().Ihdr(7, 5, 8, 2).Add("IDAT", broken).Iend().Done()),
              "EInvalidGraphic: Cannot load image. Compression error found in PNG file.");
    png::TPNGGraphic after;
    ASSERT_EQ(pngtest::LoadOutcome(after, outerFile), "ok");
    EXPECT_EQ(pixels(after), pixels(alone));
}

TEST(PngGraphic, RegisteredWithThePictureHolder)
{
    EXPECT_EQ(platform::TPicture::FindGraphicClass("png"), &png::TPNGGraphic::GraphicClass());
    EXPECT_EQ(platform::TPicture::FindGraphicClass("PNG"), &png::TPNGGraphic::GraphicClass());
    bool listed = false;
    for (const auto& format : platform::TPicture::FileFormats())
        listed = listed || (format.Extension == "png" && format.Description == "Portable network graphics" &&
                            format.Class == &png::TPNGGraphic::GraphicClass());
    EXPECT_TRUE(listed);

    const auto dir = std::filesystem::temp_directory_path() / ("png_graphic_test_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    auto write = [&](const char* name, const Bytes& bytes) {
        platform::TMemoryStream stream;
        stream.Write(bytes.data(), std::int64_t(bytes.size()));
        stream.SaveToFile(dir / name);
        return dir / name;
    };
    platform::TPicture picture;
    picture.LoadFromFile(write("gis.png", Rgb8(7, 5)));
    ASSERT_NE(dynamic_cast<png::TPNGGraphic*>(picture.Graphic()), nullptr);
    EXPECT_EQ(picture.Width(), 7);
    EXPECT_EQ(picture.Height(), 5);

    Bytes broken = Rgb8(3, 3);
    broken.back() ^= 1;  // IEND's CRC is never read; break the IDAT instead
    broken[broken.size() - 20] ^= 1;
    EXPECT_THROW(picture.LoadFromFile(write("bad.PNG", broken)), platform::EInvalidGraphic);
    EXPECT_EQ(picture.Width(), 7);
    std::filesystem::remove_all(dir);
}

}  // namespace
