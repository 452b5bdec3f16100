// A GoogleTest executable of the window tests' kind, run under wine by
// ctest through scripts/windows/wine-run (CMAKE_CROSSCOMPILING_EMULATOR).
// It sets no platform itself: the one ctest names must reach it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>

#include <filesystem>

TEST(QtUnderWine, RunsOnThePlatformThatCTestNames)
{
    EXPECT_EQ(QGuiApplication::platformName().toStdString(), "offscreen");
    // Offscreen Qt on Windows reads fonts from QT_QPA_FONTDIR alone.
    EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("Tahoma")));
}

TEST(QtUnderWine, ClickReachesTheButton)
{
    // The label is Cyrillic, and the button is 157 x 24, so the point (10, 10) used below lies
    // inside it.
    QPushButton button(QStringLiteral("Погода"));
    button.setGeometry(5, 187, 157, 24);
    button.show();
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
    const QPointF at(10, 10);
    QMouseEvent press(QEvent::MouseButtonPress, at, button.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The last button argument is the state after the event: left still held on the press, none on
    // the release.
    QMouseEvent release(QEvent::MouseButtonRelease, at, button.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // sendEvent delivers at once, so clicks is up to date without an event loop. The press must
    // come first, as a button emits clicked on a release that follows its own press.
    QCoreApplication::sendEvent(&button, &press);
    QCoreApplication::sendEvent(&button, &release);
    EXPECT_EQ(clicks, 1);
}

TEST(QtUnderWine, LinkedImagePluginsDecodeTheProgramsImages)
{
    // A picture that cannot be read gives a null QImage of size 0x0, which fails here.
    EXPECT_EQ(QImage(QStringLiteral(":/probe/town.jpg")).size(), QSize(319, 163));
    EXPECT_FALSE(QImage(QStringLiteral(":/probe/weather.ico")).isNull());
}

TEST(QtUnderWine, FileInAFolderWithACyrillicName)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString folder = temp.filePath(QStringLiteral("Погода в Вельмирске"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile file(QDir(folder).filePath(QStringLiteral("gis.png")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("png");
    // Closing flushes the three bytes before std::filesystem, given the same folder as a wide
    // string, measures them.
    file.close();
    const std::filesystem::path path = std::filesystem::path(folder.toStdWString()) / L"gis.png";
    EXPECT_EQ(std::filesystem::file_size(path), 3u);
}

int main(int argc, char* argv[])
{
    // Widgets and font queries need the application object, so it is built before any test runs.
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
