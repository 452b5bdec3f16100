// The picture holder: lookup of picture classes by extension, and what a
// failed or successful load leaves installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/Exceptions.h"
#include "platform/graphics/Picture.h"
#include "platform/core/Streams.h"

using namespace platform;

namespace {

// A picture whose file holds "W H" as text, or "fail" to refuse loading.
class TTextPicture : public TGraphic {
public:
    // Reads the whole stream as text. The refusal comes before either size field is written, and
    // text that doesn't parse leaves the sizes at 0 without raising.
    void LoadFromStream(TStream& stream) override
    {
        std::string text(std::size_t(stream.Size()), '\0');
        stream.ReadBuffer(text.data(), std::int64_t(text.size()));
        if (text == "fail") throw EInvalidGraphic("refused");
        std::sscanf(text.c_str(), "%d %d", &FWidth, &FHeight);
    }
    std::int32_t Width() const override { return FWidth; }
    std::int32_t Height() const override { return FHeight; }
    void DrawToCanvas(TCanvas&, const TRect&) override {}
    const char* Kind = "text";

private:
    int FWidth = 0;
    int FHeight = 0;
};

class TOtherPicture : public TTextPicture {
public:
    TOtherPicture() { Kind = "other"; }
};

// Lookup hands back the address of the registered object and the tests compare those addresses, so
// both class records live at namespace scope and outlast each registration.
const TGraphicClass TextClass{"TTextPicture", [] { return std::unique_ptr<TGraphic>(new TTextPicture); }};
const TGraphicClass OtherClass{"TOtherPicture", [] { return std::unique_ptr<TGraphic>(new TOtherPicture); }};

// Registrations are shared by the whole process, so each test adds TextClass on entry and removes
// it on exit; otherwise they would leak into later tests.
class PictureHolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder carries the test's name, so tests that run at the same time don't touch each
        // other's files.
        dir = std::filesystem::temp_directory_path() /
              ("picture_test_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(dir);
        TPicture::RegisterFileFormat("tpx", "Test pictures", TextClass);
    }
    void TearDown() override
    {
        TPicture::UnregisterGraphicClass(TextClass);
        // Most tests never register OtherClass, and the one that does has already removed it, so
        // unregistering an absent class has to be harmless.
        TPicture::UnregisterGraphicClass(OtherClass);
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path Write(const std::string& name, const std::string& text)
    {
        // The stream is a temporary that is closed at the end of the statement, so the file is
        // complete before its path is returned.
        std::ofstream(dir / name, std::ios::binary) << text;
        return dir / name;
    }
    std::filesystem::path dir;
};

}  // namespace

TEST_F(PictureHolder, FindsClassesByExtensionIgnoringCaseAndLastRegisteredWins)
{
    EXPECT_EQ(TPicture::FindGraphicClass("tpx"), &TextClass);
    EXPECT_EQ(TPicture::FindGraphicClass("TPX"), &TextClass);
    // A mere prefix of a registered extension must not match.
    EXPECT_EQ(TPicture::FindGraphicClass("tp"), nullptr);

    TPicture::RegisterFileFormat("TpX", "Other test pictures", OtherClass);
    EXPECT_EQ(TPicture::FindGraphicClass("tpx"), &OtherClass);
    // Removing the later class brings the earlier one back, so a second registration hides the
    // first instead of replacing it.
    TPicture::UnregisterGraphicClass(OtherClass);
    EXPECT_EQ(TPicture::FindGraphicClass("tpx"), &TextClass);
}

TEST_F(PictureHolder, TakesTheTextAfterTheLastDot)
{
    TPicture picture;
    // Splitting at the first dot would look for "png.tpx", which nobody registered.
    picture.LoadFromFile(Write("archive.png.tpx", "3 4"));
    EXPECT_EQ(picture.Width(), 3);
    EXPECT_EQ(picture.Height(), 4);
}

TEST_F(PictureHolder, LoadsFromAFolderWithACyrillicName)
{
    // The path goes to the stream as a path: narrow text would pass through
    // Windows' ANSI code page and name another file.
    const std::filesystem::path town = dir / std::filesystem::path(u8"Вельмирск");
    std::filesystem::create_directories(town);
    std::ofstream(town / "gis.tpx", std::ios::binary) << "3 2";
    TPicture picture;
    picture.LoadFromFile(town / "gis.tpx");
    EXPECT_EQ(picture.Width(), 3);
    EXPECT_EQ(picture.Height(), 2);
}

TEST_F(PictureHolder, UnknownExtensionRaisesAndKeepsThePicture)
{
    TPicture picture;
    picture.LoadFromFile(Write("a.tpx", "5 6"));
    // The picture keeps ownership; the pointer only serves to show later that the very same object
    // is still installed.
    TGraphic* before = picture.Graphic();
    try {
        picture.LoadFromFile(Write("a.xyz", "7 8"));
        FAIL() << "no class is registered for .xyz";
    } catch (const EInvalidGraphic& e) {
        // The message shows the extension with its dot, although formats are registered without
        // one.
        EXPECT_EQ(e.Message(), "Unknown picture file extension (.xyz)");
    }
    EXPECT_EQ(picture.Graphic(), before);
}

TEST_F(PictureHolder, FailedLoadKeepsThePreviousPictureAndSendsNoChange)
{
    TPicture picture;
    int changes = 0;
    picture.OnChange = [&](TPicture&) { ++changes; };
    picture.LoadFromFile(Write("good.tpx", "10 20"));
    ASSERT_EQ(changes, 1);
    TGraphic* before = picture.Graphic();

    // The two failures come at different stages: the first file opens but its graphic refuses the
    // content, the second can't be opened at all. Neither may replace the installed graphic or
    // call OnChange.
    EXPECT_THROW(picture.LoadFromFile(Write("bad.tpx", "fail")), EInvalidGraphic);
    EXPECT_THROW(picture.LoadFromFile(dir / "missing.tpx"), EFOpenError);
    EXPECT_EQ(picture.Graphic(), before);
    EXPECT_EQ(picture.Width(), 10);
    EXPECT_EQ(changes, 1);

    // A failed load must not leave the holder stuck: the next good file installs normally and
    // sends exactly one more change.
    picture.LoadFromFile(Write("next.tpx", "30 40"));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(picture.Width(), 30);
    EXPECT_EQ(picture.Height(), 40);
}
