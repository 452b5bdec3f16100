// The fixture of the tests that press "Погода": each test runs in a scratch
// directory of its own (CTest runs them side by side), with no fetch
// recorded, and leaves the directory it started in as it was, whichever way
// it ends.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QUrl>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "common/QtApp.h"
#include "common/TestFiles.h"
#include "net/support/RawServer.h"
#include "platform/net/HttpClient.h"

class TFetchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureQtApp();
        FHere = std::filesystem::current_path();
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        FDir = std::make_unique<TempDir>((std::string(test->test_suite_name()) + "_" + test->name()).c_str());
        std::filesystem::current_path(FDir->path);
        PictureDirectory.clear();
        WrittenPictureFile.clear();
    }
    void TearDown() override
    {
        PictureDirectory.clear();
        WrittenPictureFile.clear();
        std::filesystem::current_path(FHere);
        FDir.reset();
    }
    static void PointAt(TForm1& form, const testing_support::TRawServer& server)
    {
        form.IdHTTP1->MapToLoopback(QUrl(QString::fromLatin1(InformerUrl)).host().toStdString(), 80, server.Port());
    }
    std::filesystem::path Picture() const { return FDir->path / "gis.png"; }
    // The names of the files in the directory.
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(FDir->path))
            names.push_back(entry.path().filename().string());
        return names;
    }

private:
    std::unique_ptr<TempDir> FDir;
    std::filesystem::path FHere;
};
