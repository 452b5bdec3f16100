#include "platform/core/AtomicSave.h"

#include <atomic>
#include <random>
#include <string>
#include <system_error>

#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"

namespace platform {

namespace {

// A name beside path that no other writer picks: the file name, a random
// tag and a count of this process's saves.
std::filesystem::path PartialPath(const std::filesystem::path& path)
{
    static const unsigned tag = std::random_device{}();
    static std::atomic<unsigned> count = 0;
    std::filesystem::path partial = path;
    partial += "." + std::to_string(tag) + "-" + std::to_string(++count) + ".part";
    return partial;
}

}  // namespace

void SaveFileAtomically(const std::filesystem::path& path, const void* data, std::int64_t size)
{
    const std::filesystem::path partial = PartialPath(path);
    try {
        {
            TFileStream out(partial, TFileMode::fmCreate);
            out.WriteBuffer(data, size);
            out.Close();
        }
        std::error_code renamed;
        std::filesystem::rename(partial, path, renamed);  // replaces path where it exists
        if (renamed) throw EFCreateError(SFCreateError, {PathText(path), renamed.message()});
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        throw;
    }
}

}  // namespace platform
