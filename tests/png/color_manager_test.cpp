// The colour manager: settings and their refusals, converter selection, the
// run walk under a pixel mask, the indexed, gray and RGB-order converters,
// the gamma table and both palette builders.
#include <gtest/gtest.h>

#include <cstdint>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/graphics/Palette.h"
#include "png/ColorManager.h"

namespace {

using png::TColorManager;
using png::TConverter;
using png::TConvertFlags;
using png::TSampleLayout;
using platform::TPixelFormat;
using Bytes = std::vector<std::uint8_t>;

// The four settings that decide which converter is bound. Sample counts are not among them; the
// tests that depend on a count, those for pixel formats and gray palettes, set it themselves.
struct TDescription {
    TSampleLayout InLayout;
    std::uint8_t InBits;
    TSampleLayout OutLayout;
    std::uint8_t OutBits;
};

// Nothing is selected here. The setters only record the values, and the converter is chosen by the
// next ConvertPixels call, so flags and a colour key can still be set after this.
void Describe(TColorManager& cm, const TDescription& d)
{
    cm.SetInputLayout(d.InLayout);
    cm.SetInputSampleBits(d.InBits);
    cm.SetOutputLayout(d.OutLayout);
    cm.SetOutputSampleBits(d.OutBits);
}

// Converts one interleaved run into a target prefilled with `fill`.
Bytes Convert(TColorManager& cm, const Bytes& source, std::size_t targetBytes, std::uint32_t count,
              std::uint8_t mask = 0xFF, std::uint8_t fill = 0xEE)
{
    // The fill makes untouched bytes visible in the result. The target must have room for `count`
    // positions, masked-out ones included, since those advance it as well.
    Bytes target(targetBytes, fill);
    cm.ConvertPixels(source.data(), target.data(), count, mask);
    return target;
}

// The fallback text matches none of the expected messages, so a call that fails to raise shows up
// as a plain string mismatch. Exceptions of other types are not caught and fail the test.
std::string ConversionMessage(const std::function<void()>& action)
{
    try {
        action();
    } catch (const platform::EColorConversionError& e) {
        return e.Message();
    }
    return "(nothing raised)";
}

// Takes over the handle, so a caller must not use it again. The return value is built before
// `owner` goes out of scope, which means the entries are read while the palette still exists.
std::vector<platform::TPaletteEntry> Entries(platform::HPALETTE handle)
{
    platform::TPaletteHandle owner(handle);
    return platform::PaletteEntries(handle);
}

// The fourth member is 0 in every expected entry, also for the palette formats whose raw entries
// carry a filler byte.
platform::TPaletteEntry Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b, 0}; }

// ---- Settings ---------------------------------------------------------------

TEST(ColorManagerSettings, ConstructionValues)
{
    TColorManager cm;
    EXPECT_TRUE(cm.SettingsChanged());
    EXPECT_EQ(cm.InputSampleBits(), 8);
    EXPECT_EQ(cm.OutputSampleBits(), 8);
    EXPECT_EQ(cm.InputSampleCount(), 3);
    EXPECT_EQ(cm.OutputSampleCount(), 3);
    EXPECT_EQ(cm.InputLayout(), TSampleLayout::slRGB);
    EXPECT_EQ(cm.OutputLayout(), TSampleLayout::slBGR);
    EXPECT_EQ(cm.ActiveConverter(), TConverter::cvNone);
    EXPECT_EQ(cm.InputFlags(), TConvertFlags{});
    EXPECT_EQ(cm.OutputFlags(), TConvertFlags{});
    EXPECT_FLOAT_EQ(cm.MainGamma(), 1.0f);
    EXPECT_FLOAT_EQ(cm.DisplayGamma(), 2.2f);
    EXPECT_FLOAT_EQ(cm.YCbCrWeights()[0], 0.299f);
    EXPECT_TRUE(cm.CrToRed().empty());
    // The table is ready straight after construction, with no SetGammaPair call. For 1.0 and 2.2
    // the exponent is 1 / 2.2: 255 × (128/255)^0.4545 = 186.4, which rounds to 186.
    EXPECT_EQ(cm.GammaTable()[128], 186);
}

TEST(ColorManagerSettings, RefusedValuesRaiseAndKeepTheOldValue)
{
    // Setter and getter are member pointers wrapped in std::function, so the manager is passed as
    // the first argument and one loop can cover all four settings.
    struct TCase {
        const char* Name;
        std::function<void(TColorManager&, std::uint8_t)> Set;
        std::function<std::uint8_t(const TColorManager&)> Get;
        std::vector<std::uint8_t> Refused;
        std::string_view Message;
    };
    const TCase cases[] = {
        {"InputSampleBits", &TColorManager::SetInputSampleBits, &TColorManager::InputSampleBits, {0, 3, 5, 7, 32, 255},
         png::SInvalidSampleBits},
        {"OutputSampleBits", &TColorManager::SetOutputSampleBits, &TColorManager::OutputSampleBits, {0, 3, 12, 32},
         png::SInvalidSampleBits},
        {"InputSampleCount", &TColorManager::SetInputSampleCount, &TColorManager::InputSampleCount, {0, 5, 255},
         png::SInvalidSampleCount},
        {"OutputSampleCount", &TColorManager::SetOutputSampleCount, &TColorManager::OutputSampleCount, {0, 5},
         png::SInvalidSampleCount},
    };
    for (const auto& c : cases) {
        for (std::uint8_t value : c.Refused) {
            TColorManager cm;
            // A run of 0 pixels still selects a converter. The two temporary buffers live until
            // the end of the statement, long enough for the call.
            cm.ConvertPixels(Bytes(3).data(), Bytes(3).data(), 0, 0xFF);  // clears SettingsChanged
            const std::uint8_t before = c.Get(cm);
            EXPECT_EQ(ConversionMessage([&] { c.Set(cm, value); }), c.Message) << c.Name << " " << int(value);
            EXPECT_EQ(c.Get(cm), before) << c.Name << " " << int(value);
            // A refused value must not request a new selection either; the check has to come
            // before the setting and before the changed mark are written.
            EXPECT_FALSE(cm.SettingsChanged()) << c.Name << " " << int(value);
        }
    }
}

TEST(ColorManagerSettings, OnlyAChangedValueCausesANewSelection)
{
    TColorManager cm;
    Bytes pixel{1, 2, 3}, target(3);
    // Selection happens inside this call and clears the mark, so from here on only a setter can
    // raise it again.
    cm.ConvertPixels(pixel.data(), target.data(), 1, 0xFF);
    ASSERT_FALSE(cm.SettingsChanged());

    cm.SetInputSampleBits(8);
    cm.SetOutputSampleBits(8);
    cm.SetInputSampleCount(3);
    cm.SetOutputSampleCount(3);
    cm.SetInputLayout(TSampleLayout::slRGB);
    cm.SetOutputLayout(TSampleLayout::slBGR);
    // Flags are different from the other settings: a new value is stored without asking for a
    // selection, so these two calls leave the mark alone even though both flags change.
    cm.SetInputFlags(png::cfByteSwap);
    cm.SetOutputFlags(png::cfApplyGamma);
    EXPECT_FALSE(cm.SettingsChanged());

    // Layouts take any value, named or not.
    cm.SetOutputLayout(TSampleLayout(200));
    EXPECT_TRUE(cm.SettingsChanged());
    EXPECT_EQ(cm.OutputLayout(), TSampleLayout(200));
}

TEST(ColorManagerSettings, PixelFormatForEachSide)
{
    struct TCase {
        std::uint8_t Samples, Bits;
        TPixelFormat Expected;
    };
    // Depths without a format of their own move to a neighbour: one sample of 2 bits gives pf4bit,
    // and 16-bit samples give the same format as 8-bit ones. Three samples below 8 bits give
    // pf15bit, while four samples of 4 bits and two samples of any depth listed give pfCustom.
    const TCase cases[] = {
        {1, 1, TPixelFormat::pf1bit},   {1, 2, TPixelFormat::pf4bit},   {1, 4, TPixelFormat::pf4bit},
        {1, 8, TPixelFormat::pf8bit},   {1, 16, TPixelFormat::pf8bit},  {3, 1, TPixelFormat::pf15bit},
        {3, 4, TPixelFormat::pf15bit},  {3, 8, TPixelFormat::pf24bit},  {3, 16, TPixelFormat::pf24bit},
        {4, 8, TPixelFormat::pf32bit},  {4, 16, TPixelFormat::pf32bit}, {4, 4, TPixelFormat::pfCustom},
        {2, 8, TPixelFormat::pfCustom}, {2, 1, TPixelFormat::pfCustom},
    };
    for (const auto& c : cases) {
        TColorManager cm;
        // The output is changed first and the input left at its defaults, which shows that the two
        // sides are kept apart. Only after that does the input receive the same values.
        cm.SetOutputSampleCount(c.Samples);
        cm.SetOutputSampleBits(c.Bits);
        EXPECT_EQ(cm.PixelFormatFor(1), c.Expected) << int(c.Samples) << " x " << int(c.Bits);
        EXPECT_EQ(cm.PixelFormatFor(-7), c.Expected) << "any side but 0 is the output";
        EXPECT_EQ(cm.PixelFormatFor(0), TPixelFormat::pf24bit) << "the input keeps 3 x 8";
        cm.SetInputSampleCount(c.Samples);
        cm.SetInputSampleBits(c.Bits);
        EXPECT_EQ(cm.PixelFormatFor(0), c.Expected);
    }
}

// ---- Selection --------------------------------------------------------------

TEST(ColorManagerSelection, ConverterByLayoutsAndDepths)
{
    using L = TSampleLayout;
    struct TCase {
        TDescription D;
        TConverter Expected;
    };
    // Depth matters mainly between indexed and gray layouts, where 16 bits on either side leads to
    // another converter. For colour output the layouts decide: the same component order on both
    // sides keeps the order, a different one swaps it, and alpha on either side makes no
    // difference to the choice.
    const TCase cases[] = {
        {{L::slIndexed, 16, L::slIndexed, 16}, TConverter::cvIndexed16},
        {{L::slIndexed, 16, L::slIndexed, 4}, TConverter::cvIndexed16ToPacked},
        {{L::slIndexed, 2, L::slIndexed, 16}, TConverter::cvPackedToIndexed16},
        {{L::slIndexed, 2, L::slIndexed, 4}, TConverter::cvPacked},
        {{L::slIndexed, 8, L::slGray, 8}, TConverter::cvPacked},
        {{L::slGray, 1, L::slGray, 8}, TConverter::cvPacked},
        {{L::slGray, 16, L::slGray, 8}, TConverter::cvGray},
        {{L::slGray, 8, L::slIndexed, 16}, TConverter::cvGray},
        {{L::slGray, 16, L::slGray, 4}, TConverter::cvNone},
        {{L::slGrayAlpha, 8, L::slIndexed, 8}, TConverter::cvGray},
        {{L::slGrayAlpha, 16, L::slGray, 16}, TConverter::cvGray},
        {{L::slGrayAlpha, 4, L::slGray, 8}, TConverter::cvNone},
        {{L::slIndexed, 4, L::slBGRAlpha, 8}, TConverter::cvIndexedToColor},
        {{L::slIndexed, 8, L::slRGB, 8}, TConverter::cvIndexedToColor},
        {{L::slGray, 2, L::slBGRAlpha, 8}, TConverter::cvGrayToColor},
        {{L::slGrayAlpha, 16, L::slRGB, 8}, TConverter::cvGrayToColor},
        {{L::slRGB, 8, L::slRGBAlpha, 8}, TConverter::cvRGBKeepOrder},
        {{L::slRGBAlpha, 16, L::slBGRAlpha, 8}, TConverter::cvRGBSwapOrder},
        {{L::slBGR, 8, L::slRGB, 16}, TConverter::cvRGBSwapOrder},
        {{L::slBGRAlpha, 8, L::slBGR, 8}, TConverter::cvRGBKeepOrder},
        {{L::slRGB, 4, L::slBGR, 8}, TConverter::cvRGBSwapOrder},  // bound, but writes nothing
        {{L::slCMYK, 8, L::slRGB, 8}, TConverter::cvCMYKToRGB},
        {{L::slCMYK, 8, L::slBGRAlpha, 8}, TConverter::cvCMYKToBGR},
        {{L::slCIELab, 8, L::slRGBAlpha, 8}, TConverter::cvLabToRGB},
        {{L::slCIELab, 16, L::slBGR, 8}, TConverter::cvLabToBGR},
        {{L::slYCbCr, 8, L::slRGB, 8}, TConverter::cvYCCToRGB},
        {{L::slPhotoYCC, 8, L::slBGR, 16}, TConverter::cvYCCToBGR},
        {{L::slRGB, 8, L::slCMYK, 8}, TConverter::cvNone},
        {{L::slRGB, 8, L::slGrayAlpha, 8}, TConverter::cvNone},
        {{L::slUnknown, 8, L::slBGR, 8}, TConverter::cvNone},
        {{L(8), 8, L::slBGR, 8}, TConverter::cvNone},
        {{L::slYCbCr, 8, L::slCIELab, 8}, TConverter::cvNone},
    };
    for (const auto& c : cases) {
        TColorManager cm;
        Describe(cm, c.D);
        // 16 bytes hold one pixel of the widest target in the table, and the zeroed source of the
        // same size covers one pixel of the widest input.
        Bytes target(16, 0xEE);
        try {
            cm.ConvertPixels(Bytes(16).data(), target.data(), 1, 0xFF);
        } catch (const platform::EColorConversionError&) {
            // An error is acceptable only for a row that expects no converter; a row with a real
            // converter that raises fails here.
            EXPECT_EQ(c.Expected, TConverter::cvNone);
        }
        EXPECT_EQ(cm.ActiveConverter(), c.Expected)
            << int(c.D.InLayout) << "/" << int(c.D.InBits) << " -> " << int(c.D.OutLayout) << "/" << int(c.D.OutBits);
        // The cvNone rows of this table are of the kind where selection finishes without a result,
        // so the mark is cleared for them too. The indexed mismatch, which leaves it set, has its
        // own test.
        EXPECT_FALSE(cm.SettingsChanged());
    }
}

TEST(ColorManagerSelection, AlphaFlagsAreRewrittenFromTheLayouts)
{
    // Selection adds or removes cfHasAlpha to match the layouts and leaves the other flags as they
    // were. Here the RGBA input gains the flag, and the BGR output loses the one assigned by hand.
    TColorManager cm;
    Describe(cm, {TSampleLayout::slRGBAlpha, 8, TSampleLayout::slBGR, 8});
    cm.SetInputFlags(png::cfByteSwap);
    cm.SetOutputFlags(png::cfHasAlpha | png::cfApplyGamma);
    Bytes target(3);
    cm.ConvertPixels(Bytes(4).data(), target.data(), 1, 0xFF);
    EXPECT_EQ(cm.InputFlags(), png::cfByteSwap | png::cfHasAlpha);
    EXPECT_EQ(cm.OutputFlags(), png::cfApplyGamma);
}

// This refusal is raised in the middle of the selection, before the changed mark is cleared. The
// next call therefore selects again and fails in the same way, which is why the conversion is
// tried twice.
TEST(ColorManagerSelection, IndexedMismatchPersistsUntilASetterRuns)
{
    using L = TSampleLayout;
    // Indexed-class input expands into RGB- and BGR-order output only.
    const TDescription mismatches[] = {
        {L::slRGB, 8, L::slGray, 8},
        {L::slBGRAlpha, 8, L::slIndexed, 8},
        {L::slGray, 8, L::slCMYK, 8},
        {L::slGrayAlpha, 8, L::slGrayAlpha, 8},  // gray with alpha is not an indexed output
        {L::slUnknown, 8, L::slIndexed, 8},
    };
    for (const auto& d : mismatches) {
        TColorManager cm;
        Describe(cm, d);
        Bytes target(8, 0xEE);
        for (int call = 0; call < 2; ++call) {
            EXPECT_EQ(ConversionMessage([&] { cm.ConvertPixels(Bytes(8).data(), target.data(), 2, 0xFF); }),
                      png::SIndexedMismatch);
            EXPECT_TRUE(cm.SettingsChanged());
            EXPECT_EQ(cm.ActiveConverter(), TConverter::cvNone);
        }
        // The refusal comes before the first write, so the target still holds nothing but the
        // fill.
        EXPECT_EQ(target, Bytes(8, 0xEE));
    }
}

// Unlike the indexed mismatch, this selection runs to its end and clears the mark, with cvNone as
// its result. Later calls do not select again; they raise because no converter is bound.
TEST(ColorManagerSelection, NoConverterPersistsUntilASettingChanges)
{
    using L = TSampleLayout;
    const TDescription unconvertible[] = {{L::slRGB, 8, L::slCMYK, 8}, {L::slUnknown, 8, L::slBGR, 8}};
    for (const auto& d : unconvertible) {
        TColorManager cm;
        Describe(cm, d);
        Bytes target(8, 0xEE);
        for (int call = 0; call < 3; ++call) {
            EXPECT_EQ(ConversionMessage([&] { cm.ConvertPixels(Bytes(8).data(), target.data(), 2, 0xFF); }),
                      png::SNoConverter);
            EXPECT_FALSE(cm.SettingsChanged());
        }
        // Count 0 and mask 0 refuse as well: the refusal does not depend on the run.
        EXPECT_EQ(ConversionMessage([&] { cm.ConvertPixels(Bytes(8).data(), target.data(), 0, 0); }),
                  png::SNoConverter);
        EXPECT_EQ(target, Bytes(8, 0xEE));

        // Setters accept combinations that cannot be converted and leave the judgement to
        // ConvertPixels, so the order of these two is free. Both rows end as BGR to RGB, and the
        // target's fourth byte keeps the fill because the output pixel has three bytes.
        cm.SetOutputLayout(TSampleLayout::slRGB);
        cm.SetInputLayout(TSampleLayout::slBGR);
        cm.ConvertPixels(Bytes{1, 2, 3}.data(), target.data(), 1, 0xFF);
        EXPECT_EQ(Bytes(target.begin(), target.begin() + 4), (Bytes{3, 2, 1, 0xEE}));
    }
}

// ---- The run walk -----------------------------------------------------------

// Every family walks the run the same way: a masked-out position keeps its
// contents, advances the target by one whole pixel and reads nothing. Each
// case converts 3 pixels densely, then scatters them with mask 136 over 10
// positions and expects them at positions 0, 4 and 8.
TEST(ColorManagerRunWalk, Mask136ScattersThreePixelsInEveryFamily)
{
    using L = TSampleLayout;
    // TargetPixelBytes is the width of one output pixel. It sizes the targets and maps a position
    // to its bytes, so it has to agree with the output layout and depth in D.
    struct TCase {
        const char* Name;
        TDescription D;
        std::size_t TargetPixelBytes;
        Bytes Source;  // 3 pixels
    };
    // Packed sources hold their pixels from the top bits down: 0x1B is 0, 1, 2, 3 at 2 bits, of
    // which three are used, and 0x12, 0x30 gives the nibbles 1, 2, 3. No colour table is built for
    // the indexed row, so its pixels come out black and opaque, which still differs from the fill.
    const TCase cases[] = {
        {"packed 8 to 8", {L::slGray, 8, L::slGray, 8}, 1, {10, 20, 30}},
        {"indexed 16", {L::slIndexed, 16, L::slIndexed, 16}, 2, {1, 2, 3, 4, 5, 6}},
        {"indexed 16 to 8", {L::slIndexed, 16, L::slIndexed, 8}, 1, {0, 10, 0, 20, 0, 30}},
        {"indexed 8 to 16", {L::slIndexed, 8, L::slIndexed, 16}, 2, {10, 20, 30}},
        {"gray alpha 8", {L::slGrayAlpha, 8, L::slIndexed, 8}, 1, {10, 1, 20, 2, 30, 3}},
        {"gray 16 to 8", {L::slGray, 16, L::slGray, 8}, 1, {0, 10, 0, 20, 0, 30}},
        {"RGB to BGRA", {L::slRGB, 8, L::slBGRAlpha, 8}, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"indexed 2 to BGRA", {L::slIndexed, 2, L::slBGRAlpha, 8}, 4, {0x1B}},
        {"gray 4 to RGB", {L::slGray, 4, L::slRGB, 8}, 3, {0x12, 0x30}},
        {"gray alpha 16 to BGRA", {L::slGrayAlpha, 16, L::slBGRAlpha, 8}, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"RGBA 16 to RGBA 16", {L::slRGBAlpha, 16, L::slRGBAlpha, 16}, 8, Bytes(24, 7)},
        {"BGR 8 to RGB 16", {L::slBGR, 8, L::slRGB, 16}, 6, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"CMYK to BGR", {L::slCMYK, 8, L::slBGR, 8}, 3, {0, 0, 0, 0, 255, 0, 0, 0, 128, 0, 0, 0}},
        {"Lab to RGB 16", {L::slCIELab, 8, L::slRGB, 16}, 6, {50, 0, 0, 100, 10, 10, 20, 250, 5}},
        {"YCbCr to BGRA", {L::slYCbCr, 8, L::slBGRAlpha, 8}, 4, {128, 128, 128, 200, 100, 150, 30, 40, 50}},
    };
    for (const auto& c : cases) {
        TColorManager cm;
        Describe(cm, c.D);
        // The dense run serves as the expectation for the scattered one, so the test checks the
        // walk and does not depend on the colour values of a family.
        const Bytes dense = Convert(cm, c.Source, 3 * c.TargetPixelBytes, 3);
        // 136 is binary 10001000. Its bits select positions 0 and 4, and after eight positions the
        // mask repeats and selects 8, which makes exactly three reads.
        const Bytes scattered = Convert(cm, c.Source, 10 * c.TargetPixelBytes, 10, 136);
        for (std::size_t i = 0; i < 10; ++i) {
            for (std::size_t b = 0; b < c.TargetPixelBytes; ++b) {
                // Position 8, for example, must hold dense pixel 8 / 4 = 2, and position 5 must
                // hold the fill.
                const std::uint8_t expected = i % 4 == 0 ? dense[(i / 4) * c.TargetPixelBytes + b] : 0xEE;
                EXPECT_EQ(scattered[i * c.TargetPixelBytes + b], expected) << c.Name << " position " << i;
            }
        }
        EXPECT_EQ(Convert(cm, c.Source, 3 * c.TargetPixelBytes, 3, 0), Bytes(3 * c.TargetPixelBytes, 0xEE)) << c.Name;
        EXPECT_EQ(Convert(cm, c.Source, 3 * c.TargetPixelBytes, 0), Bytes(3 * c.TargetPixelBytes, 0xEE)) << c.Name;
    }
}

TEST(ColorManagerRunWalk, MaskNothingReadsNothing)
{
    TColorManager cm;
    Describe(cm, {TSampleLayout::slRGB, 8, TSampleLayout::slBGR, 8});
    Bytes target(12, 0xEE);
    // A null source is allowed as long as no position is selected. The four masked-out positions
    // step over 4 × 3 = 12 target bytes, the whole buffer, without writing.
    cm.ConvertPixels(static_cast<const std::uint8_t*>(nullptr), target.data(), 4, 0);
    cm.ConvertPixels(static_cast<const std::uint8_t*>(nullptr), target.data(), 0, 0xFF);
    EXPECT_EQ(target, Bytes(12, 0xEE));
}

// The mask bit starts at 128 and moves down by one for each position, so bit 1 is reached at
// position 7. Had the first call left its place in the mask behind, a second run of another length
// would begin in the middle.
TEST(ColorManagerRunWalk, MaskBitRestartsAt128EveryCall)
{
    // Mask 1 selects position 7 and then 15: the second call starts over.
    TColorManager cm;
    Describe(cm, {TSampleLayout::slGray, 8, TSampleLayout::slGray, 8});
    for (int call = 0; call < 2; ++call) {
        const Bytes target = Convert(cm, {42, 43}, 16, 16, 0x01, 0);
        Bytes expected(16, 0);
        expected[7] = 42;
        expected[15] = 43;
        EXPECT_EQ(target, expected);
    }
}

// ---- Packed, indexed and gray converters ----------------------------------

TEST(ColorManagerPacked, RescalesBetweenDepths)
{
    using L = TSampleLayout;
    // Fill is chosen for each row so that bits the converter must preserve can be told from bits
    // it writes.
    struct TCase {
        const char* Name;
        TDescription D;
        Bytes Source;
        std::uint32_t Count;
        std::uint8_t Mask;
        std::uint8_t Fill;
        Bytes Expected;
    };
    // Depths are scaled by the ratio of their largest values and rounded down. From 8 to 4 bits,
    // 16 gives 16 × 15 / 255 = 0.94 and so 0, while 17 gives exactly 1. To 1 bit only the largest
    // input becomes 1: 254 at 8 bits and 2 at 2 bits both become 0.
    const TCase cases[] = {
        // 0, 1, 3 at 2 bits become 0, 5, 15; the fourth nibble keeps the fill.
        {"2 to 4 bits", {L::slIndexed, 2, L::slIndexed, 4}, {0x1C}, 3, 0xFF, 0xAB, {0x05, 0xFB}},
        {"4 to 8 bits", {L::slGray, 4, L::slGray, 8}, {0x0F, 0x71}, 4, 0xFF, 0, {0, 255, 119, 17}},
        {"8 to 4 bits", {L::slGray, 8, L::slGray, 4}, {255, 16, 17, 34}, 4, 0xFF, 0, {0xF0, 0x12}},
        {"1 to 8 bits", {L::slGray, 1, L::slGray, 8}, {0xA0}, 3, 0xFF, 7, {255, 0, 255}},
        {"8 to 1 bit", {L::slGray, 8, L::slGray, 1}, {255, 254, 255, 0}, 4, 0xFF, 0x0F, {0xAF}},
        {"2 to 1 bit", {L::slGray, 2, L::slGray, 1}, {0xE4}, 4, 0xFF, 0, {0x80}},
        // Mask 170 selects even positions: each write keeps the other nibble.
        {"mask 170 into 4 bits", {L::slIndexed, 8, L::slIndexed, 4}, {255, 0, 34}, 6, 170, 0x99, {0xF9, 0x09, 0x29}},
        {"mask 85 into 1 bit", {L::slGray, 8, L::slGray, 1}, {255, 255, 255, 255}, 8, 85, 0, {0x55}},
        // Equal depths under a full mask copy whole bytes, tail bits included.
        {"block copy 1 bit", {L::slGray, 1, L::slGray, 1}, {0xB7, 0xFF}, 3, 0xFF, 0, {0xB7, 0x00}},
        {"block copy 4 bits", {L::slIndexed, 4, L::slIndexed, 4}, {0x12, 0x34, 0x56}, 5, 0xFF, 0, {0x12, 0x34, 0x56}},
        {"equal depths, mask 240", {L::slIndexed, 4, L::slIndexed, 4}, {0x12, 0x34}, 8, 240, 0, {0x12, 0x34, 0, 0}},
    };
    for (const auto& c : cases) {
        TColorManager cm;
        Describe(cm, c.D);
        // The expected size is also the target size, so a row can list trailing bytes that must
        // stay at the fill, such as the second byte of the 1-bit block copy.
        EXPECT_EQ(Convert(cm, c.Source, c.Expected.size(), c.Count, c.Mask, c.Fill), c.Expected) << c.Name;
        EXPECT_EQ(cm.ActiveConverter(), TConverter::cvPacked) << c.Name;
    }
}

TEST(ColorManagerPacked, SixteenBitIndices)
{
    using L = TSampleLayout;
    struct TCase {
        const char* Name;
        TDescription D;
        bool Swap;
        Bytes Source;
        std::uint32_t Count;
        std::uint8_t Mask;
        std::uint8_t Fill;
        Bytes Expected;
    };
    // Without the swap the expected values assume a little-endian host: 0xFE, 0xFF reads as
    // 0xFFFE, which is below 65535 and becomes 0 at 1 bit. With the swap 0x01, 0x00 is 256, and
    // 256 / 257 rounds down to 0. Widened 8-bit and 4-bit values repeat their pattern, 1 becoming
    // 0x0101, so both bytes are equal and the swap flag cannot change them.
    const TCase cases[] = {
        {"16 to 16 copied", {L::slIndexed, 16, L::slIndexed, 16}, false, {1, 2, 3, 4}, 2, 0xFF, 0, {1, 2, 3, 4}},
        {"16 to 16 swapped", {L::slIndexed, 16, L::slIndexed, 16}, true, {1, 2, 3, 4}, 2, 0xFF, 0, {2, 1, 4, 3}},
        {"16 to 16 masked", {L::slIndexed, 16, L::slIndexed, 16}, false, {1, 2}, 2, 0x40, 9, {9, 9, 1, 2}},
        // 65535 → 15, 0x4444 → 4, 0x8888 → 8 at 4 bits; the third pixel lands
        // in the top half of the second byte.
        {"16 to 4 bits", {L::slIndexed, 16, L::slIndexed, 4}, false, {0xFF, 0xFF, 0x44, 0x44, 0x88, 0x88}, 3, 0xFF,
         0x0C, {0xF4, 0x8C}},
        {"16 to 8 bits swapped", {L::slIndexed, 16, L::slIndexed, 8}, true, {0x01, 0x00, 0xFF, 0xFE}, 2, 0xFF, 0,
         {0, 254}},
        {"16 to 1 bit", {L::slIndexed, 16, L::slIndexed, 1}, false, {0xFE, 0xFF, 0xFF, 0xFF}, 2, 0xFF, 0, {0x40}},
        // 2-bit 3 → 65535, 1 → 21845 (0x5555), 2 → 43690 (0xAAAA).
        {"2 bits to 16", {L::slIndexed, 2, L::slIndexed, 16}, false, {0xD8}, 3, 0xFF, 0,
         {0xFF, 0xFF, 0x55, 0x55, 0xAA, 0xAA}},
        {"8 bits to 16 swapped", {L::slIndexed, 8, L::slIndexed, 16}, true, {1, 255}, 2, 0xFF, 0,
         {0x01, 0x01, 0xFF, 0xFF}},
        {"4 bits to 16 swapped", {L::slIndexed, 4, L::slIndexed, 16}, true, {0x10}, 2, 0xFF, 0,
         {0x11, 0x11, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        TColorManager cm;
        Describe(cm, c.D);
        // The flag is set before the first conversion, and the selection made there does not
        // remove it, as only the alpha flag is rewritten.
        cm.SetInputFlags(c.Swap ? png::cfByteSwap : TConvertFlags{});
        EXPECT_EQ(Convert(cm, c.Source, c.Expected.size(), c.Count, c.Mask, c.Fill), c.Expected) << c.Name;
    }
}

TEST(ColorManagerGray, OneGraySamplePerTargetPixel)
{
    using L = TSampleLayout;
    struct TCase {
        const char* Name;
        TDescription D;
        bool Swap;
        Bytes Source;
        std::uint32_t Count;
        Bytes Expected;
    };
    // Going from 16 to 8 bits divides by 257 and rounds down; it does not take the high byte.
    // 0xFF00 is 65280, and 65280 / 257 = 254.01 gives 254, where the high byte would be 255. Going
    // up repeats the byte, so 2 becomes 0x0202. The alpha sample of a gray alpha pixel is stepped
    // over and leaves no trace in the output.
    const TCase cases[] = {
        {"gray alpha 8 into indexed 8", {L::slGrayAlpha, 8, L::slIndexed, 8}, false, {10, 255, 20, 0, 30, 7}, 3,
         {10, 20, 30}},
        {"gray alpha 8 to 16", {L::slGrayAlpha, 8, L::slGray, 16}, true, {1, 9, 255, 9}, 2, {1, 1, 255, 255}},
        {"gray alpha 16 to 8 swapped", {L::slGrayAlpha, 16, L::slGray, 8}, true, {0xFF, 0xFF, 0, 0, 0x01, 0x01, 1, 1},
         2, {255, 1}},
        {"gray 16 to 8", {L::slGray, 16, L::slGray, 8}, false, {0xFF, 0x00, 0x00, 0xFF}, 2, {0, 254}},
        {"gray 16 to 8 swapped", {L::slGray, 16, L::slGray, 8}, true, {0xFF, 0x00, 0x00, 0xFF}, 2, {254, 0}},
        {"gray 16 to 16 swapped", {L::slGray, 16, L::slIndexed, 16}, true, {1, 2, 3, 4}, 2, {2, 1, 4, 3}},
        {"gray alpha 16 to 16", {L::slGrayAlpha, 16, L::slGray, 16}, false, {1, 2, 9, 9, 3, 4, 9, 9}, 2,
         {1, 2, 3, 4}},
        {"gray 8 to 16 never swapped", {L::slGray, 8, L::slGray, 16}, true, {2}, 1, {2, 2}},
    };
    for (const auto& c : cases) {
        TColorManager cm;
        Describe(cm, c.D);
        cm.SetInputFlags(c.Swap ? png::cfByteSwap : TConvertFlags{});
        EXPECT_EQ(Convert(cm, c.Source, c.Expected.size(), c.Count), c.Expected) << c.Name;
        // Plain 8-bit gray to 8-bit gray does not belong here, since that pair is handled by the
        // packed converter. This one takes over when alpha has to be dropped or a depth of 16 bits
        // is involved.
        EXPECT_EQ(cm.ActiveConverter(), TConverter::cvGray) << c.Name;
    }
}

TEST(ColorManagerExpansion, GraysAndIndicesIntoColours)
{
    using L = TSampleLayout;
    // With gammas 1.0 and 2.2: 0 → 0, 1 → 21, 128 → 186, 255 → 255;
    // 85 → 155 and 170 → 212 for the 2-bit grays.
    struct TCase {
        const char* Name;
        TDescription D;
        TConvertFlags In, Out;
        // Components are given in the order and at the depth of the source pixel. A gray source
        // uses the first one and the other two stay 0.
        std::optional<std::array<std::uint16_t, 3>> Key;
        Bytes Source;
        std::uint32_t Count;
        Bytes Expected;  // prefilled 0xEE
    };
    const auto swap = png::cfByteSwap;
    const auto gamma = png::cfApplyGamma;
    using K = std::array<std::uint16_t, 3>;
    // The key is compared with the raw sample, before scaling and gamma, and decides only the
    // alpha: a match gives 0 and anything else 255, while the colour is written either way. Nibble
    // 3 with key 3 becomes 3 × 17 = 51 with alpha 0. 0x1234 and 0x12FF both reduce to 18, yet only
    // the first is transparent. Input with its own alpha passes that on and ignores the key.
    const TCase cases[] = {
        {"gray 1 to BGR", {L::slGray, 1, L::slBGR, 8}, {}, {}, {}, {0x80}, 2, {255, 255, 255, 0, 0, 0}},
        {"gray 2 to BGRA without a key keeps the fourth byte", {L::slGray, 2, L::slBGRAlpha, 8}, {}, {}, {}, {0x1B},
         2, {0, 0, 0, 0xEE, 85, 85, 85, 0xEE}},
        {"gray 2 with gamma", {L::slGray, 2, L::slRGB, 8}, {}, gamma, {}, {0x60}, 2, {155, 155, 155, 212, 212, 212}},
        {"gray 4 keyed at 4 bits", {L::slGray, 4, L::slBGRAlpha, 8}, {}, {}, K{3, 0, 0}, {0x34}, 2,
         {51, 51, 51, 0, 68, 68, 68, 255}},
        {"gray 8 with gamma and key", {L::slGray, 8, L::slBGRAlpha, 8}, {}, gamma, K{128, 0, 0}, {128, 1}, 2,
         {186, 186, 186, 0, 21, 21, 21, 255}},
        // 0x1234 is keyed; 0x1235 and 0x12FF, the same byte at 8 bits, are not.
        {"gray 16 keyed at 16 bits", {L::slGray, 16, L::slBGRAlpha, 8}, swap, {}, K{0x1234, 0, 0},
         {0x12, 0x34, 0x12, 0x35, 0x12, 0xFF}, 3, {18, 18, 18, 0, 18, 18, 18, 255, 18, 18, 18, 255}},
        {"gray alpha 8 keeps alpha, ignores a key", {L::slGrayAlpha, 8, L::slBGRAlpha, 8}, {}, gamma, K{1, 0, 0},
         {1, 0, 128, 200}, 2, {21, 21, 21, 0, 186, 186, 186, 200}},
        {"gray alpha 16 swapped", {L::slGrayAlpha, 16, L::slRGBAlpha, 8}, swap, {}, {},
         {0xFF, 0xFF, 0x80, 0x00, 0x01, 0x01, 0xFF, 0xFE}, 2, {255, 255, 255, 127, 1, 1, 1, 254}},
        {"gray 8 into 16-bit output writes nothing", {L::slGray, 8, L::slRGB, 16}, {}, {}, {}, {7}, 1, Bytes(6, 0xEE)},
        // 16-bit RGB key, compared before the reduction to 8 bits.
        {"RGB 16 keyed", {L::slRGB, 16, L::slBGRAlpha, 8}, swap, gamma, K{0x0101, 0x8000, 0xFFFF},
         {0x01, 0x01, 0x80, 0x00, 0xFF, 0xFF, 0x01, 0x01, 0x80, 0x01, 0xFF, 0xFF}, 2,
         {255, 186, 21, 0, 255, 186, 21, 255}},
        {"BGR 8 keyed in its own order into RGBA 16", {L::slBGR, 8, L::slRGBAlpha, 16}, {}, {}, K{3, 2, 1},
         {3, 2, 1, 1, 2, 3}, 2, {1, 1, 2, 2, 3, 3, 0, 0, 3, 3, 2, 2, 1, 1, 0xFF, 0xFF}},
        {"RGBA ignores a key", {L::slRGBAlpha, 8, L::slBGRAlpha, 8}, {}, {}, K{1, 2, 3}, {1, 2, 3, 9}, 1,
         {3, 2, 1, 9}},
    };
    for (const auto& c : cases) {
        TColorManager cm;
        Describe(cm, c.D);
        cm.SetInputFlags(c.In);
        cm.SetOutputFlags(c.Out);
        // Each row has its own manager, so a key set here cannot leak into the rows without one.
        if (c.Key) cm.SetColorKey(*c.Key);
        EXPECT_EQ(Convert(cm, c.Source, c.Expected.size(), c.Count), c.Expected) << c.Name;
    }

    // Indices through the colour table: entries past Count black, past the
    // alphas opaque; no depth remap; gamma as in the palettes.
    TColorManager cm;
    Describe(cm, {L::slIndexed, 2, L::slBGRAlpha, 8});
    // Before a table is built, every index reads as opaque black. Unlike gray input without a key,
    // indexed input does write the fourth byte.
    EXPECT_EQ(Convert(cm, {0x1B}, 16, 4), (Bytes{0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}));
    const Bytes raw{1, 128, 255, 10, 20, 30};
    // Two entries are built and one alpha is given. Index 0 takes alpha 0, index 1 has a colour
    // but no alpha and becomes opaque, and indices 2 and 3 lie past the count and stay black.
    cm.BuildColorTable(raw.data(), png::plRGB8, 2, false, Bytes{0});
    EXPECT_EQ(Convert(cm, {0x1B}, 16, 4), (Bytes{255, 128, 1, 0, 30, 20, 10, 255, 0, 0, 0, 255, 0, 0, 0, 255}));
    cm.SetOutputLayout(L::slRGB);
    // The table survives changes of layout and depth. Index 1 addresses entry 1 at 8 bits just as
    // it did at 2 bits, because indices are never stretched to the new range.
    cm.SetInputSampleBits(8);
    EXPECT_EQ(Convert(cm, {1, 0}, 6, 2), (Bytes{10, 20, 30, 1, 128, 255}));
    // The flag is set before the table is built again, and the entries below show the correction:
    // 128 becomes 186 and 1 becomes 21.
    cm.SetOutputFlags(gamma);
    Bytes many(3 * 300, 128);
    many[3 * 255] = 1;
    // The count of 300 exceeds what an 8-bit index can reach. Entry 255, the last reachable one,
    // must still be correct, so its red is given a value of its own.
    cm.BuildColorTable(many.data(), png::plRGB8, 300, false, {});
    EXPECT_EQ(Convert(cm, {255, 0}, 6, 2), (Bytes{21, 186, 186, 186, 186, 186}));
}

// ---- RGB-order converters -------------------------------------------------

TEST(ColorManagerRGB, StepsByDepthFlagsAndOrder)
{
    using L = TSampleLayout;
    // With gammas 1.0 and 2.2: 0 → 0, 1 → 21, 128 → 186, 255 → 255.
    struct TCase {
        const char* Name;
        TDescription D;
        TConvertFlags In, Out;
        Bytes Source;
        Bytes Expected;  // one pixel, prefilled 0xEE
    };
    const auto swap = png::cfByteSwap;
    const auto gamma = png::cfApplyGamma;
    // Gamma works on 8-bit colour values, after a 16-bit sample was reduced or before an 8-bit one
    // is widened: 1 becomes 21 and is then stored as the bytes 21, 21. From 16 to 16 bits there is
    // no 8-bit stage, and the samples are only swapped. Alpha is scaled like a colour but never
    // corrected, so 0x12 widens to 0x1212. Without input alpha the target's alpha bytes are
    // stepped over.
    const TCase cases[] = {
        {"RGB to BGR", {L::slRGB, 8, L::slBGR, 8}, {}, {}, {1, 2, 3}, {3, 2, 1}},
        {"RGB to RGB", {L::slRGB, 8, L::slRGB, 8}, {}, {}, {1, 2, 3}, {1, 2, 3}},
        {"BGR to RGB gamma", {L::slBGR, 8, L::slRGB, 8}, {}, gamma, {1, 128, 255}, {255, 186, 21}},
        {"RGB to BGRA keeps the fourth byte", {L::slRGB, 8, L::slBGRAlpha, 8}, {}, {}, {1, 2, 3}, {3, 2, 1, 0xEE}},
        {"RGBA to BGR skips alpha", {L::slRGBAlpha, 8, L::slBGR, 8}, {}, {}, {1, 2, 3, 4}, {3, 2, 1}},
        {"RGBA to RGBA gamma spares alpha", {L::slRGBAlpha, 8, L::slRGBAlpha, 8}, {}, gamma, {1, 128, 0, 1},
         {21, 186, 0, 1}},
        // Colours swapped, scaled (65535 → 255, 257 → 1, 256 → 0) and
        // gamma-corrected; alpha (0x8000 → 127) swapped and scaled only.
        {"RGBA 16 MSB first to BGRA 8 gamma", {L::slRGBAlpha, 16, L::slBGRAlpha, 8}, swap, gamma,
         {0xFF, 0xFF, 0x01, 0x01, 0x01, 0x00, 0x80, 0x00}, {0, 21, 255, 127}},
        {"RGBA 16 to BGRA 8 host order", {L::slRGBAlpha, 16, L::slBGRAlpha, 8}, {}, {},
         {0xFF, 0xFF, 0x01, 0x01, 0x00, 0x01, 0x00, 0x80}, {0, 1, 255, 127}},
        {"RGB 8 to RGBA 16 swapped with gamma", {L::slRGB, 8, L::slRGBAlpha, 16}, swap, gamma, {1, 128, 0},
         {21, 21, 186, 186, 0, 0, 0xEE, 0xEE}},
        {"RGBA 8 to BGRA 16 alpha without gamma", {L::slRGBAlpha, 8, L::slBGRAlpha, 16}, swap, gamma,
         {0, 0, 1, 0x12}, {21, 21, 0, 0, 0, 0, 0x12, 0x12}},
        {"BGRA 16 to BGRA 16 swapped, no gamma", {L::slBGRAlpha, 16, L::slBGRAlpha, 16}, swap, gamma,
         {1, 2, 3, 4, 5, 6, 7, 8}, {2, 1, 4, 3, 6, 5, 8, 7}},
        {"RGB 16 to BGR 16", {L::slRGB, 16, L::slBGR, 16}, {}, {}, {1, 2, 3, 4, 5, 6}, {5, 6, 3, 4, 1, 2}},
        {"4-bit input writes nothing", {L::slRGB, 4, L::slBGR, 8}, {}, {}, {1, 2, 3}, {0xEE, 0xEE, 0xEE}},
        {"2-bit output writes nothing", {L::slRGB, 8, L::slBGR, 2}, {}, {}, {1, 2, 3}, {0xEE, 0xEE, 0xEE}},
    };
    for (const auto& c : cases) {
        TColorManager cm;
        Describe(cm, c.D);
        cm.SetInputFlags(c.In);
        cm.SetOutputFlags(c.Out);
        // For the rows with an unsupported depth the converter is bound and raises nothing, so the
        // untouched fill is the only sign that no pixel was written.
        EXPECT_EQ(Convert(cm, c.Source, c.Expected.size(), 1), c.Expected) << c.Name;
    }
}

TEST(ColorManagerRGB, PlanarSourcesAndUnalignedRows)
{
    TColorManager cm;
    Describe(cm, {TSampleLayout::slRGBAlpha, 16, TSampleLayout::slBGRAlpha, 8});
    cm.SetInputFlags(png::cfByteSwap);
    // Planes start at odd addresses, the way rows follow a filter byte.
    Bytes red{0, 0xFF, 0xFF, 0x00, 0x00}, green{0, 0x01, 0x01, 0x02, 0x02}, blue{0, 0x80, 0x00, 0x03, 0x03},
        alpha{0, 0x00, 0x00, 0xFF, 0xFF};
    // The first byte of a buffer stands for the filter byte, so the 16-bit samples may lie at odd
    // addresses and must be read without assuming alignment.
    const void* planes[] = {red.data() + 1, green.data() + 1, blue.data() + 1, alpha.data() + 1};
    Bytes target(8, 0xEE);
    cm.ConvertPixels(planes, target.data(), 2, 0xFF);
    // The first pixel combines one sample from each plane: blue 0x8000 / 257 gives 127, green
    // 0x0101 gives 1, red 0xFFFF gives 255 and alpha 0 stays 0, stored in BGRA order.
    EXPECT_EQ(target, (Bytes{127, 1, 255, 0, 3, 2, 0, 255}));

    // Planar with alpha on both sides needs four planes; three convert nothing.
    target.assign(8, 0xEE);
    cm.ConvertPixels(std::span<const void* const>(planes, 3), target.data(), 2, 0xFF);
    // Too few planes are not an error here: the call returns normally and the target is left
    // alone.
    EXPECT_EQ(target, Bytes(8, 0xEE));

    // Without an output alpha three planes are enough.
    cm.SetOutputLayout(TSampleLayout::slBGR);
    target.assign(6, 0xEE);
    // The layout change causes a new selection, which removes the output's alpha flag. The input
    // layout still has alpha, but since nothing is written from it, the fourth plane is not
    // needed.
    cm.ConvertPixels(std::span<const void* const>(planes, 3), target.data(), 2, 0xFF);
    EXPECT_EQ(target, (Bytes{127, 1, 255, 3, 2, 0}));
}

TEST(ColorManagerRGB, AssignedAlphaFlagResizesPixelsUntilTheNextSelection)
{
    TColorManager cm;
    Describe(cm, {TSampleLayout::slRGB, 8, TSampleLayout::slBGR, 8});
    EXPECT_EQ(Convert(cm, {1, 2, 3, 4, 5, 6}, 6, 2), (Bytes{3, 2, 1, 6, 5, 4}));
    // Assigning the flag does not cause a selection, so it is not corrected from the BGR layout
    // and the converter already bound obeys it. Output pixels become 4 bytes wide, which is why
    // the target below has 8 bytes for two pixels. The added byte keeps the fill, as the input has
    // no alpha to store there.
    cm.SetOutputFlags(png::cfHasAlpha);
    EXPECT_EQ(Convert(cm, {1, 2, 3, 4, 5, 6}, 8, 2), (Bytes{3, 2, 1, 0xEE, 6, 5, 4, 0xEE}));
}

// ---- Gamma ------------------------------------------------------------------

TEST(ColorManagerGamma, TableForGammaPairs)
{
    TColorManager cm;
    // The reference is held across the SetGammaPair calls below, so the table has to be refilled
    // in place and not replaced by another object.
    const auto& table = cm.GammaTable();
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[1], 21);
    EXPECT_EQ(table[128], 186);
    EXPECT_EQ(table[255], 255);

    // The exponent is 1 / (main × display). Here the product is 1.00001, so the rounded table is
    // the identity.
    cm.SetGammaPair(0.45455f, 2.2f);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(table[i], i) << i;

    // Zero and negative values do not raise; each falls back to its default, 1.0 for the main and
    // 2.2 for the display gamma. This also keeps the exponent's divisor away from 0.
    cm.SetGammaPair(0, 0);
    EXPECT_FLOAT_EQ(cm.MainGamma(), 1.0f);
    EXPECT_FLOAT_EQ(cm.DisplayGamma(), 2.2f);
    EXPECT_EQ(table[128], 186);
    cm.SetGammaPair(-1.0f, -3.0f);
    EXPECT_FLOAT_EQ(cm.MainGamma(), 1.0f);
    EXPECT_FLOAT_EQ(cm.DisplayGamma(), 2.2f);

    // A darkening pair: e = 2, 128 → 255 × (128/255)² = 64.25 → 64.
    cm.SetGammaPair(0.25f, 2.0f);
    EXPECT_EQ(table[128], 64);
    EXPECT_EQ(table[255], 255);
    // Equal neighbours are allowed: with exponent 2 the darkest inputs fall together, 1 giving 255
    // × (1/255)² = 0.004, which is 0.
    for (int i = 1; i < 256; ++i)
        ASSERT_LE(table[i - 1], table[i]);

    // Later depth changes keep the table; packed depths use it at 8 bits.
    cm.SetOutputSampleBits(2);
    EXPECT_EQ(table[128], 64);
}

// ---- Palettes ---------------------------------------------------------------

TEST(ColorManagerPalettes, GrayRamps)
{
    // Size follows from Bits × Count as a power of two and stops at 256: 2 × 3 is 6 bits and 64
    // entries, while 4 × 3 would be 4096 and is cut to 256.
    struct TCase {
        std::uint8_t Bits, Count;
        bool Reversed;
        std::vector<std::uint8_t> Levels;  // empty: only size and ends checked
        std::size_t Size;
    };
    const TCase cases[] = {
        {1, 1, false, {0, 255}, 2},
        {1, 1, true, {255, 0}, 2},
        {2, 1, false, {0, 85, 170, 255}, 4},
        {4, 1, false, {}, 16},
        {8, 1, false, {}, 256},
        {16, 1, false, {}, 256},
        {2, 3, false, {}, 64},   // 6 bits: step 255 ÷ 63 = 4
        {4, 3, true, {}, 256},
    };
    for (const auto& c : cases) {
        TColorManager cm;
        cm.SetOutputSampleBits(c.Bits);
        cm.SetOutputSampleCount(c.Count);
        // The ramp depends on the output settings alone, so the input side stays at its defaults.
        const auto entries = Entries(cm.BuildGrayPalette(c.Reversed));
        ASSERT_EQ(entries.size(), c.Size) << int(c.Bits) << "x" << int(c.Count);
        // The step is a whole number, so a ramp need not reach white. With 64 entries it is 4 and
        // the last level is 4 × 63 = 252, while 16 entries have step 17 and end exactly at 255.
        const std::uint8_t step = std::uint8_t(255 / (c.Size - 1));
        for (std::size_t i = 0; i < c.Size; ++i) {
            const std::size_t level = c.Reversed ? c.Size - 1 - i : i;
            // Listed levels are already in palette order, reversed rows included, so they are
            // indexed with i and not with the mirrored level.
            const std::uint8_t v = c.Levels.empty() ? std::uint8_t(step * level) : c.Levels[i];
            EXPECT_EQ(entries[i], Rgb(v, v, v)) << int(c.Bits) << "x" << int(c.Count) << " entry " << i;
        }
    }

    TColorManager cm;
    cm.SetOutputSampleBits(2);
    cm.SetOutputSampleCount(1);
    cm.SetOutputFlags(png::cfApplyGamma);
    const auto entries = Entries(cm.BuildGrayPalette(false));
    ASSERT_EQ(entries.size(), 4u);
    // Entry 1 has level 85 before correction. The table supplies the expected value, 155 for the
    // default gammas, and the white end stays at 255.
    EXPECT_EQ(entries[1], Rgb(cm.GammaTable()[85], cm.GammaTable()[85], cm.GammaTable()[85]));
    EXPECT_EQ(entries[3], Rgb(255, 255, 255));
}

TEST(ColorManagerPalettes, ColourPaletteFormats)
{
    // Two raw entries in every format: (1, 2, 3) and (250, 128, 0).
    struct TCase {
        const char* Name;
        std::uint8_t Format;
        // The flag has opposite meanings in the interleaved formats: true means BGR for the byte
        // formats 0 and 1, but RGB for the word formats 4 and 5. The plane rows list red, green
        // and blue whatever its value.
        bool ComponentOrder;
        TConvertFlags In, Out;
        std::vector<Bytes> Planes;
        std::vector<platform::TPaletteEntry> Expected;
    };
    const auto swap = png::cfByteSwap;
    const auto gamma = png::cfApplyGamma;
    const std::vector<platform::TPaletteEntry> plain{Rgb(1, 2, 3), Rgb(250, 128, 0)};
    // Word samples are reduced by dividing by 257: swapped, 0x01, 0x02 is 258 and gives 1, and
    // 0xFA, 0xFF is 64255 and gives 250. In the gamma row 0x8000 first becomes 127, which the
    // table also maps to 186. An unknown format or a missing plane does not raise; the palette
    // keeps its size and its entries stay black.
    const TCase cases[] = {
        {"0 RGB", 0, false, {}, {}, {{1, 2, 3, 250, 128, 0}}, plain},
        {"0 BGR", 0, true, {}, {}, {{3, 2, 1, 0, 128, 250}}, plain},
        {"1 RGBx", 1, false, {}, {}, {{1, 2, 3, 99, 250, 128, 0, 99}}, plain},
        {"1 BGRx", 1, true, {}, {}, {{3, 2, 1, 99, 0, 128, 250, 99}}, plain},
        {"2 planes", 2, true, {}, {}, {{1, 250}, {2, 128}, {3, 0}}, plain},
        {"3 planes", 3, false, {}, {}, {{1, 250}, {2, 128}, {3, 0}}, plain},
        {"4 BGR words", 4, false, {}, {}, {{0x03, 0x03, 0x02, 0x02, 0x01, 0x01, 0, 0, 0x80, 0x80, 0xFA, 0xFA}}, plain},
        {"4 RGB words swapped", 4, true, swap, {}, {{0x01, 0x01, 0x02, 0x02, 0x03, 0x03, 0xFA, 0xFA, 0x80, 0x80, 0, 0}},
         plain},
        {"5 RGBx words", 5, true, {}, {}, {{1, 1, 2, 2, 3, 3, 9, 9, 0xFA, 0xFA, 0x80, 0x80, 0, 0, 9, 9}}, plain},
        {"6 word planes", 6, false, {}, {}, {{1, 1, 0xFA, 0xFA}, {2, 2, 0x80, 0x80}, {3, 3, 0, 0}}, plain},
        {"7 word planes swapped", 7, false, swap, {}, {{0x01, 0x02, 0xFA, 0xFF}, {2, 2, 0x80, 0x80}, {3, 3, 0, 0}},
         plain},
        {"0 with gamma", 0, false, {}, gamma, {{1, 2, 3, 250, 128, 0}}, {Rgb(21, 28, 34), Rgb(253, 186, 0)}},
        {"4 swapped with gamma", 4, true, swap, gamma, {{1, 1, 0, 0, 0, 0, 0x80, 0, 0xFF, 0xFF, 0, 0}},
         {Rgb(21, 0, 0), Rgb(186, 255, 0)}},
        {"9 reads nothing", 9, false, {}, {}, {{1, 2, 3, 250, 128, 0}}, {Rgb(0, 0, 0), Rgb(0, 0, 0)}},
        {"planes missing", 2, false, {}, {}, {{1, 250}, {2, 128}}, {Rgb(0, 0, 0), Rgb(0, 0, 0)}},
    };
    for (const auto& c : cases) {
        TColorManager cm;  // 8 bits on both sides: no remap
        cm.SetInputFlags(c.In);
        cm.SetOutputFlags(c.Out);
        // Only pointers are collected. The bytes stay in the row's own Planes, which outlive the
        // call.
        std::vector<const void*> planes;
        for (const auto& p : c.Planes)
            planes.push_back(p.data());
        EXPECT_EQ(Entries(cm.BuildColorPalette(planes, c.Format, 2, c.ComponentOrder)), c.Expected) << c.Name;
    }
}

TEST(ColorManagerPalettes, ColourPaletteSizeAndDepthRemap)
{
    // Red and green together hold the entry number, so entry 256 could not pass for entry 0. Blue
    // is 7 throughout, which tells entry 0 from an entry that was never filled and is black.
    Bytes raw(300 * 3);
    for (std::size_t i = 0; i < 300; ++i) {
        raw[3 * i] = std::uint8_t(i);
        raw[3 * i + 1] = std::uint8_t(i >> 8);
        raw[3 * i + 2] = 7;
    }
    auto entry = [](std::size_t i) { return Rgb(std::uint8_t(i), std::uint8_t(i >> 8), 7); };
    const platform::TPaletteEntry black = Rgb(0, 0, 0);

    TColorManager cm;
    auto entries = Entries(cm.BuildColorPalette(raw.data(), 0, 300, false));
    // A palette holds at most 256 entries, so the rest of the 300 raw ones is dropped.
    ASSERT_EQ(entries.size(), 256u);
    EXPECT_EQ(entries[255], entry(255));

    struct TCase {
        std::uint8_t InBits, OutBits;
        std::uint32_t Count;
        std::vector<platform::TPaletteEntry> Expected;
    };
    // With different depths the palette gets as many entries as the output depth can index, and
    // entry n takes the raw entry n × (input maximum) / (output maximum), rounded down. From 1 to
    // 2 bits that is n / 3, so only entry 3 reaches raw entry 1. With equal depths nothing is
    // remapped and the size is the count, 3 in the 4-bit row.
    const TCase cases[] = {
        // 2-bit at 4 bits: entry n takes raw entry n ÷ 5.
        {2, 4, 4, {entry(0), entry(0), entry(0), entry(0), entry(0), entry(1), entry(1), entry(1), entry(1), entry(1),
                   entry(2), entry(2), entry(2), entry(2), entry(2), entry(3)}},
        // 4-bit at 2 bits: entry n takes raw entry 5n.
        {4, 2, 16, {entry(0), entry(5), entry(10), entry(15)}},
        {1, 2, 2, {entry(0), entry(0), entry(0), entry(1)}},
        // Raw entries that were never built read as black.
        {2, 4, 2, {entry(0), entry(0), entry(0), entry(0), entry(0), entry(1), entry(1), entry(1), entry(1), entry(1),
                   black, black, black, black, black, black}},
        {4, 4, 3, {entry(0), entry(1), entry(2)}},
        // 16-bit input: entry n takes raw entry 257n, past the 256 built.
        {16, 1, 300, {entry(0), black}},
        {16, 16, 300, {}},
    };
    for (const auto& c : cases) {
        TColorManager remap;
        remap.SetInputSampleBits(c.InBits);
        remap.SetOutputSampleBits(c.OutBits);
        entries = Entries(remap.BuildColorPalette(raw.data(), 0, c.Count, false));
        // An empty expectation stands for the full 256 entries, where only the size is compared.
        if (c.Expected.empty()) {
            EXPECT_EQ(entries.size(), 256u);
            continue;
        }
        EXPECT_EQ(entries, c.Expected) << int(c.InBits) << " to " << int(c.OutBits) << ", " << c.Count << " entries";
    }

    // From 16 to 8 bits entry 1 takes raw entry 257. The raw data does hold 300 entries, but only
    // the first 256 are built, so the entry comes out black and the memory past them is not read
    // for it.
    TColorManager wide;
    wide.SetInputSampleBits(16);
    wide.SetOutputSampleBits(8);
    entries = Entries(wide.BuildColorPalette(raw.data(), 0, 300, false));
    ASSERT_EQ(entries.size(), 256u);
    EXPECT_EQ(entries[0], entry(0));
    EXPECT_EQ(entries[1], black);
}

}  // namespace
