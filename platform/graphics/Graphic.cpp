/*
 * Supplies the default behaviour of picture classes: the file methods work through the stream
 * methods, and saving or assigning raises EInvalidGraphic unless a class overrides it.
 */
#include "platform/graphics/Graphic.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"

namespace platform {

void TGraphic::LoadFromFile(const std::filesystem::path& path)
{
    TFileStream stream(path, TFileMode::fmOpenRead);
    LoadFromStream(stream);
}

void TGraphic::SaveToStream(TStream&) const
{
    throw EInvalidGraphic("This picture cannot be saved");
}

void TGraphic::SaveToFile(const std::filesystem::path& path) const
{
    // Made whole in memory first, so that a file is replaced only by a
    // complete picture (TMemoryStream::SaveToFile).
    TMemoryStream picture;
    // If this throws, path has not been touched yet.
    SaveToStream(picture);
    picture.SaveToFile(path);
}

void TGraphic::Assign(const TGraphic&)
{
    throw EInvalidGraphic("Cannot assign this picture");
}

void TGraphic::SetTransparent(bool value)
{
    // Setting the same value again sends no OnChange, so a listener may set it without starting an
    // endless round.
    if (value == FTransparent) return;
    FTransparent = value;
    Changed();
}

void TGraphic::Progress(TProgressStage stage, std::uint8_t percentDone, bool redrawNow, const TRect& rect,
                        const std::string& message)
{
    // Without a listener the notification is simply dropped.
    if (OnProgress) OnProgress(*this, stage, percentDone, redrawNow, rect, message);
}

void TGraphic::Changed()
{
    if (OnChange) OnChange(*this);
}

}  // namespace platform
