// An atomic save replaces the file whole or leaves it as it was, and never
// leaves a partial file beside it.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/core/AtomicSave.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"

namespace {

std::string Read(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int EntriesIn(const std::filesystem::path& dir)
{
    return int(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()));
}

class AtomicSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        Dir = std::filesystem::temp_directory_path() /
              ("atomic_save_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(Dir);
        std::filesystem::create_directories(Dir);
        std::ofstream(Dir / "gis.png", std::ios::binary) << "old contents";
    }
    void TearDown() override { std::filesystem::remove_all(Dir); }
    std::filesystem::path Dir;
};

TEST_F(AtomicSave, ReplacesTheOldFileWhole)
{
    const std::string fresh(5000, 'n');
    platform::SaveFileAtomically(Dir / "gis.png", fresh.data(), std::int64_t(fresh.size()));
    EXPECT_EQ(Read(Dir / "gis.png"), fresh);
    platform::SaveFileAtomically(Dir / "gis.png", nullptr, 0);
    EXPECT_EQ(Read(Dir / "gis.png"), "");
    EXPECT_EQ(EntriesIn(Dir), 1);
}

#ifndef _WIN32  // a file-size limit needs POSIX
// Every way the platform saves a file: a save that fails half-way leaves the
// old file whole, and nothing beside it.
TEST_F(AtomicSave, AWriteThatFailsHalfWayLeavesTheOldFile)
{
    const std::string fresh(5000, 'n');
    platform::TMemoryStream memory;
    memory.WriteBuffer(fresh.data(), std::int64_t(fresh.size()));
    const struct {
        const char* Name;
        std::function<void(const std::filesystem::path&)> Save;
    } savers[] = {
        {"SaveFileAtomically",
         [&](const std::filesystem::path& path) {
             platform::SaveFileAtomically(path, fresh.data(), std::int64_t(fresh.size()));
         }},
        {"TMemoryStream::SaveToFile", [&](const std::filesystem::path& path) { memory.SaveToFile(path); }},
    };
    for (const auto& saver : savers) {
        SCOPED_TRACE(saver.Name);
        // A 2 KiB file-size limit stands in for a full disk.
        rlimit old{};
        ::getrlimit(RLIMIT_FSIZE, &old);
        const auto handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lower = old;
        lower.rlim_cur = 2048;
        ::setrlimit(RLIMIT_FSIZE, &lower);
        EXPECT_THROW(saver.Save(Dir / "gis.png"), platform::EWriteError);
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, handler);

        EXPECT_EQ(Read(Dir / "gis.png"), "old contents");
        EXPECT_EQ(EntriesIn(Dir), 1);
    }
}
#endif

TEST_F(AtomicSave, AFileThatCannotBeMadeIsAnError)
{
    EXPECT_THROW(platform::SaveFileAtomically(Dir / "missing" / "gis.png", "x", 1), platform::EFCreateError);
    // A directory in the way of the rename: the partial file goes again.
    std::filesystem::create_directories(Dir / "taken" / "inner");
    EXPECT_THROW(platform::SaveFileAtomically(Dir / "taken", "x", 1), platform::EFCreateError);
    EXPECT_EQ(EntriesIn(Dir), 2);
}

}  // namespace
