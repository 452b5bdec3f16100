/*
 * Keeps one process-wide list of picture classes by file extension, and swaps the graphic a
 * picture holds. Loading looks up the class for the extension and fills a fresh graphic before the
 * setter installs it. The list has no lock, so registering and looking up must not overlap across
 * threads.
 */
#include "platform/graphics/Picture.h"

#include <algorithm>
#include <cctype>

#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"

namespace platform {

namespace {

// Made by the first registration, so it is complete before any registering
// object is and is destroyed after all of them: their unregistering at
// program end always finds it alive, and the list alone frees its entries.
std::vector<TFileFormat>& Registry()
{
    static std::vector<TFileFormat> formats;
    return formats;
}

bool SameText(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values other than EOF, so a char above 127 has
               // to be made unsigned first.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

void TPicture::RegisterFileFormat(std::string_view extension, std::string_view description,
                                  const TGraphicClass& graphicClass)
{
    // The texts are copied but the class record is kept by address, so it must outlive its
    // registration.
    Registry().push_back(TFileFormat{std::string(extension), std::string(description), &graphicClass});
}

void TPicture::UnregisterGraphicClass(const TGraphicClass& graphicClass)
{
    auto& formats = Registry();
    std::erase_if(formats, [&](const TFileFormat& f) { return f.Class == &graphicClass; });
}

const TGraphicClass* TPicture::FindGraphicClass(std::string_view extension)
{
    const auto& formats = Registry();
    for (auto it = formats.rbegin(); it != formats.rend(); ++it)
        if (SameText(it->Extension, extension)) return it->Class;
    return nullptr;
}

std::vector<TFileFormat> TPicture::FileFormats() { return Registry(); }

void TPicture::SetGraphic(std::unique_ptr<TGraphic> graphic)
{
    // The old graphic is gone before OnChange runs, so a handler must not use a pointer to it.
    FGraphic = std::move(graphic);
    if (OnChange) OnChange(*this);
}

void TPicture::LoadFromFile(const std::filesystem::path& path)
{
    const std::string name = PathText(path.filename());
    const auto dot = name.rfind('.');
    // Both "photo" and "photo." give an empty extension; "a.tar.BMP" gives "BMP".
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    const TGraphicClass* graphicClass = FindGraphicClass(extension);
    if (!graphicClass) throw EInvalidGraphic(SUnknownExtension, {extension});

    std::unique_ptr<TGraphic> fresh = graphicClass->Create();
    fresh->LoadFromFile(path);
    SetGraphic(std::move(fresh));
}

}  // namespace platform
