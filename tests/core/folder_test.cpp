// A file in a folder whose name is not ASCII, as a Russian user's profile
// folder often is: the fetch's path steps (the current directory,
// DIRECTORY/gis.png, save, read back, delete) on the streams alone, so that
// they run wherever the core runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"

namespace {

using platform::PathText;

TEST(CyrillicFolder, FileIsSavedReadAndDeletedThere)
{
    const std::filesystem::path here = std::filesystem::current_path();
    const std::filesystem::path town =
        std::filesystem::temp_directory_path() / ("folder_test_" + std::to_string(std::random_device{}())) /
        std::filesystem::path(u8"Вельмирск");
    std::filesystem::remove_all(town.parent_path());
    std::filesystem::create_directories(town);
    std::filesystem::current_path(town);

    // The directory as the fetch records it, and the file in it.
    const std::filesystem::path directory = std::filesystem::current_path();
    EXPECT_EQ(PathText(directory.filename()), PathText(std::filesystem::path(u8"Вельмирск")));
    const std::filesystem::path file = directory / "gis.png";

    std::vector<std::uint8_t> bytes(300);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 7 + 1);
    platform::TMemoryStream body;
    body.WriteBuffer(bytes.data(), std::int64_t(bytes.size()));
    body.SaveToFile(file);
    EXPECT_TRUE(std::filesystem::exists(town / "gis.png"));
    EXPECT_EQ(std::filesystem::file_size(town / "gis.png"), bytes.size());

    platform::TMemoryStream back;
    back.LoadFromFile(file);
    EXPECT_EQ(std::vector<std::uint8_t>(back.Memory(), back.Memory() + back.Size()), bytes);

    std::error_code ignored;
    EXPECT_TRUE(std::filesystem::remove(file, ignored));
    EXPECT_FALSE(std::filesystem::exists(town / "gis.png"));

    // A file that cannot be opened names its path in UTF-8.
    try {
        platform::TFileStream missing(file, platform::TFileMode::fmOpenRead);
        ADD_FAILURE() << "the file was deleted";
    } catch (const platform::EFOpenError& e) {
        EXPECT_NE(e.Message().find(PathText(file)), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find(PathText(std::filesystem::path(u8"Вельмирск"))), std::string::npos) << e.Message();
    }

    std::filesystem::current_path(here);
    std::filesystem::remove_all(town.parent_path());
}

}  // namespace
