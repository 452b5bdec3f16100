// pngdump: loads one picture file through platform::TPicture, as the program
// loads its weather picture, and reports the bitmap it made. Whatever the file
// holds, the outcome is one line and an exit code, never a crash.
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/core/ConsoleText.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "platform/core/Utf8Text.h"
#include "platform/graphics/Palette.h"
#include "platform/graphics/Picture.h"
#include "Draw.h"

namespace {

struct TOptions {
    std::filesystem::path File;
    std::optional<std::filesystem::path> BmpOut;
    long Repeat = 1;
    std::optional<TDrawOptions> Draw;
};

constexpr const char* Usage =
    "usage: pngdump [--bmp OUT.bmp] [--repeat N] [--draw RRGGBB OUT.bmp [--reflection] [--stretch W H]] FILE\n";

// Decimal digits alone, within [min, max]: a number past the range is a
// wrong argument, not the largest one (strtol would make it LONG_MAX, and
// --repeat would then load for ever).
std::optional<long> WholeNumber(const char* text, long min, long max)
{
    if (!text) return std::nullopt;
    const std::string_view digits = text;
    long value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || value < min || value > max) return std::nullopt;
    return value;
}

// Options first, then the file; every option takes its arguments right
// behind it, so more options fit in without changing the others. Paths are
// taken as platform::PathFromText takes them: on Windows one that is not
// UTF-8 text is a wrong argument.
std::optional<TOptions> ParseArguments(int argc, char** argv)
{
    TOptions options;
    std::optional<std::filesystem::path> file;
    bool reflection = false;
    std::optional<std::int32_t> stretchWidth, stretchHeight;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--bmp") {
            const char* out = next();
            if (!out) return std::nullopt;
            options.BmpOut = platform::PathFromText(out);
            if (!options.BmpOut) return std::nullopt;
        } else if (arg == "--repeat") {
            const std::optional<long> count = WholeNumber(next(), 1, LONG_MAX);
            if (!count) return std::nullopt;
            options.Repeat = *count;
        } else if (arg == "--draw") {
            const char* color = next();
            const char* out = next();
            const std::optional<platform::TColor> background = color ? ParseColor(color) : std::nullopt;
            const std::optional<std::filesystem::path> outPath = out ? platform::PathFromText(out) : std::nullopt;
            if (!background || !outPath) return std::nullopt;
            options.Draw.emplace();
            options.Draw->Background = *background;
            options.Draw->Out = *outPath;
        } else if (arg == "--reflection") {
            reflection = true;
        } else if (arg == "--stretch") {
            for (std::optional<std::int32_t>* size : {&stretchWidth, &stretchHeight}) {
                const std::optional<long> value = WholeNumber(next(), 1, INT32_MAX);
                if (!value) return std::nullopt;
                *size = std::int32_t(*value);
            }
        } else if (arg.starts_with("--") || file) {
            return std::nullopt;
        } else {
            file = platform::PathFromText(arg);
            if (!file) return std::nullopt;
        }
    }
    if (!file) return std::nullopt;
    options.File = *file;
    if ((reflection || stretchWidth) && !options.Draw) return std::nullopt;
    if (options.Draw) {
        options.Draw->Reflection = reflection;
        options.Draw->StretchWidth = stretchWidth;
        options.Draw->StretchHeight = stretchHeight;
    }
    return options;
}

int Run(const TOptions& options)
{
    platform::TPicture picture;
    for (long i = 0; i < options.Repeat; ++i) picture.LoadFromFile(options.File);

    auto* bitmap = dynamic_cast<platform::TBitmap*>(picture.Graphic());
    if (!bitmap) throw platform::EInvalidGraphic(std::string("The picture is not a bitmap"));
    // Written before the line is printed, so a failed write gives only the
    // error line.
    if (options.BmpOut) bitmap->SaveToFile(*options.BmpOut);
    if (options.Draw) DrawPicture(*bitmap, *options.Draw);
    platform::PrintText(stdout, "ok %d %d %s %zu\n", bitmap->Width(), bitmap->Height(),
                        platform::PixelFormatName(bitmap->PixelFormat()),
                        platform::PaletteEntryCount(bitmap->Palette()));
    return 0;
}

int Fail(const char* className, const char* message)
{
    platform::PrintText(stdout, "error %s: %s\n", className, platform::PrintableText(message).c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::optional<TOptions> options = ParseArguments(argc, argv);
    if (!options) {
        platform::WriteText(stderr, Usage);
        return 2;
    }
    try {
        return Run(*options);
    } catch (const platform::Exception& e) {
        return Fail(e.ClassName(), e.Message().c_str());
    } catch (const std::bad_alloc&) {
        return Fail("EOutOfMemory", "Out of memory");
    } catch (const std::exception& e) {
        return Fail("Exception", e.what());
    }
}
