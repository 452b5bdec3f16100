// Writing a tool's output file so that it is either replaced whole or left
// as it was: the file is made in memory first and saved by
// platform::SaveFileAtomically (a new file beside it, renamed over it only
// once written and closed). A failed write (a full disk, a directory in the
// way, no permission) leaves the old file and nothing beside it. QSaveFile
// would not do: under a full disk the PNG writer's failed writes reach
// neither QImage::save nor QSaveFile::commit, which then put the cut file in
// the old one's place.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <filesystem>
#include <optional>

#include "platform/core/AtomicSave.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"

namespace tools {

// path: a command-line argument, taken as platform::PathFromText takes it.
inline bool WriteFileAtomically(const char* path, const QByteArray& bytes)
{
    const std::optional<std::filesystem::path> file = platform::PathFromText(path);
    if (!file) return false;
    try {
        platform::SaveFileAtomically(*file, bytes.constData(), bytes.size());
        return true;
    } catch (const platform::Exception&) {
        return false;
    }
}

inline bool SaveImageAtomically(const QImage& image, const char* path, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    return buffer.open(QIODevice::WriteOnly) && image.save(&buffer, format) && WriteFileAtomically(path, bytes);
}

}  // namespace tools
