// The link label: the ways it is clicked (mouse, keys) and the ways it is
// not, and the focus cue.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QWindow>

#include <memory>

#include "common/QtApp.h"
#include "platform/ui/LinkLabel.h"

using namespace platform;

namespace {

// A window holding one link, as the About window holds its city name.
class LinkLabel : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureQtApp();
        window = std::make_unique<QWidget>();
        window->resize(200, 100);
        window->setAutoFillBackground(true);
        link = new TLinkLabel(QStringLiteral("г.Вельмирска"), window.get());
        link->move(20, 20);
        link->adjustSize();
        link->OnClick = [this](QObject* sender) {
            EXPECT_EQ(sender, link);
            ++clicks;
        };
    }

    // A mouse event as the window system delivers it, to the label's window.
    void mouse(QEvent::Type type, Qt::MouseButton button, QPoint at)
    {
        const QPointF local = link->mapTo(window.get(), at);
        const QPointF global = link->mapToGlobal(at);
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
        QMouseEvent event(type, local, local, global, button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(window->windowHandle(), &event);
    }

    bool key(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false)
    {
        QKeyEvent event(QEvent::KeyPress, code, modifiers, QString(), autoRepeat);
        QCoreApplication::sendEvent(link, &event);
        return event.isAccepted();
    }

    std::unique_ptr<QWidget> window;
    TLinkLabel* link = nullptr;
    int clicks = 0;
};

TEST_F(LinkLabel, ClickedByTheLeftButtonAndTheKeysThatFollowALink)
{
    auto* button = new QPushButton(QStringLiteral("x"), window.get());
    button->move(20, 60);
    window->show();
    window->activateWindow();
    QApplication::processEvents();
    button->setFocus();
    const QPoint inside = link->rect().center();

    struct TCase {
        const char* Name;
        std::function<void()> Act;
        int Clicks;
    };
    const TCase cases[] = {
        {"left press and release", [&] { mouse(QEvent::MouseButtonPress, Qt::LeftButton, inside);
                                          mouse(QEvent::MouseButtonRelease, Qt::LeftButton, inside); }, 1},
        {"released outside", [&] { mouse(QEvent::MouseButtonPress, Qt::LeftButton, inside);
                                   mouse(QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(-5, -5)); }, 0},
        {"pressed outside", [&] { mouse(QEvent::MouseButtonPress, Qt::LeftButton, QPoint(-5, -5));
                                  mouse(QEvent::MouseButtonRelease, Qt::LeftButton, inside); }, 0},
        {"right button", [&] { mouse(QEvent::MouseButtonPress, Qt::RightButton, inside);
                               mouse(QEvent::MouseButtonRelease, Qt::RightButton, inside); }, 0},
        {"Return", [&] { EXPECT_TRUE(key(Qt::Key_Return)); }, 1},
        {"keypad Enter", [&] { EXPECT_TRUE(key(Qt::Key_Enter, Qt::KeypadModifier)); }, 1},
        {"Space", [&] { EXPECT_TRUE(key(Qt::Key_Space)); }, 1},
        {"Return held down", [&] { key(Qt::Key_Return); key(Qt::Key_Return, Qt::NoModifier, true);
                                   key(Qt::Key_Return, Qt::NoModifier, true); }, 1},
        {"Ctrl+Return", [&] { key(Qt::Key_Return, Qt::ControlModifier); }, 0},
        {"Escape, left to the window", [&] { EXPECT_FALSE(key(Qt::Key_Escape)); }, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        clicks = 0;
        c.Act();
        EXPECT_EQ(clicks, c.Clicks);
    }
    // A click leaves the focus where it was.
    EXPECT_TRUE(button->hasFocus());
}

TEST_F(LinkLabel, TabShowsWhereTheFocusIs)
{
    window->show();
    window->activateWindow();
    QApplication::processEvents();
    ASSERT_TRUE(link->hasFocus()) << "the window's one control that takes the focus has it";
    const QImage before = link->grab().toImage();

    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(window->windowHandle(), &tab);
    QApplication::processEvents();
    EXPECT_TRUE(link->hasFocus());
    EXPECT_TRUE(link->grab().toImage() != before) << "no focus rectangle after Tab";

    link->clearFocus();
    QApplication::processEvents();
    EXPECT_TRUE(link->grab().toImage() == before) << "the focus rectangle stays after the focus has gone";
}

}  // namespace
