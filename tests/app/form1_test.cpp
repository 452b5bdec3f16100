// The main window as a user meets it: its layout, texts and frame, where it
// appears, and what closing it removes.
#include <gtest/gtest.h>

#include <QFrame>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <filesystem>
#include <fstream>

#include "app/Unit1.h"
#include "common/QtApp.h"
#include "common/TestFiles.h"
#include "platform/ui/Image.h"
#include "platform/ui/Panel.h"

namespace {

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureQtApp();
        PictureDirectory.clear();
        WrittenPictureFile.clear();
        form = std::make_unique<TForm1>();
    }
    void TearDown() override
    {
        PictureDirectory.clear();
        WrittenPictureFile.clear();
    }
    std::unique_ptr<TForm1> form;
};

}  // namespace

TEST_F(MainWindow, LayoutAndTexts)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Погода"));
    EXPECT_EQ(form->size(), QSize(165, 220));
    EXPECT_EQ(form->minimumSize(), form->maximumSize()) << "fixed size";

    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);

    EXPECT_EQ(form->Button1->text(), QStringLiteral("Погода"));
    EXPECT_EQ(form->Button1->geometry(), QRect(5, 187, 157, 24));
    EXPECT_EQ(form->ProgressBar1->geometry(), QRect(5, 168, 157, 11));
    EXPECT_EQ(form->ProgressBar1->minimum(), 0);
    EXPECT_EQ(form->ProgressBar1->maximum(), 100);
    EXPECT_EQ(form->ProgressBar1->value(), 0);
    EXPECT_EQ(form->Panel1->geometry(), QRect(4, 4, 157, 158));
    EXPECT_EQ(form->Panel1->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(form->Image1->parentWidget(), form->Panel1);
    EXPECT_EQ(form->Image1->geometry(), QRect(4, 4, 150, 150));
    EXPECT_TRUE(form->Image1->AutoSize());
    EXPECT_TRUE(form->Image1->Center());
    EXPECT_TRUE(form->Image1->Proportional());
    EXPECT_EQ(form->Image1->Picture().Graphic(), nullptr);
    EXPECT_EQ(form->font().pixelSize(), 11);
    EXPECT_EQ(form->font().family(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(form->palette().color(QPalette::Window), form->palette().color(QPalette::Button));
}

TEST_F(MainWindow, CentredOnFirstShowOnlyThenKeepsItsPlace)
{
    form->show();
    QApplication::processEvents();
    // The frame, title bar included, is what is centred on the work area
    // (on the windows platform the frame is a real one).
    const QRect area = form->screen()->availableGeometry();
    const QRect frame = form->frameGeometry();
    EXPECT_LE((frame.center() - area.center()).manhattanLength(), 1) << "frame " << frame.x() << "," << frame.y()
                                                                       << " " << frame.width() << "x" << frame.height();

    form->move(30, 40);
    form->hide();
    form->show();
    QApplication::processEvents();
    EXPECT_EQ(form->pos(), QPoint(30, 40));
    form->hide();
}

TEST_F(MainWindow, FormCloseDeletesOnlyThePictureOfARecordedFetch)
{
    TempDir dir("form1_test_close");
    const auto picture = dir.path / "gis.png";
    const auto here = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);

    // No fetch in this run: nothing is deleted, not even a gis.png in the
    // current directory.
    std::ofstream(picture) << "old";
    TCloseAction action = TCloseAction::caHide;
    form->FormClose(form.get(), action);
    EXPECT_TRUE(std::filesystem::exists(picture));
    EXPECT_EQ(action, TCloseAction::caHide);

    // A fetch recorded the folder but wrote nothing: the file is not this
    // run's, and stays.
    PictureDirectory = dir.path;
    form->FormClose(form.get(), action);
    EXPECT_TRUE(std::filesystem::exists(picture));

    WrittenPictureFile = picture;
    form->FormClose(form.get(), action);
    EXPECT_FALSE(std::filesystem::exists(picture));

    // A missing file is no error.
    form->FormClose(form.get(), action);
    std::filesystem::current_path(here);
}

TEST_F(MainWindow, ClosingEndsTheProgram)
{
    form->show();
    EXPECT_TRUE(RunEventLoopUntilQuit([&] { form->close(); }));
    EXPECT_FALSE(form->isVisible());
}
