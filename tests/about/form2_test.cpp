// The About window as a user meets it: layout, texts and fonts, the city
// link, where the window appears, and its modal showing over an owner.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <memory>

#include "about/Unit2.h"
#include "platform/ui/Image.h"
#include "platform/ui/LinkLabel.h"
#include "common/QtApp.h"

namespace {

// Stands in for the browser: records every address the desktop is asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    // The handler is process-wide and only for the http scheme, and Qt calls the slot by its name,
    // so `open` must stay a slot with one QUrl parameter. An address with another scheme would not
    // be recorded here.
    UrlRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open"); }
    // Ends the process-wide registration with the recorder, so each test sees only the addresses
    // opened during its own recorder's life.
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); }
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }
};

// A left click delivered the way the window system delivers it: to the
// widget's window, so that modal blocking applies as for a real click.
void click(QWidget* widget, QPoint at)
{
    // For a top-level widget window() is the widget itself, so the form can be passed here as well
    // as its children.
    QWidget* top = widget->window();
    QWindow* window = top->windowHandle();
    // The handle is null until the native window exists, so the widget's window must have been
    // shown before. A failure here returns from this function only; the calling test goes on.
    ASSERT_NE(window, nullptr);
    // The point may lie outside the widget: (-3, 5) on a label at (100, 200) becomes (97, 205) in
    // the window, and whatever is there gets the click.
    const QPointF local = widget->mapTo(top, at);
    const QPointF global = widget->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, local, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &press);
    // The second button argument is the state after the event: the left button is held after the
    // press and no button after the release. Sending is synchronous, so callers can check direct
    // effects as soon as this returns.
    QMouseEvent release(QEvent::MouseButtonRelease, local, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(window, &release);
}

void clickCentre(QWidget* widget) { click(widget, widget->rect().center()); }

class AboutWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt cannot construct a widget before the application object exists, so this has to
        // precede the form. GoogleTest builds a new fixture for each test, which gives each its
        // own form.
        EnsureQtApp();
        form = std::make_unique<TForm2>();
    }
    void TearDown() override { form->hide(); }

    // Runs `inside` while the window is shown modally over `owner`, then
    // closes it; returns ShowModal's result.
    int showModalAndRun(QWidget* owner, const std::function<void()>& inside)
    {
        // Queued before the modal call because that call blocks; the timer fires once its event
        // loop runs. Capturing by reference is sound since this frame outlives the loop. A failed
        // ASSERT in `inside` leaves only that lambda, so the form is still closed and the test
        // cannot hang.
        QTimer::singleShot(0, form.get(), [&] {
            inside();
            form->close();
        });
        return form->ShowModal(owner);
    }

    std::unique_ptr<TForm2> form;
};

}  // namespace

TEST_F(AboutWindow, LayoutTextsAndFonts)
{
    form->show();  // the labels are sized and the picture read at the first showing
    QApplication::processEvents();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("О программе"));
    EXPECT_EQ(form->size(), QSize(322, 233));
    EXPECT_EQ(form->minimumSize(), form->maximumSize()) << "fixed size";
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowContextHelpButtonHint);
    // Qt sets this attribute when a widget is given an icon of its own.
    EXPECT_FALSE(form->testAttribute(Qt::WA_SetWindowIcon)) << "the window shows the application's icon";
    EXPECT_EQ(form->font().family(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(form->font().pixelSize(), 11);
    EXPECT_EQ(form->palette().color(QPalette::Window), form->palette().color(QPalette::Button));

    // The picture across the top, drawn unscaled at 1, 1.
    EXPECT_EQ(form->Image1->geometry(), QRect(0, 0, 322, 165));
    EXPECT_TRUE(form->Image1->Center());
    EXPECT_TRUE(form->Image1->Proportional());
    EXPECT_FALSE(form->Image1->AutoSize());
    ASSERT_NE(form->Image1->Picture().Graphic(), nullptr);
    EXPECT_EQ(form->Image1->Picture().Width(), 319);
    EXPECT_EQ(form->Image1->Picture().Height(), 163);
    // Centring leaves (322 - 319) / 2 = 1 and (165 - 163) / 2 = 1 pixel at the left and top. The
    // right and bottom edges are exclusive: 1 + 319 = 320 and 1 + 163 = 164.
    EXPECT_EQ(form->Image1->DestRect(), platform::Rect(1, 1, 320, 164));
    EXPECT_TRUE(form->Image1->toolTip().isEmpty());

    struct Expected {
        QLabel* label;
        const char* text;
        QPoint pos;
        int pixelSize;
        QColor colour;
    };
    const Expected labels[] = {
        {form->Label1, "Программа выдает погоду на данный день", {20, 172}, 13,
         form->palette().color(QPalette::WindowText)},
        {form->Label2, "г.Вельмирска", {100, 200}, 19, QColor(0, 0, 255)},
    };
    for (const Expected& e : labels) {
        SCOPED_TRACE(e.text);
        EXPECT_EQ(e.label->text(), QString::fromUtf8(e.text));
        EXPECT_EQ(e.label->pos(), e.pos);
        EXPECT_EQ(e.label->size(), e.label->sizeHint()) << "sized to its text";
        EXPECT_EQ(e.label->font().family(), QStringLiteral("Arial"));
        EXPECT_EQ(e.label->font().pixelSize(), e.pixelSize);
        EXPECT_TRUE(e.label->font().bold());
        EXPECT_FALSE(e.label->font().underline());
        EXPECT_EQ(e.label->palette().color(QPalette::WindowText), e.colour);
        // The mask drops the vertical alignment bits, which this check leaves open.
        EXPECT_EQ(e.label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
        EXPECT_FALSE(e.label->wordWrap());
        // Inside the window, clear of each other and of the picture.
        EXPECT_TRUE(form->rect().contains(e.label->geometry())) << e.label->geometry().width();
        // QRect's bottom is the last row inside, 0 + 165 - 1 = 164, and the labels start at 172
        // and 200.
        EXPECT_GE(e.label->y(), form->Image1->geometry().bottom());
    }
    // With the labels at 172 and 200, this lets the first be at most 29 pixels high.
    EXPECT_LE(form->Label1->geometry().bottom(), form->Label2->y());
    EXPECT_EQ(form->Label2->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(AboutWindow, CityNameOpensTheSiteOnceAndTheWindowStays)
{
    UrlRecorder browser;
    const int result = showModalAndRun(nullptr, [&] {
        clickCentre(form->Label2);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), form.get());
    });
    EXPECT_EQ(result, QDialog::Rejected);
    // Fatal, because front() on an empty list is undefined. The exact count also catches a click
    // that opens the site twice.
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened.front(), QUrl(QString::fromLatin1(CitySiteUrl)));
    // The literal pins the address itself; the comparison with the constant alone would still pass
    // if the constant were changed.
    EXPECT_EQ(browser.opened.front().toString(), QStringLiteral("http://www.velmirsk.ru/"));
}

TEST_F(AboutWindow, CityNameOpensTheSiteFromTheKeyboard)
{
    UrlRecorder browser;
    showModalAndRun(nullptr, [&] {
        // Keys go to the window, as the window system sends them.
        for (int key : {Qt::Key_Tab, Qt::Key_Return}) {
            // Only presses are sent, no releases, so the link has to react to the press of Return.
            // Tab must come first to move the focus onto it.
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(form->windowHandle(), &press);
        }
        EXPECT_EQ(form->focusWidget(), form->Label2);
        EXPECT_TRUE(form->isVisible());
    });
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened.front(), QUrl(QString::fromLatin1(CitySiteUrl)));
}

TEST_F(AboutWindow, CityNameStaysReadableWhenTheThemeTurnsDark)
{
    const QPalette light = QApplication::palette();
    // The palette belongs to the whole application. Restoring it in a destructor also covers an
    // ASSERT that leaves the test early, which would otherwise pass the dark colours on to later
    // tests.
    struct TRestore {
        QPalette Palette;
        ~TRestore() { QApplication::setPalette(Palette); }
    } restore{light};
    form->show();
    QApplication::processEvents();
    ASSERT_EQ(form->Label2->palette().color(QPalette::WindowText), QColor(0, 0, 255));

    // Adwaita-dark's colours as Qt takes them from GTK.
    QPalette dark = light;
    // Button and Window differ slightly on purpose: 0x32 against 0x35 shows below which of the two
    // roles the window's face takes.
    dark.setColor(QPalette::Button, QColor(0x32, 0x32, 0x32));
    dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEC));
    QApplication::setPalette(dark);
    QApplication::processEvents();
    const QColor face = form->palette().color(QPalette::Window);
    EXPECT_EQ(face, QColor(0x32, 0x32, 0x32)) << "the face follows the palette";
    const QColor city = form->Label2->palette().color(QPalette::WindowText);
    // Pure blue on this dark grey has a contrast of only about 1.5 to 1 by the WCAG formula, so
    // the label needs another colour here. The test asks for enough contrast, not for a particular
    // shade.
    EXPECT_GE(platform::ContrastRatio(city, face), platform::kReadableContrast) << city.name().toStdString();
    // And it is what is drawn: the text's own pixels are in that colour.
    const QImage drawn = form->Label2->grab().toImage();
    bool found = false;
    // Smoothed glyph edges are blends of text and face, so one pixel of the exact colour is
    // enough; both loops stop at the first.
    for (int y = 0; y < drawn.height() && !found; ++y)
        for (int x = 0; x < drawn.width() && !found; ++x) found = drawn.pixelColor(x, y) == city;
    EXPECT_TRUE(found) << "no pixel of " << city.name().toStdString() << " in the city name";

    // Going back to light must bring back the original blue, so the adapted colour may not stick.
    QApplication::setPalette(light);
    QApplication::processEvents();
    EXPECT_EQ(form->palette().color(QPalette::Window), light.color(QPalette::Button));
    EXPECT_EQ(form->Label2->palette().color(QPalette::WindowText), QColor(0, 0, 255));
}

TEST_F(AboutWindow, ClicksElsewhereDoNothing)
{
    UrlRecorder browser;
    form->show();
    QApplication::processEvents();
    clickCentre(form->Label1);
    clickCentre(form->Image1);
    click(form.get(), QPoint(5, 228));    // the bare face below the labels
    click(form->Label2, QPoint(-3, 5));   // just left of the city name
    // A right click on the city name is no click either.
    const QPointF at = form->Label2->mapTo(form.get(), form->Label2->rect().center());
    QMouseEvent press(QEvent::MouseButtonPress, at, at, at, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, at, at, Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form->windowHandle(), &press);
    QCoreApplication::sendEvent(form->windowHandle(), &release);
    QApplication::processEvents();
    EXPECT_TRUE(browser.opened.isEmpty());
    EXPECT_TRUE(form->isVisible());

    // Only the close box closes the window; Escape does not.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent straight to the form, so focus plays no part. A plain QDialog would reject itself on
    // this key.
    QCoreApplication::sendEvent(form.get(), &escape);
    QApplication::processEvents();
    EXPECT_TRUE(form->isVisible());
}

TEST_F(AboutWindow, CentredFirstThenReappearsWhereItWasLeft)
{
    showModalAndRun(nullptr, [&] {
        const QRect area = form->screen()->availableGeometry();
        const QRect frame = form->frameGeometry();
        // Centres are whole pixels, so halving an odd difference may leave one over; the tolerance
        // is one pixel for both axes together.
        EXPECT_LE((frame.center() - area.center()).manhattanLength(), 1)
            << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        form->move(40, 50);
    });
    EXPECT_FALSE(form->isVisible());
    // The same form object is shown again, so the position set during the first showing has to
    // survive closing and not be centred anew.
    showModalAndRun(nullptr, [&] { EXPECT_EQ(form->pos(), QPoint(40, 50)); });
}

TEST_F(AboutWindow, OwnerTakesNoInputWhileShownAndAgainAfterwards)
{
    QWidget owner;
    auto* button = new QPushButton(QStringLiteral("x"), &owner);
    button->setGeometry(10, 10, 80, 24);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    owner.show();
    QApplication::processEvents();

    showModalAndRun(&owner, [&] {
        EXPECT_EQ(form->windowHandle()->transientParent(), owner.windowHandle());
        // Goes through the owner's window handle, where Qt applies modal blocking; an event sent
        // directly to the button would get past it and count.
        clickCentre(button);
        EXPECT_EQ(clicks, 0) << "the owner is blocked";
        // The window itself still takes input.
        UrlRecorder browser;
        clickCentre(form->Label2);
        EXPECT_EQ(browser.opened.size(), 1);
    });
    EXPECT_FALSE(form->isVisible());
    // The same click as before, now counted, which also proves that the zero above came from
    // blocking and not from a missed target.
    clickCentre(button);
    EXPECT_EQ(clicks, 1) << "usable again once the window has closed";

    // Over a hidden owner the window is tied to nothing.
    owner.hide();
    showModalAndRun(&owner, [&] { EXPECT_EQ(form->windowHandle()->transientParent(), nullptr); });
}

TEST_F(AboutWindow, QuittingTheApplicationEndsTheShowing)
{
    QWidget owner;
    owner.show();
    // Neither Rejected (0) nor Accepted (1), so the final check fails if ShowModal never returned
    // a result.
    int result = -1;
    EXPECT_TRUE(RunEventLoopUntilQuit([&] {
        // Queued before the modal call, so the quit arrives while the window is being shown and
        // has to end that inner loop as well.
        QTimer::singleShot(0, [] { QCoreApplication::quit(); });
        result = form->ShowModal(&owner);
        EXPECT_FALSE(form->isVisible());
    }));
    EXPECT_EQ(result, QDialog::Rejected);
}

#include "form2_test.moc"
