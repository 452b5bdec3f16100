// TColorManager: converts runs of pixels from one sample description (the
// input side) into another (the output side), and builds the palettes and the
// gamma table that go with such a conversion.
//
// A description is: bits per sample, samples per pixel, a sample layout
// (TSampleLayout) and a set of conversion flags (TConvertFlags). The manager
// knows nothing of any file format; its users describe both sides, then call
// ConvertPixels once per row.
//
// Typical use by a picture reader:
//
//     TColorManager cm;
//     cm.SetInputLayout(TSampleLayout::slRGBAlpha);   cm.SetInputSampleBits(16);
//     cm.SetOutputLayout(TSampleLayout::slBGRAlpha);  cm.SetOutputSampleBits(8);
//     cm.SetInputFlags(cm.InputFlags() | cfByteSwap); // file stores 16-bit MSB first
//     cm.SetGammaPair(fileGamma, 2.2f);
//     cm.SetOutputFlags(cm.OutputFlags() | cfApplyGamma);
//     for each row: cm.ConvertPixels(row, bitmap.ScanLine(y), width, 0xFF);
//
// Byte order and packing rules, the same for every operation:
//  - 16-bit samples are read and written as 16-bit words in the host's order,
//    least significant byte first (the build refuses big-endian hosts).
//    cfByteSwap on the input side says the input words are most significant
//    byte first (see TConvertFlags).
//  - Packed samples of fewer than 8 bits fill a byte from its most
//    significant bits down; the first pixel lies in the top bits.
//  - Samples and rows need no alignment: every 16-bit access is byte-wise safe.
//
// Errors: every refusal raises platform::EColorConversionError with one of the
// messages below, before any target byte is written, and leaves the rejected
// setting unstored.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Palette.h"

namespace png {

// What the samples of a pixel mean and in which order. Any byte value may be
// stored (the layout setters check nothing); values without a name here are
// accepted by no conversion.
enum class TSampleLayout : std::uint8_t {
    slUnknown = 0,    // not described
    slIndexed = 1,    // one palette index
    slGray = 2,       // gray
    slGrayAlpha = 3,  // gray, alpha
    slRGB = 4,        // red, green, blue
    slRGBAlpha = 5,   // red, green, blue, alpha
    slBGR = 6,        // blue, green, red
    slBGRAlpha = 7,   // blue, green, red, alpha
    // 8 is reserved.
    slCMYK = 9,       // cyan, magenta, yellow, black
    slCIELab = 10,    // L*, a*, b*
    slYCbCr = 11,     // luma, blue difference, red difference (both centred on 128)
    slPhotoYCC = 12,  // luma, first chroma (centred on 156), second chroma (centred on 137)
};

// A set of bits qualifying one side of a conversion.
enum class TConvertFlags : std::uint8_t {};

// The side's pixels carry an alpha sample. Written on both sides by every
// converter selection from the layouts (set for slGrayAlpha, slRGBAlpha,
// slBGRAlpha); callers need not set it.
inline constexpr TConvertFlags cfHasAlpha{1};
// Output side: colour samples of the RGB-order converters and the entries of
// both palettes pass through GammaTable. Other converters ignore it.
inline constexpr TConvertFlags cfApplyGamma{2};
// Input side: 16-bit input samples are most significant byte first and are
// swapped as they are read. The RGB-order converters and the packed to 16-bit
// indexed converter also swap the 16-bit output samples they make from 8-bit
// input, so the output keeps the input's byte order.
inline constexpr TConvertFlags cfByteSwap{4};
// Input side, L*a*b* only: L* arrives scaled to 0..255 (divided by 2.55).
inline constexpr TConvertFlags cfScaledLightness{8};
// Input side, L*a*b* only: a* and b* arrive unsigned with 128 added.
inline constexpr TConvertFlags cfOffsetChroma{16};

constexpr TConvertFlags operator|(TConvertFlags a, TConvertFlags b)
{
    return TConvertFlags(std::uint8_t(a) | std::uint8_t(b));
}
constexpr TConvertFlags operator&(TConvertFlags a, TConvertFlags b)
{
    return TConvertFlags(std::uint8_t(a) & std::uint8_t(b));
}
constexpr TConvertFlags operator~(TConvertFlags a) { return TConvertFlags(std::uint8_t(~std::uint8_t(a))); }
constexpr TConvertFlags& operator|=(TConvertFlags& a, TConvertFlags b) { return a = a | b; }
constexpr TConvertFlags& operator&=(TConvertFlags& a, TConvertFlags b) { return a = a & b; }
// True when every bit of `flag` is in `set`.
constexpr bool HasFlag(TConvertFlags set, TConvertFlags flag) { return (set & flag) == flag; }

// PixelFormatFor's Side: 0 is the input, any other value the output.
enum TSide : std::int32_t {
    sdInput = 0,
    sdOutput = 1,
};

// BuildColorPalette's Format: how the raw entries lie. The interleaved
// formats read red first unless ComponentOrder for 8-bit samples, and blue
// first unless ComponentOrder for 16-bit ones; planar formats take one plane
// each of red, green and blue. Every other value reads nothing (all black).
enum TPaletteFormat : std::uint8_t {
    plRGB8 = 0,         // 3 bytes an entry
    plRGBX8 = 1,        // 4 bytes an entry, the fourth ignored
    plPlanar8 = 2,      // three planes of bytes
    plPlanar8Alt = 3,   // the same as plPlanar8
    plRGB16 = 4,        // 3 16-bit words an entry
    plRGBX16 = 5,       // 4 16-bit words an entry, the fourth ignored
    plPlanar16 = 6,     // three planes of 16-bit words
    plPlanar16Alt = 7,  // the same as plPlanar16
};

// The conversion routine a selection bound (ActiveConverter). The BGR and RGB
// variants of the colour space converters write their colours in that order.
enum class TConverter : std::uint8_t {
    cvNone,               // nothing bound: ConvertPixels refuses
    cvPacked,             // indexed or gray, 1..8 bits on both sides
    cvIndexed16,          // 16-bit indices to 16-bit indices
    cvIndexed16ToPacked,  // 16-bit indices to 1..8 bits
    cvPackedToIndexed16,  // 1..8-bit indices to 16 bits
    cvGray,               // gray or gray with alpha, 8/16 bits, to one gray sample
    cvIndexedToColor,     // 1..8-bit indices through the colour table to RGB or BGR order
    cvGrayToColor,        // gray or gray with alpha to RGB or BGR order
    cvRGBKeepOrder,       // RGB to RGB, BGR to BGR
    cvRGBSwapOrder,       // RGB to BGR, BGR to RGB
    cvCMYKToBGR,
    cvCMYKToRGB,
    cvLabToBGR,
    cvLabToRGB,
    cvYCCToBGR,           // YCbCr and photo YCC
    cvYCCToRGB,
};

// Refusal messages.
inline constexpr std::string_view SInvalidSampleBits =
    "Color depth is invalid. Bits per sample must be 1, 2, 4, 8 or 16.";
inline constexpr std::string_view SInvalidSampleCount =
    "Sample count per pixel does not correspond to the given color scheme.";
inline constexpr std::string_view SIndexedMismatch =
    "Conversion between indexed and non-indexed pixel formats is not supported.";
inline constexpr std::string_view SNoConverter = "Color conversion failed. Could not find a proper method.";

// Negative values give 0, values above 255 give 255, others themselves.
constexpr std::uint8_t ClampToByte(std::int32_t value)
{
    return value < 0 ? 0 : value > 255 ? 255 : std::uint8_t(value);
}

// A × B ÷ C with a 32-bit product, truncated. C must not be 0 and the quotient
// must stay below 65536. Depth changes use it: A × 255 ÷ 65535 narrows 16 to
// 8 bits (A ÷ 257 rounded down), A × 65535 ÷ 255 widens 8 to 16 bits (A × 257).
constexpr std::uint16_t MulDivWord(std::uint16_t a, std::uint16_t b, std::uint16_t c)
{
    assert(c != 0);
    return std::uint16_t(std::uint32_t(a) * std::uint32_t(b) / std::uint32_t(c));
}

class TColorManager {
public:
    // Input RGB, output BGR, 8 bits and 3 samples per pixel on both sides, no
    // flags, gammas 1.0 and 2.2 (GammaTable for exponent 1 ÷ 2.2), YCbCr
    // weights 0.299, 0.587, 0.114, no converter bound, SettingsChanged set.
    TColorManager();

    // ---- Descriptions -------------------------------------------------------
    // Each setter stores a value that passes its check and differs from the
    // stored one, and then sets SettingsChanged so that the next ConvertPixels
    // selects a converter again. An equal value changes nothing. A refused
    // value raises EColorConversionError and keeps the old one.

    // Bits per sample: 1, 2, 4, 8 or 16, else SInvalidSampleBits.
    void SetInputSampleBits(std::uint8_t bits);
    void SetOutputSampleBits(std::uint8_t bits);
    // Samples per pixel: 1 to 4, else SInvalidSampleCount. Not compared with
    // the layout; only PixelFormatFor and BuildGrayPalette read the counts
    // (the converters size pixels by layout and cfHasAlpha).
    void SetInputSampleCount(std::uint8_t count);
    void SetOutputSampleCount(std::uint8_t count);
    // Any value is accepted.
    void SetInputLayout(TSampleLayout layout);
    void SetOutputLayout(TSampleLayout layout);

    std::uint8_t InputSampleBits() const { return FInputSampleBits; }
    std::uint8_t OutputSampleBits() const { return FOutputSampleBits; }
    std::uint8_t InputSampleCount() const { return FInputSampleCount; }
    std::uint8_t OutputSampleCount() const { return FOutputSampleCount; }
    TSampleLayout InputLayout() const { return FInputLayout; }
    TSampleLayout OutputLayout() const { return FOutputLayout; }

    // The flag sets take effect at the next ConvertPixels without a new
    // selection (they never set SettingsChanged). Assigning a set also
    // replaces its cfHasAlpha bit until the next selection rewrites it, and
    // the converters then size pixels by the assigned bit.
    TConvertFlags InputFlags() const { return FInputFlags; }
    TConvertFlags OutputFlags() const { return FOutputFlags; }
    void SetInputFlags(TConvertFlags flags) { FInputFlags = flags; }
    void SetOutputFlags(TConvertFlags flags) { FOutputFlags = flags; }

    // A setter changed a value since the last selection.
    bool SettingsChanged() const { return FSettingsChanged; }
    // The routine the last selection bound (cvNone before the first one and
    // after a failed one).
    TConverter ActiveConverter() const { return FActiveConverter; }

    // The bitmap pixel format whose pixels hold one pixel of a side: Side 0
    // the input, any other value the output. By samples per pixel and bits
    // per sample: 1 × 1 pf1bit, 1 × 2..4 pf4bit, 1 × 8..16 pf8bit,
    // 3 × 1..5 pf15bit, 3 × 6+ pf24bit, 4 × 8+ pf32bit, else pfCustom.
    platform::TPixelFormat PixelFormatFor(std::int32_t Side) const;

    // ---- Conversion ---------------------------------------------------------
    // Converts one run. Source holds one pointer for interleaved samples (a
    // pixel's samples lie together) or one pointer per sample plane (planar:
    // the RGB-order, L*a*b* and YCC converters read planes when given more
    // than one pointer, the CMYK converter when given exactly four; the
    // others always read Source[0] only). Planar input with fewer planes
    // than the pixel needs, or an empty Source, converts nothing.
    //
    // Source may be a std::vector<const void*> or an array of pointers.
    // Target is the first pixel of the target run and Count the number of
    // target positions; the target must hold Count pixels (⌈Count × bits ÷ 8⌉
    // bytes for packed samples) and the source the pixels the mask selects. Mask picks the positions that receive a pixel: a mask
    // bit starts at 128 and rotates right after every position; a position
    // whose bit is set in Mask takes the next source pixel, any other keeps
    // its contents and reads nothing. So Mask 255 converts Count consecutive
    // pixels; an interlace pass is scattered into a whole row by passing the
    // pass's pixels, the row, the row width and the pass's column pattern
    // (bit 7 − column mod 8). Packed targets keep the bits of unselected
    // positions that share a byte with selected ones.
    //
    // When SettingsChanged is set a selection runs first; it raises
    // SIndexedMismatch when exactly one side is in the indexed class (input
    // slIndexed, slGray, slGrayAlpha; output slIndexed, slGray), except for
    // indexed-class input into RGB- or BGR-order output, which is expanded;
    // it leaves SettingsChanged set, so every call fails again until a
    // setter runs.
    // A selection that finds no converter clears SettingsChanged, and this
    // call and every later one raise SNoConverter until a setter changes a
    // value. Conversion itself allocates nothing and raises nothing: a
    // converter meeting depths it does not handle writes nothing.
    //
    // The converters, by input layout (RGB-order output: slRGB, slRGBAlpha;
    // BGR-order: slBGR, slBGRAlpha):
    //   slIndexed    16 → 16 bits: words copied (swapped with cfByteSwap;
    //                unswapped full-mask runs are one block copy);
    //                16 → 1..8: v × (2^out − 1) ÷ 65535, packed;
    //                1..8 → 16: v × 65535 ÷ (2^in − 1), a word (swapped
    //                with cfByteSwap); otherwise as slGray packed.
    //   slGray       1..8 → 1..8 bits (packed): v × (2^out − 1) ÷ (2^in − 1),
    //                so a 2-bit v is 5v at 4 bits, a 4-bit v 17v at 8 bits;
    //                equal depths under a full mask are one block copy of
    //                ⌈Count × bits ÷ 8⌉ bytes. Never gamma: indexed and gray
    //                pictures get gamma through their palette.
    //                A side of 16 bits, both 8 or more: as slGrayAlpha.
    //   slGrayAlpha  8/16 → 8/16 bits, one gray sample per target pixel:
    //                8→16 × 257 (never swapped), 16→8 ÷ 257 rounded down,
    //                16-bit input swapped with cfByteSwap; alpha skipped.
    //   slIndexed into RGB- or BGR-order output, 1..8 → 8 bits: each index
    //                looked up in the colour table (BuildColorTable), its
    //                alpha written when the output has alpha.
    //   slGray, slGrayAlpha into RGB- or BGR-order output, gray of 1..16
    //                bits (with alpha 8/16) → 8 bits: the gray brought to
    //                8 bits (v × 255 ÷ (2^in − 1), 16-bit swapped with
    //                cfByteSwap and ÷ 257), through GammaTable with
    //                cfApplyGamma, written as red, green and blue; an input
    //                alpha is copied (16-bit ÷ 257, never gamma), else the
    //                colour key decides an output alpha (see SetColorKey).
    //   slRGB(A), slBGR(A) into RGB- or BGR-order output, 8/16 bits: colours
    //                keep or reverse their order; alpha (always sample 3) is
    //                copied only when both sides have it, an output alpha
    //                without an input alpha is never written. 8→8 gamma when
    //                cfApplyGamma; 8→16 gamma then × 257, swapped with
    //                cfByteSwap; 16→8 swapped with cfByteSwap, ÷ 257, gamma
    //                when cfApplyGamma; 16→16 swapped with cfByteSwap. Alpha
    //                follows the same depth steps without gamma. With a
    //                colour key and no input alpha, the output alpha is the
    //                key's verdict (see SetColorKey).
    //   slCMYK, slCIELab, slYCbCr, slPhotoYCC into RGB- or BGR-order output,
    //                8/16 bits: see ColorSpaceConverters.cpp. They never swap
    //                and never apply gamma, and never write an output alpha.
    void ConvertPixels(std::span<const void* const> Source, void* Target, std::uint32_t Count, std::uint8_t Mask);
    // The same for one interleaved source (a row of bytes).
    void ConvertPixels(const std::uint8_t* Source, void* Target, std::uint32_t Count, std::uint8_t Mask);

    // ---- Palettes (the returned handle belongs to the caller) --------------
    // A palette from Count raw entries (at most 256 are read). Format:
    //   0  3 bytes an entry             1  4 bytes, the fourth ignored
    //   2, 3  red, green, blue byte planes (Source[0], [1], [2])
    //   4  3 16-bit words an entry      5  4 words, the fourth ignored
    //   6, 7  red, green, blue planes of 16-bit words
    //   other: nothing is read, the entries stay black.
    // Interleaved order: formats 0 and 1 red, green, blue when ComponentOrder
    // is false, blue, green, red when true; formats 4 and 5 the other way
    // round. 8-bit samples pass through GammaTable when OutputFlags has
    // cfApplyGamma; 16-bit ones are swapped (InputFlags cfByteSwap), narrowed
    // ÷ 257 and then gamma-corrected the same way.
    // Depth remap, so the palette matches what the packed converters write:
    // when OutputSampleBits is 8 or less and 2^in − 1 differs from 2^out − 1,
    // the palette gets 2^out entries, entry n the colour of raw entry
    // n × (2^in − 1) ÷ (2^out − 1) (2-bit input at 4 bits: entry n takes raw
    // entry n ÷ 5). A raw entry that was not built (past Count, past 256, or
    // any index a 16-bit input maps to from 256 on) reads as black, the colour
    // such an index draws with; so 16-bit input remaps like any other depth
    // and nothing is read past the built entries.
    platform::HPALETTE BuildColorPalette(std::span<const void* const> Source, std::uint8_t Format, std::uint32_t Count,
                                         bool ComponentOrder);
    // The same for one interleaved source (formats 0, 1, 4 and 5).
    platform::HPALETTE BuildColorPalette(const std::uint8_t* Source, std::uint8_t Format, std::uint32_t Count,
                                         bool ComponentOrder);

    // The colour table that indexed input expanded into RGB- or BGR-order
    // output is looked up in: entry i is raw entry i of Source, read and
    // gamma-corrected as BuildColorPalette reads its entries (no depth
    // remap: the index is the input's own), with alpha Alphas[i]. Entries
    // past Count (or past 256) are black, entries past Alphas opaque. The
    // manager keeps it until the next call; before the first every entry is
    // opaque black.
    void BuildColorTable(const std::uint8_t* Source, std::uint8_t Format, std::uint32_t Count, bool ComponentOrder,
                         std::span<const std::uint8_t> Alphas);

    // A gray ramp of 2^d entries, d = OutputSampleBits × OutputSampleCount
    // limited to 8: entry i holds step × i with step = 255 ÷ (2^d − 1) rounded
    // down (through GammaTable when OutputFlags has cfApplyGamma); Reversed
    // puts it at 2^d − 1 − i. 1 bit: black, white; 2 bits: 0, 85, 170, 255.
    platform::HPALETTE BuildGrayPalette(bool Reversed);

    // ---- Gamma --------------------------------------------------------------
    // Stores the picture's gamma (values of 0 or less give 1.0) and the
    // display's gamma (0 or less gives 2.2), and refills GammaTable:
    // GammaTable[i] = nearest(255 × (i ÷ 255)^e), e = 1 ÷ (main × display)
    // held as a 32-bit float, halves rounded to even. 0.45455 and 2.2 give the
    // identity; 1.0 and 2.2 give 0 → 0, 1 → 21, 128 → 186, 255 → 255.
    // The table always maps 8-bit intensities to 8-bit intensities, whatever
    // the depths of either side: every reader (the 8- and 16-bit gamma steps
    // and both palette builders) brings its sample to 8 bits first, so
    // packed depths need no table of their own. Later depth changes do not
    // refill it.
    void SetGammaPair(float MainGamma, float DisplayGamma);
    float MainGamma() const { return FMainGamma; }
    float DisplayGamma() const { return FDisplayGamma; }
    const std::array<std::uint8_t, 256>& GammaTable() const { return FGammaTable; }

    // ---- Colour key -------------------------------------------------------------
    // A transparent colour of input without alpha. While a key is set, a
    // converter whose output has alpha and whose input has none writes alpha
    // 0 for a pixel whose samples equal the key and full alpha for every
    // other; without a key that output alpha is never written. The samples
    // are compared as the input holds them, after the byte swap and before
    // any depth change or gamma, so a 16-bit key tells 0x1234 from 0x1235
    // and a 2-bit key is a 2-bit value. Gray input compares Key[0]; RGB- and
    // BGR-order input all three, in the input's own sample order. Setting or
    // clearing it takes effect at the next ConvertPixels, without a new
    // selection.
    void SetColorKey(const std::array<std::uint16_t, 3>& Key) { FColorKey = Key; }
    void ClearColorKey() { FColorKey.reset(); }
    const std::optional<std::array<std::uint16_t, 3>>& ColorKey() const { return FColorKey; }

    // ---- YCC ------------------------------------------------------------------
    // Red, green and blue luma weights that BuildYCCTables derives its
    // factors from.
    const std::array<float, 3>& YCbCrWeights() const { return FYCbCrWeights; }
    // Chroma contributions, 256 entries each once a selection has bound a YCC
    // converter (empty before): added to the luma to give red, blue and green.
    const std::vector<std::int32_t>& CrToRed() const { return FCrToRed; }
    const std::vector<std::int32_t>& CbToBlue() const { return FCbToBlue; }
    const std::vector<std::int32_t>& CrToGreen() const { return FCrToGreen; }
    const std::vector<std::int32_t>& CbToGreen() const { return FCbToGreen; }

private:
    // Chooses FActiveConverter from the layouts and depths, rewrites
    // cfHasAlpha on both sides and clears FSettingsChanged (not when the
    // indexed classes differ: that raises first).
    void SelectConverter();
    // Fills the four YCC tables with fresh storage for the current input
    // layout (centres 128/128 for slYCbCr, 137/156 otherwise).
    void BuildYCCTables();
    [[noreturn]] static void RaiseConversionError(std::string_view message);
    // The raw entries of BuildColorPalette and BuildColorTable, at most 256,
    // gamma-corrected; black where Source gives none.
    std::vector<platform::TPaletteEntry> ReadPaletteEntries(std::span<const void* const> Source, std::uint8_t Format,
                                                            std::uint32_t Count, bool ComponentOrder) const;

    // The converters; each takes the arguments of ConvertPixels.
    using TSource = std::span<const void* const>;
    void ConvertPacked(TSource Source, void* Target, std::uint32_t Count, std::uint8_t Mask);
    void ConvertIndexed16(TSource Source, void* Target, std::uint32_t Count, std::uint8_t Mask);
    void ConvertIndexed16ToPacked(TSource Source, void* Target, std::uint32_t Count, std::uint8_t Mask);
    void ConvertPackedToIndexed16(TSource Source, void* Target, std::uint32_t Count, std::uint8_t Mask);
    void ConvertGray(TSource Source, void* Target, std::uint32_t Count, std::uint8_t Mask);
    void ConvertIndexedToColor(TSource Source, void* Target, std::uint32_t Count, std::uint8_t Mask);
    void ConvertGrayToColor(TSource Source, void* Target, std::uint32_t Count, std::uint8_t Mask);
    void ConvertRGBKeepOrder(TSource Source, void* Target, std::uint32_t Count, std::uint8_t Mask);
    void ConvertRGBSwapOrder(TSource Source, void* Target, std::uint32_t Count, std::uint8_t Mask);
    void ConvertRGB(TSource Source, void* Target, std::uint32_t Count, std::uint8_t Mask, bool swapOrder);
    // In ColorSpaceConverters.cpp.
    void ConvertCMYK(TSource Source, void* Target, std::uint32_t Count, std::uint8_t Mask, bool rgbOrder);
    void ConvertLab(TSource Source, void* Target, std::uint32_t Count, std::uint8_t Mask, bool rgbOrder);
    void ConvertYCC(TSource Source, void* Target, std::uint32_t Count, std::uint8_t Mask, bool rgbOrder);

    bool FSettingsChanged = true;
    std::uint8_t FInputSampleBits = 8;
    std::uint8_t FOutputSampleBits = 8;
    std::uint8_t FInputSampleCount = 3;
    std::uint8_t FOutputSampleCount = 3;
    float FMainGamma = 1.0f;
    float FDisplayGamma = 2.2f;
    std::array<std::uint8_t, 256> FGammaTable{};
    std::array<float, 3> FYCbCrWeights{0.299f, 0.587f, 0.114f};
    std::vector<std::int32_t> FCrToRed;
    std::vector<std::int32_t> FCbToBlue;
    std::vector<std::int32_t> FCrToGreen;
    std::vector<std::int32_t> FCbToGreen;
    TSampleLayout FInputLayout = TSampleLayout::slRGB;
    TSampleLayout FOutputLayout = TSampleLayout::slBGR;
    TConverter FActiveConverter = TConverter::cvNone;
    TConvertFlags FInputFlags{};
    TConvertFlags FOutputFlags{};
    std::optional<std::array<std::uint16_t, 3>> FColorKey;
    // Red, green, blue, alpha.
    std::array<std::array<std::uint8_t, 4>, 256> FColorTable;
    // The same entries as blue, green, red, alpha words (the bytes of a
    // 32-bit BGRA pixel), written with FColorTable.
    std::array<std::uint32_t, 256> FColorWordsBGRA;
};

}  // namespace png
