#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/core/ConsoleText.h"

namespace {

// What a stream that is no console (a file, as a pipe would be) received.
std::string Written(std::FILE* file)
{
    std::fflush(file);
    std::rewind(file);
    std::string bytes;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.append(chunk, n);
    return bytes;
}

}  // namespace

// To a file the text goes as its bytes, whole: a formatted line longer than
// any buffer of the formatting, Cyrillic UTF-8 and an embedded NUL included.
TEST(ConsoleText, AFileGetsTheUtf8BytesWhole)
{
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    const std::string name(20000, 'x');
    const std::string cyrillic = "\xD0\x9F\xD0\xBE\xD0\xB3\xD0\xBE\xD0\xB4\xD0\xB0";  // Погода
    EXPECT_TRUE(platform::PrintText(file, "error %s: %s %zu", cyrillic.c_str(), name.c_str(), name.size()));
    EXPECT_TRUE(platform::WriteText(file, std::string("|a\0b", 4)));
    EXPECT_EQ(Written(file), "error " + cyrillic + ": " + name + " 20000" + std::string("|a\0b", 4));
    std::fclose(file);
}
