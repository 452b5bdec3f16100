// Streams and the message formatting that every error goes through.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <random>
#include <string>
#include <new>
#include <utility>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace platform;

TEST(FormatMessage, FillsPlaceholdersLeftToRight)
{
    EXPECT_EQ(FormatMessage("Cannot load image. CRC error found in %s file.", {"PNG"}),
              "Cannot load image. CRC error found in PNG file.");
    EXPECT_EQ(FormatMessage("Cannot load image. %s not supported for %s files.", {"The compression scheme is", "PNG"}),
              "Cannot load image. The compression scheme is not supported for PNG files.");
    EXPECT_EQ(FormatMessage("%s and %s", {"one"}), "one and %s");
    EXPECT_EQ(FormatMessage("100%% %s", {"sure"}), "100% sure");
    EXPECT_STREQ(EReadError("x").ClassName(), "EReadError");
}

TEST(MemoryStream, ShortReadRaisesTheReadError)
{
    TMemoryStream stream;
    const char data[] = "abcdef";
    stream.WriteBuffer(data, 6);
    EXPECT_EQ(stream.Size(), 6);
    EXPECT_EQ(stream.Position(), 6);

    stream.SetPosition(2);
    char got[4] = {};
    stream.ReadBuffer(got, 4);
    EXPECT_EQ(std::string(got, 4), "cdef");

    stream.SetPosition(4);
    try {
        stream.ReadBuffer(got, 3);
        FAIL() << "only two bytes were left";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), "Stream read error");
    }

    // Seeking past the end is allowed; reading there yields nothing.
    EXPECT_EQ(stream.Seek(100, TSeekOrigin::soCurrent), 106);
    EXPECT_EQ(stream.Remaining(), 0);
    EXPECT_EQ(stream.Read(got, 1), 0);
}

// The block is managed by hand: a size that grows again after a shrink must
// read zeros, not the old bytes, and a moved stream takes the block whole.
TEST(MemoryStream, SizeReserveAndMove)
{
    TMemoryStream stream;
    stream.WriteBuffer("abcdef", 6);
    stream.SetSize(2);
    EXPECT_EQ(stream.Position(), 2);
    stream.SetSize(5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.Memory()), 5), std::string("ab\0\0\0", 5));

    stream.Reserve(1000);
    EXPECT_EQ(stream.Capacity(), 1000);
    EXPECT_EQ(stream.Size(), 5);
    stream.Reserve(10);  // never shrinks
    EXPECT_EQ(stream.Capacity(), 1000);

    TMemoryStream moved(std::move(stream));
    EXPECT_EQ(moved.Size(), 5);
    EXPECT_EQ(moved.Memory()[1], 'b');
    EXPECT_EQ(stream.Size(), 0);
    stream.WriteBuffer("x", 1);  // the emptied stream is usable again
    EXPECT_EQ(stream.Memory()[0], 'x');
    moved.Clear();
    EXPECT_EQ(moved.Size(), 0);
    EXPECT_EQ(moved.Capacity(), 0);
}

namespace {

// "0123456789" saved to a file of that name in the temporary directory.
std::filesystem::path TenDigitFile(const char* name)
{
    const auto path = std::filesystem::temp_directory_path() / name;
    TMemoryStream memory;
    memory.WriteBuffer("0123456789", 10);
    memory.SaveToFile(path);
    return path;
}

}  // namespace

TEST(FileStream, WritesReadsAndRefusesMissingFiles)
{
    const auto path = TenDigitFile("streams_test_file.bin");
    {
        TFileStream file(path, TFileMode::fmOpenRead);
        EXPECT_EQ(file.Size(), 10);
        file.Seek(-3, TSeekOrigin::soEnd);
        char tail[3];
        file.ReadBuffer(tail, 3);
        EXPECT_EQ(std::string(tail, 3), "789");
        EXPECT_THROW(file.ReadBuffer(tail, 1), EReadError);
    }
    std::filesystem::remove(path);
    EXPECT_THROW(TFileStream(path, TFileMode::fmOpenRead), EFOpenError);
    EXPECT_THROW(TFileStream(path.parent_path() / "no-such-dir" / "x", TFileMode::fmCreate), EFCreateError);
}

#ifndef _WIN32
// Only regular files are read: what else a name can stand for is refused at
// the open, a FIFO without a writer too, where the open would wait for one.
TEST(FileStream, ReadsOnlyRegularFiles)
{
    const auto dir = std::filesystem::temp_directory_path() / "streams_test_special";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto fifo = dir / "fifo.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto regular = TenDigitFile("streams_test_special/regular.png");
    const auto link = dir / "link.png";
    std::filesystem::create_symlink(regular, link);
    const auto deviceLink = dir / "zero.png";
    std::filesystem::create_symlink("/dev/zero", deviceLink);

    struct Case {
        std::filesystem::path Path;
        const char* Why;  // nullptr: read
    } cases[] = {
        {regular, nullptr},
        {link, nullptr},  // a link to a regular file is that file
        {dir, "Is a directory"},
        {fifo, "Not a regular file"},
        {"/dev/null", "Not a regular file"},
        {deviceLink, "Not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path.string());
        // A blocked open is freed by a writer, so that the case fails
        // instead of hanging the test.
        auto opened = std::async(std::launch::async, [&] {
            try {
                TFileStream file(c.Path, TFileMode::fmOpenRead);
                return std::string();
            } catch (const EFOpenError& e) {
                return e.Message();
            }
        });
        if (opened.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
            ADD_FAILURE() << "the open waits";
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            opened.wait();
            ::close(writer);
            continue;
        }
        const std::string message = opened.get();
        if (c.Why)
            EXPECT_NE(message.find(c.Why), std::string::npos) << message;
        else
            EXPECT_EQ(message, "");
    }
    std::filesystem::remove_all(dir);
}
#endif

#ifdef _WIN32
// A device's name is no file to read, nor is a directory.
TEST(FileStream, ReadsOnlyRegularFiles)
{
    const auto regular = TenDigitFile("streams_test_regular.png");
    struct Case {
        std::filesystem::path Path;
        const char* Why;  // nullptr: read; "": refused for whatever reason
    } cases[] = {
        {regular, nullptr},
        {"NUL", "Not a regular file"},
        {std::filesystem::temp_directory_path(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path.string());
        std::string message;
        try {
            TFileStream file(c.Path, TFileMode::fmOpenRead);
        } catch (const EFOpenError& e) {
            message = e.Message();
        }
        if (!c.Why) {
            EXPECT_EQ(message, "");
        } else {
            EXPECT_NE(message, "");
            EXPECT_NE(message.find(c.Why), std::string::npos) << message;
        }
    }
    std::filesystem::remove(regular);
}
#endif

// Positions past 2 GiB, where a 32-bit file offset would wrap, on a sparse
// file (the gap takes no disk space).
TEST(FileStream, SeeksAndSizesPastTwoGigabytes)
{
    const auto path =
        std::filesystem::temp_directory_path() / ("streams_test_large_" + std::to_string(std::random_device{}()));
    constexpr std::int64_t far = (std::int64_t(1) << 31) + 4;  // 2 GiB + 4
    {
        TFileStream file(path, TFileMode::fmCreate);
        EXPECT_EQ(file.Seek(far, TSeekOrigin::soBeginning), far);
        file.WriteBuffer("x", 1);
        EXPECT_EQ(file.Position(), far + 1);
        EXPECT_EQ(file.Size(), far + 1);
    }
    {
        TFileStream file(path, TFileMode::fmOpenRead);
        EXPECT_EQ(file.Size(), far + 1);
        EXPECT_EQ(file.Position(), 0);
        EXPECT_EQ(file.Seek(-1, TSeekOrigin::soEnd), far);
        char got = 0;
        file.ReadBuffer(&got, 1);
        EXPECT_EQ(got, 'x');
        EXPECT_EQ(file.Seek(-(far + 1), TSeekOrigin::soCurrent), 0);
        EXPECT_EQ(file.Seek(std::int64_t(1) << 32, TSeekOrigin::soCurrent), std::int64_t(1) << 32);
        EXPECT_EQ(file.Remaining(), 0);
    }
    std::filesystem::remove(path);
}

TEST(OutOfResources, AllocationFailuresBecomeOneError)
{
    EXPECT_EQ(Allocating([] { return 7; }), 7);
    try {
        Allocating([]() -> int { throw std::bad_alloc(); });
        ADD_FAILURE() << "no exception";
    } catch (const EOutOfResources& e) {
        EXPECT_EQ(e.Message(), "Out of system resources");
    }
#if !defined(__SANITIZE_ADDRESS__)
    // A real allocation that cannot succeed (under the address sanitizer it
    // would end the process instead of failing).
    TMemoryStream stream;
    EXPECT_THROW(stream.SetSize(std::int64_t(1) << 62), EOutOfResources);
    EXPECT_EQ(stream.Size(), 0);
#endif
}

TEST(FileStream, RefusedSeeksRaiseAndFailedWritesAreReported)
{
    const auto path = TenDigitFile("streams_test_seek.bin");
    {
        TFileStream file(path, TFileMode::fmOpenRead);
        file.Seek(4, TSeekOrigin::soBeginning);
        try {
            file.Seek(-5, TSeekOrigin::soCurrent);
            ADD_FAILURE() << "a seek before the start landed somewhere";
        } catch (const EStreamError& e) {
            EXPECT_EQ(e.Message(), "Stream seek error");
        }
        EXPECT_EQ(file.Position(), 4) << "a refused seek leaves the position";
    }
    std::filesystem::remove(path);

    // A device that takes no bytes: the failure shows at the latest when the
    // buffered bytes are handed on.
    if (std::filesystem::exists("/dev/full")) {
        TFileStream full("/dev/full", TFileMode::fmCreate);
        const std::vector<char> block(1 << 20, 'x');
        EXPECT_THROW(
            {
                full.WriteBuffer(block.data(), std::int64_t(block.size()));
                full.Flush();
            },
            EWriteError);
    }
}

// On Windows the text must be UTF-8; elsewhere a file name is bytes, and
// every text names the file of exactly those bytes (a name written in
// another encoding stays reachable).
TEST(PathFromText, TakesUtf8OnWindowsAndBytesElsewhere)
{
    struct TCase {
        const char* Name;
        std::string Text;
        bool Valid;
    };
    const TCase cases[] = {
        {"ASCII", "dir/file.png", true},
        {"Cyrillic", "\xD0\x9F\xD0\xBE\xD0\xB3\xD0\xBE\xD0\xB4\xD0\xB0/gis.png", true},  // Погода
        {"three bytes", "\xE2\x82\xAC", true},                                           // U+20AC
        {"four bytes, the last code point", "\xF4\x8F\xBF\xBF", true},                   // U+10FFFF
        {"empty", "", true},
        {"a lone continuation byte", "a\x80", false},
        {"an overlong slash", "\xC0\xAF", false},
        {"an overlong three-byte form", "\xE0\x80\xAF", false},
        {"a surrogate", "\xED\xA0\x80", false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false},
        {"a sequence cut short", "\xD0", false},
        {"a lead byte before ASCII", "\xE2\x82" "a", false},
        {"a byte never in UTF-8", "\xFF", false},
        {"a Windows-1251 name", "\xCF\xEE\xE3\xEE\xE4\xE0", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto path = platform::PathFromText(c.Text);
#ifdef _WIN32
        ASSERT_EQ(path.has_value(), c.Valid);
        if (c.Valid) {
            EXPECT_EQ(platform::PathText(*path), c.Text);
        }
#else
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(path->native(), c.Text);
#endif
    }

    // The path names the file its UTF-8 text names, on Windows too.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("path_from_text_" + std::to_string(std::random_device{}())) / std::filesystem::path(u8"Погода");
    std::filesystem::create_directories(dir);
    const std::string text = platform::PathText(dir) + "/\xD0\xA1\xD0\xB5\xD0\xB3\xD0\xBE\xD0\xB4\xD0\xBD\xD1\x8F.png";
    platform::TFileStream(*platform::PathFromText(text), platform::TFileMode::fmCreate).WriteBuffer("x", 1);
    EXPECT_TRUE(std::filesystem::exists(dir / std::filesystem::path(u8"Сегодня.png")));
    std::filesystem::remove_all(dir.parent_path());
}
