// Small helpers the window tests share: a scratch directory, whole-file
// reads, the About window's picture as the source tree holds it, and the
// plain 200 answer a test server sends.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifdef _WIN32
#include <process.h>
inline int CurrentProcessId() { return _getpid(); }
#else
#include <unistd.h>
inline int CurrentProcessId() { return int(::getpid()); }
#endif

// A scratch path for `name` under the system's temporary directory, one for
// each process: CTest may run a test on two platforms at once, and other
// checkouts on the same machine run the same tests into the same directory.
inline std::filesystem::path ScratchPath(const std::string& name)
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const std::string suffix = "-" + std::to_string(CurrentProcessId());
    return std::filesystem::temp_directory_path() / ((platform && *platform ? name + "-" + platform : name) + suffix);
}

// A fresh directory under the system's temporary directory, removed again
// when the helper goes.
class TempDir {
public:
    explicit TempDir(const char* name) : path(ScratchPath(name))
    {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline const std::filesystem::path AboutPicturePath =
    std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "about" / "assets" / "town.jpg";

inline std::vector<std::uint8_t> AboutPictureBytes()
{
    const std::string bytes = ReadFile(AboutPicturePath);
    return {bytes.begin(), bytes.end()};
}

// extra: header lines, each ended by CR LF.
inline std::string Answer200(const std::string& body, const std::string& extra = "")
{
    return "HTTP/1.1 200 OK\r\n" + extra + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}
