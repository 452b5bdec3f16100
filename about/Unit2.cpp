#include "about/Unit2.h"

#include <QDesktopServices>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QUrl>
#include <QWindow>

#include <memory>

#include "platform/core/Streams.h"
#include "platform/ui/Image.h"
#include "platform/ui/JPEGImage.h"
#include "platform/ui/LinkLabel.h"
#include "platform/ui/QtGlue.h"

const char* const CitySiteUrl = "http://www.velmirsk.ru/";
TForm2* Form2 = nullptr;

namespace {

// Caption icon and close box only; the window has no icon of its own, so the
// caption shows the application's.
constexpr Qt::WindowFlags kFixedDialogFrame = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                              Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

QFont arialBold(int pixelSize)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixelSize);
    font.setBold(true);
    return font;
}

}  // namespace

TForm2::TForm2(QWidget* parent) : QDialog(parent, kFixedDialogFrame)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("О программе"));
    setFixedSize(322, 233);
    setSizeGripEnabled(false);

    platform::DressAsForm(*this);

    createControls();
}

TForm2::~TForm2() = default;

void TForm2::createControls()
{
    Image1 = new platform::TImage(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 322, 165);  // aligned to the top: the full client width
    Image1->SetCenter(true);
    Image1->SetProportional(true);
    Image1->setAccessibleName(QStringLiteral("Вид Вельмирска"));

    // Both labels keep their own fonts and size themselves to their text.
    Label1 = new QLabel(QStringLiteral("Программа выдает погоду на данный день"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(arialBold(13));
    Label1->move(20, 172);

    // Pure blue, or a lighter or darker blue where the window's face would
    // leave pure blue unreadable (a dark theme).
    Label2 = new platform::TLinkLabel(QStringLiteral("г.Вельмирска"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(arialBold(19));
    Label2->SetLinkColor(QColor(0, 0, 255));
    Label2->setCursor(Qt::ArrowCursor);
    Label2->move(100, 200);
    Label2->OnClick = [this](QObject* Sender) { Label2Click(Sender); };
}

void TForm2::completeControls()
{
    // Sizing a label to its text loads its font; both, and the picture,
    // wait for the first showing, so that the program's start, which makes
    // this window hidden, does neither. (Not at Polish: Qt polishes every
    // new widget in the first pass of the event loop.)
    Label1->adjustSize();
    Label2->adjustSize();
    loadPicture();
}

void TForm2::loadPicture()
{
    // The picture lives in this library's resources; a static library's
    // resources must be registered by name, or the linker drops them.
    Q_INIT_RESOURCE(about);

    QFile file(QStringLiteral(":/about/town.jpg"));
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = file.readAll();
    platform::TMemoryStream stream;
    stream.WriteBuffer(bytes.constData(), bytes.size());
    stream.SetPosition(0);

    auto picture = std::make_unique<platform::TJPEGImage>();
    picture->LoadFromStream(stream);
    Image1->Picture().SetGraphic(std::move(picture));
}

void TForm2::Label2Click(QObject*)
{
    // Whether a browser could be started is not reported; the window stays.
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(CitySiteUrl)));
}

void TForm2::keyPressEvent(QKeyEvent* event)
{
    // The window closes by its close box (or the window manager's close
    // key) only; a dialog's Escape-to-cancel is not part of it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TForm2::showEvent(QShowEvent* event)
{
    // The first showing completes the window. Placing it gives it an
    // explicit position, which also keeps the dialog from centring itself
    // over its owner on later showings.
    if (!FShownBefore) {
        FShownBefore = true;
        completeControls();
    }
    FPlace.Showing(*this);
    QDialog::showEvent(event);
}

void TForm2::setVisible(bool visible)
{
    if (!visible && isVisible()) FPlace.Hiding(*this);
    QDialog::setVisible(visible);
}

int TForm2::ShowModal(QWidget* owner)
{
    // Window-modal over the owner rather than application-modal: an
    // application-modal dialog would also block the tray icon's window.
    // A hidden owner takes no input anyway, and the window is left without
    // one then, so that it is not tied to a window that is not on screen.
    create();
    if (QWindow* window = windowHandle()) {
        QWindow* ownerWindow = owner && owner->isVisible() ? owner->window()->windowHandle() : nullptr;
        window->setTransientParent(ownerWindow);
    }
    setWindowModality(Qt::WindowModal);
    return exec();
}
