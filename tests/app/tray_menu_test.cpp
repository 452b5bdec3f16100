// The tray icon and its menu: the items, when the menu opens, and what each
// item does to the program's windows.
#include <gtest/gtest.h>

#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

#include <filesystem>
#include <fstream>
#include <memory>

#include "about/Unit2.h"
#include "app/Unit1.h"
#include "common/QtApp.h"
#include "common/TestFiles.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/Image.h"

namespace {

// These are the tests of the XEmbed tray: with no session bus there is no
// StatusNotifierWatcher that could make Qt choose its D-Bus tray instead
// (tray_status_notifier_test.py tests that one).
const bool NoSessionBus = qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tray_menu_test/bus");

// Behaves as Qt's X11 tray icon window does: it reports the right button
// as a Context activation on the press, the left button as Trigger, a left
// double click as DoubleClick.
class IconWindow : public QWidget {
public:
    explicit IconWindow(QSystemTrayIcon* icon) : FIcon(icon) { resize(22, 22); }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::RightButton) emit FIcon->activated(QSystemTrayIcon::Context);
        if (event->button() == Qt::LeftButton) emit FIcon->activated(QSystemTrayIcon::Trigger);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) emit FIcon->activated(QSystemTrayIcon::DoubleClick);
    }

private:
    QSystemTrayIcon* FIcon;
};

void sendMouse(QWidget* widget, QEvent::Type type, Qt::MouseButton button, QPoint at = {11, 11})
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(at), QPointF(at), QPointF(widget->mapToGlobal(at)), button, held,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// A click as the window system delivers it, through the widget's window, so
// that modal blocking applies.
void clickThroughWindow(QWidget* widget)
{
    QWindow* window = widget->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    const QPointF at = widget->mapTo(widget->window(), widget->rect().center());
    const QPointF global = widget->mapToGlobal(widget->rect().center());
    QMouseEvent press(QEvent::MouseButtonPress, at, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &press);
    QCoreApplication::sendEvent(window, &release);
}

class Tray : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureQtApp();
        PictureDirectory.clear();
        WrittenPictureFile.clear();
        form = std::make_unique<TForm1>();
        about = std::make_unique<TForm2>();
        Form2 = about.get();
    }
    void TearDown() override
    {
        if (form && form->PopupMenu1) form->PopupMenu1->hide();
        Form2 = nullptr;
        about.reset();
        form.reset();
        PictureDirectory.clear();
        WrittenPictureFile.clear();
    }

    void showMain()
    {
        form->show();
        QApplication::processEvents();
    }

    std::unique_ptr<TForm1> form;
    std::unique_ptr<TForm2> about;
};

}  // namespace

TEST_F(Tray, IconAndMenuItems)
{
    ASSERT_NE(form->TrayIcon1, nullptr);
    EXPECT_TRUE(form->TrayIcon1->isVisible()) << "present while the main window is hidden";
    EXPECT_FALSE(form->TrayIcon1->icon().isNull());
    EXPECT_TRUE(form->TrayIcon1->toolTip().isEmpty());
    EXPECT_TRUE(NoSessionBus);
    EXPECT_EQ(form->TrayIcon1->contextMenu(), nullptr) << "the menu is opened on the release, by hand";
    EXPECT_EQ(form->PopupMenu1->platformMenu(), nullptr) << "not exported over D-Bus";

    ASSERT_NE(form->PopupMenu1, nullptr);
    const QList<QAction*> expected = {form->N1, form->N2, form->N3, form->N4, form->N5, form->N6};
    EXPECT_EQ(form->PopupMenu1->actions(), expected);
    const char* captions[] = {"Показать", "Спрятать", nullptr, "О программе", nullptr, "Выход"};
    for (int i = 0; i < 6; ++i) {
        QAction* item = expected[i];
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(item->isSeparator(), captions[i] == nullptr);
        if (captions[i]) {
            EXPECT_EQ(item->text(), QString::fromUtf8(captions[i]));
        }
        EXPECT_TRUE(item->isEnabled());
        EXPECT_TRUE(item->isVisible());
        EXPECT_FALSE(item->isCheckable());
        EXPECT_TRUE(item->shortcut().isEmpty());
    }
    EXPECT_EQ(form->PopupMenu1->defaultAction(), nullptr);
}

TEST_F(Tray, MenuOpensOnTheRightReleaseOverTheIconAtThePointer)
{
    IconWindow icon(form->TrayIcon1);
    QMenu* menu = form->PopupMenu1;
    QCursor::setPos(200, 150);

    sendMouse(&icon, QEvent::MouseButtonPress, Qt::RightButton);
    EXPECT_FALSE(menu->isVisible()) << "not on the press";
    sendMouse(&icon, QEvent::MouseButtonRelease, Qt::RightButton);
    ASSERT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->pos(), QCursor::pos()) << "left-aligned at the pointer";
    menu->hide();

    // Released away from the icon: no menu.
    sendMouse(&icon, QEvent::MouseButtonPress, Qt::RightButton);
    sendMouse(&icon, QEvent::MouseButtonRelease, Qt::RightButton, QPoint(60, 11));
    EXPECT_FALSE(menu->isVisible());

    // A right click elsewhere in the program does not open it either.
    showMain();
    sendMouse(form->Button1, QEvent::MouseButtonPress, Qt::RightButton);
    sendMouse(form->Button1, QEvent::MouseButtonRelease, Qt::RightButton);
    EXPECT_FALSE(menu->isVisible());

    // A tray host that handles the mouse itself reports the release alone.
    emit form->TrayIcon1->activated(QSystemTrayIcon::Context);
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
}

TEST_F(Tray, LeftClickAndDoubleClickDoNothing)
{
    IconWindow icon(form->TrayIcon1);
    form->hide();
    sendMouse(&icon, QEvent::MouseButtonPress, Qt::LeftButton);
    sendMouse(&icon, QEvent::MouseButtonRelease, Qt::LeftButton);
    sendMouse(&icon, QEvent::MouseButtonDblClick, Qt::LeftButton);
    sendMouse(&icon, QEvent::MouseButtonRelease, Qt::LeftButton);
    emit form->TrayIcon1->activated(QSystemTrayIcon::MiddleClick);
    QApplication::processEvents();
    EXPECT_FALSE(form->PopupMenu1->isVisible());
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(about->isVisible());
}

TEST_F(Tray, HideThenShowKeepsPositionAndPicture)
{
    auto picture = std::make_unique<platform::TBitmap>();
    picture->SetSize(20, 10);
    platform::TGraphic* installed = picture.get();
    form->Image1->Picture().SetGraphic(std::move(picture));
    showMain();
    form->move(70, 80);
    QApplication::processEvents();

    form->N2->trigger();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(form->TrayIcon1->isVisible());
    form->N1->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->pos(), QPoint(70, 80));
    EXPECT_EQ(form->Image1->Picture().Graphic(), installed);
    EXPECT_EQ(form->Image1->size(), QSize(20, 10));
}

TEST_F(Tray, ShowRaisesAndRestoresAMinimisedWindow)
{
    showMain();
    QWidget other;
    other.show();
    other.activateWindow();
    QApplication::processEvents();
    ASSERT_FALSE(form->isActiveWindow());

    form->N1->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(form->isActiveWindow());

    form->showMinimized();
    QApplication::processEvents();
    form->N1->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(form->isMinimized());
    EXPECT_TRUE(form->isVisible());
}

TEST_F(Tray, ExitWithTheMainWindowHiddenEndsTheProgramAndDeletesThePicture)
{
    TempDir dir("tray_test_exit");
    const auto picture = dir.path / "gis.png";
    std::ofstream(picture) << "this run's picture";
    PictureDirectory = dir.path;
    WrittenPictureFile = picture;
    showMain();
    form->N2->trigger();

    EXPECT_TRUE(RunEventLoopUntilQuit([&] { form->N6->trigger(); }));
    EXPECT_FALSE(std::filesystem::exists(picture));

    // The icon goes with the main window.
    QPointer<QSystemTrayIcon> icon = form->TrayIcon1;
    form.reset();
    EXPECT_TRUE(icon.isNull());
}

TEST_F(Tray, AboutWhileHiddenAndWhileShown)
{
    // Main window hidden: the About window shows alone and the main window
    // stays hidden afterwards.
    bool seen = false;
    QTimer::singleShot(0, about.get(), [&] {
        seen = about->isVisible();
        EXPECT_FALSE(form->isVisible());
        about->close();
    });
    form->N4->trigger();
    EXPECT_TRUE(seen);
    EXPECT_FALSE(about->isVisible());
    EXPECT_FALSE(form->isVisible());

    // Main window shown: it takes no input while the About window is open;
    // choosing the item again brings the open window forward without a second
    // showing; afterwards the main window is usable again.
    showMain();
    QObject::disconnect(form->Button1, &QPushButton::clicked, form.get(), nullptr);  // no fetch in this test
    int clicks = 0;
    QObject::connect(form->Button1, &QPushButton::clicked, [&] { ++clicks; });
    QTimer::singleShot(0, about.get(), [&] {
        EXPECT_TRUE(about->isVisible());
        clickThroughWindow(form->Button1);
        EXPECT_EQ(clicks, 0);
        form->N4->trigger();  // returns at once
        EXPECT_TRUE(about->isVisible());
        about->close();
    });
    form->N4->trigger();
    EXPECT_FALSE(about->isVisible());
    EXPECT_TRUE(form->isVisible());
    clickThroughWindow(form->Button1);
    EXPECT_EQ(clicks, 1);
}

TEST_F(Tray, ExitWhileTheAboutWindowIsOpenEndsBoth)
{
    showMain();
    bool aboutWasOpen = false;
    EXPECT_TRUE(RunEventLoopUntilQuit([&] {
        QTimer::singleShot(0, form.get(), [&] {
            aboutWasOpen = about->isVisible();
            form->N6->trigger();
        });
        form->N4->trigger();  // returns when the showing ends
    }));
    EXPECT_TRUE(aboutWasOpen);
    EXPECT_FALSE(about->isVisible());
    EXPECT_FALSE(form->isVisible());
}

namespace {

QStringList CapturedMessages;

void CaptureMessage(QtMsgType, const QMessageLogContext&, const QString& text) { CapturedMessages << text; }

}  // namespace

// Off the xcb platform, Qt's XEmbed icon complains of a signal only xcb has;
// the icon drops that message while it is shown, and only that one, only then.
TEST(TrayMessages, ShowingTheIconOffXcbQuietsOnlyTheTrayWindowSignal)
{
    EnsureQtApp();
    ASSERT_NE(QGuiApplication::platformName(), QLatin1String("xcb"));
    CapturedMessages.clear();
    const QtMessageHandler before = qInstallMessageHandler(&CaptureMessage);
    {
        TForm1 form;
        ASSERT_NE(form.TrayIcon1, nullptr);
        qWarning("after the icon");
    }
    EXPECT_EQ(qInstallMessageHandler(before), &CaptureMessage) << "the handler set before is back";
    EXPECT_TRUE(CapturedMessages.filter(QStringLiteral("systemTrayWindowChanged")).isEmpty())
        << CapturedMessages.join('\n').toStdString();
    EXPECT_TRUE(CapturedMessages.contains(QStringLiteral("after the icon")));
}
