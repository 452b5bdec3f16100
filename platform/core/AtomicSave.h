// Saving a file so that it is either replaced whole or left as it was.
#pragma once

#include <cstdint>
#include <filesystem>

namespace platform {

// Writes the bytes to a new file beside path, flushes and closes it, and only
// then renames it over path, which a reader therefore sees either with its
// old contents or with all of the new ones. When any step fails the partial
// file is removed, path is untouched, and EFCreateError or EWriteError is
// raised.
void SaveFileAtomically(const std::filesystem::path& path, const void* data, std::int64_t size);

}  // namespace platform
