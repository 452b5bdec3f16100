// Small helpers the window tests share: a scratch directory, whole-file
// reads, and the plain 200 answer a test server sends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

// A scratch path for `name` under the system's temporary directory, one for
// each platform the windows' tests run on (CTest may run a test on two of
// them at once) and each test process (the normal and the sanitizer build,
// or two checkouts, may run the same test at once).
inline std::filesystem::path ScratchPath(const std::string& name)
{
    static const std::string process = std::to_string(std::random_device{}());
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    return std::filesystem::temp_directory_path() /
           ((platform && *platform ? name + "-" + platform : name) + "-" + process);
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

inline std::string Answer200(const std::string& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}
