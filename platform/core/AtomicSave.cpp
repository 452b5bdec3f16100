#include "platform/core/AtomicSave.h"

#include <atomic>
#include <cerrno>
#include <fstream>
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

std::string LastError()
{
    return std::error_code(errno, std::generic_category()).message();
}

}  // namespace

void SaveFileAtomically(const std::filesystem::path& path, const void* data, std::int64_t size)
{
    const std::filesystem::path partial = PartialPath(path);
    try {
        {
            errno = 0;
            std::ofstream out(partial, std::ios::binary | std::ios::trunc);
            if (!out) throw EFCreateError(SFCreateError, {PathText(partial), LastError()});
            if (size > 0) out.write(static_cast<const char*>(data), std::streamsize(size));
            out.flush();
            out.close();
            if (!out) throw EWriteError(std::string(SWriteError));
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
