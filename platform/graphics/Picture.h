// TPicture: the picture holder of an image control, and the registry of
// picture classes by file extension.
//
// Picture classes register themselves at module start-up
// (RegisterFileFormat) and unregister at module end. LoadFromFile picks the
// class by the text after the file name's last dot (case-insensitive; of
// several classes for one extension the last registered wins), makes a new
// picture of it and lets it load the file. Only when that succeeds is the
// old picture freed, the new one installed and OnChange raised; any failure
// leaves the previous picture installed and passes the exception on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/Graphic.h"

namespace platform {

// Identifies a picture class: its name and how to make an empty instance.
// Each class keeps one such record; the registry compares them by address.
struct TGraphicClass {
    std::string_view Name;
    std::unique_ptr<TGraphic> (*Create)();
};

struct TFileFormat {
    std::string Extension;    // as registered, without the dot
    std::string Description;  // shown nowhere in this program; kept for lists of formats
    const TGraphicClass* Class;
};

class TPicture {
public:
    TPicture() = default;
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    TGraphic* Graphic() const { return FGraphic.get(); }
    // Installs a graphic (or none) and raises OnChange.
    void SetGraphic(std::unique_ptr<TGraphic> graphic);

    std::int32_t Width() const { return FGraphic ? FGraphic->Width() : 0; }
    std::int32_t Height() const { return FGraphic ? FGraphic->Height() : 0; }

    // Raises EInvalidGraphic ("Unknown picture file extension (.%s)") when no
    // class is registered for the extension, and whatever the loading raises.
    void LoadFromFile(const std::filesystem::path& path);

    std::function<void(TPicture& Sender)> OnChange;

    static void RegisterFileFormat(std::string_view extension, std::string_view description,
                                   const TGraphicClass& graphicClass);
    // Removes every registration of the class.
    static void UnregisterGraphicClass(const TGraphicClass& graphicClass);
    // The class for a file extension (without the dot), or nullptr.
    static const TGraphicClass* FindGraphicClass(std::string_view extension);
    static std::vector<TFileFormat> FileFormats();

private:
    std::unique_ptr<TGraphic> FGraphic;
};

}  // namespace platform
