// The link label: the colour it chooses against its face, the ways it is
// clicked (mouse, keys, a screen reader's action) and the ways it is not,
// and the focus cue.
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

const QColor kPureBlue(0, 0, 255);

TEST(LinkColour, ContrastRatioOfKnownPairs)
{
    struct TCase {
        QColor A, B;
        double Expected;
    };
    // The figures follow (lighter + 0.05) / (darker + 0.05) on relative luminance: white on black
    // is 1.05 / 0.05 = 21, and pure blue, luminance 0.0722, on white is 1.05 / 0.1222 = 8.59.
    // Black and white come in both orders because the ratio must not depend on which is the face.
    const TCase cases[] = {
        {Qt::white, Qt::black, 21.0},
        {Qt::black, Qt::white, 21.0},
        {kPureBlue, Qt::white, 8.59},
        {QColor(0x77, 0x77, 0x77), Qt::white, 4.48},  // the grey that just misses 4.5
        {QColor(0x12, 0x34, 0x56), QColor(0x12, 0x34, 0x56), 1.0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.A.name().toStdString() + " on " + c.B.name().toStdString());
        EXPECT_NEAR(ContrastRatio(c.A, c.B), c.Expected, 0.01);
    }
}

TEST(LinkColour, PureBlueOnLightFacesAReadableBlueOnAllOthers)
{
    struct TCase {
        const char* Name;
        QColor Face;
        bool Light;  // pure blue must stay
    };
    // The limit for pure blue falls between two greys here: it has a contrast of about 4.52 with
    // 0xBC and 3.96 with 0xB0. On 0x76 white reaches about 4.54 and black 4.62, so whichever way
    // the blue is moved there is hardly any room to spare.
    const TCase cases[] = {
        {"white", Qt::white, true},
        {"Windows' button face", QColor(0xF0, 0xF0, 0xF0), true},
        {"Fusion's button face", QColor(0xEF, 0xEF, 0xEF), true},
        {"Adwaita's button face", QColor(0xF6, 0xF5, 0xF4), true},
        {"Breeze's button face", QColor(0xFC, 0xFC, 0xFC), true},
        {"just light enough for pure blue", QColor(0xBC, 0xBC, 0xBC), true},
        {"light grey", QColor(0xB0, 0xB0, 0xB0), false},
        {"qt6ct dusk's button face", QColor(0x7F, 0x7F, 0x7F), false},
        {"where white and black stand out alike", QColor(0x76, 0x76, 0x76), false},
        {"dark grey", QColor(0x59, 0x59, 0x59), false},
        {"qt6ct darker's button face", QColor(0x42, 0x42, 0x45), false},
        {"Adwaita-dark's button face", QColor(0x32, 0x32, 0x32), false},
        {"Breeze Dark's button face", QColor(0x31, 0x36, 0x3B), false},
        {"Breeze Dark's window face", QColor(0x2A, 0x2E, 0x32), false},
        {"black", Qt::black, false},
        {"a pure blue face", kPureBlue, false},
        {"a dark red face", QColor(0x80, 0x00, 0x00), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QColor colour = ReadableLinkColor(kPureBlue, c.Face);
        // Pure blue may far exceed the upper bound below, as with 8.59 on white, so light faces
        // stop here.
        if (c.Light) {
            EXPECT_EQ(colour, kPureBlue) << colour.name().toStdString();
            continue;
        }
        const double contrast = ContrastRatio(colour, c.Face);
        EXPECT_GE(contrast, kReadableContrast) << colour.name().toStdString();
        // The least change that reads: no jump to white or black.
        EXPECT_LT(contrast, 4.7) << colour.name().toStdString();
        // Still a blue: a lighter one (red and green raised alike) or a
        // darker one (blue lowered alone).
        EXPECT_EQ(colour.red(), colour.green()) << colour.name().toStdString();
        EXPECT_TRUE(colour.blue() == 255 || colour.red() == 0) << colour.name().toStdString();
        // White and black both pass the two checks above, having equal red and green and either
        // blue 255 or red 0. This one rules them out, and greys with them.
        EXPECT_GT(colour.blue(), colour.red()) << colour.name().toStdString();
    }
}

// A window holding one link, as the About window holds its city name.
class LinkLabel : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureQtApp();
        window = std::make_unique<QWidget>();
        window->resize(200, 100);
        window->setAutoFillBackground(true);
        // The window owns the link as its Qt parent, so the raw pointer stays valid for as long as
        // the window does.
        link = new TLinkLabel(QStringLiteral("г.Вельмирска"), window.get());
        link->move(20, 20);
        link->adjustSize();
        link->OnClick = [this](QObject* sender) {
            EXPECT_EQ(sender, link);
            ++clicks;
        };
    }

    // Only the window's palette is changed; the link has to notice the new face by itself.
    void setFace(const QColor& face)
    {
        QPalette palette = window->palette();
        palette.setColor(QPalette::Window, face);
        window->setPalette(palette);
    }

    // This is the adjusted colour the text is painted in, whereas LinkColor() gives the one that
    // was asked for.
    QColor drawnColour() const { return link->palette().color(QPalette::WindowText); }

    // A mouse event as the window system delivers it, to the label's window.
    void mouse(QEvent::Type type, Qt::MouseButton button, QPoint at)
    {
        // Points outside the label are allowed: with the label at (20, 20), (-5, -5) becomes (15,
        // 15) in the window. Qt then picks the widget that receives the event, as for a real
        // mouse. The window must have been shown first, or windowHandle() is null.
        const QPointF local = link->mapTo(window.get(), at);
        const QPointF global = link->mapToGlobal(at);
        // Qt reports the buttons held after the event, so a release carries none.
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
        QMouseEvent event(type, local, local, global, button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(window->windowHandle(), &event);
    }

    // The key goes straight to the link, whatever has the focus. Qt offers an unaccepted key to
    // the parent next, but a plain QWidget ignores it too, so false means that the link left it
    // alone.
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

TEST_F(LinkLabel, ItsColourFollowsTheFaceBeneathIt)
{
    EXPECT_EQ(link->LinkColor(), kPureBlue);
    // Light and dark faces alternate, so each colour must be worked out from the wanted one:
    // starting from the blue lightened for 0x32 would not bring pure blue back on 0xF0.
    const QColor faces[] = {Qt::white, QColor(0x32, 0x32, 0x32), QColor(0xF0, 0xF0, 0xF0), Qt::black};
    for (const QColor& face : faces) {
        SCOPED_TRACE(face.name().toStdString());
        setFace(face);
        EXPECT_EQ(drawnColour(), ReadableLinkColor(kPureBlue, face)) << drawnColour().name().toStdString();
    }

    // A link colour of the window's own is treated the same way.
    link->SetLinkColor(QColor(0x80, 0x00, 0x80));
    // The face is still black, the last in the loop.
    EXPECT_EQ(drawnColour(), ReadableLinkColor(QColor(0x80, 0x00, 0x80), Qt::black));
    setFace(Qt::white);
    EXPECT_EQ(drawnColour(), QColor(0x80, 0x00, 0x80));
}

TEST_F(LinkLabel, ClickedByTheLeftButtonAndTheKeysThatFollowALink)
{
    // The button exists to hold the focus, so that a link taking it on a click would be noticed at
    // the end.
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
    // Each row is a whole gesture, and its count covers all the events in it: Return held down is
    // one press and two auto-repeats, yet gives one click.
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
    // The link already has the focus here, but not through the keyboard, so this picture is the
    // one without a focus rectangle.
    const QImage before = link->grab().toImage();

    // Sent to the window, so that Qt's own focus handling sees the Tab. With no other control to
    // go to, the focus stays on the link and only the cue changes.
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
