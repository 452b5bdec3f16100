#include "app/Unit1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>

#include <system_error>

#include "platform/net/AntiFreeze.h"
#include "platform/net/CookieManager.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Image.h"
#include "platform/ui/NamedFormat.h"
#include "platform/ui/Panel.h"
#include "platform/ui/QtGlue.h"

std::filesystem::path PictureDirectory;
std::filesystem::path WrittenPictureFile;
TForm1* Form1 = nullptr;

std::filesystem::path PictureFilePath(const std::filesystem::path& directory)
{
    return directory / "gis.png";
}

namespace {
constexpr Qt::WindowFlags kFixedDialogFrame = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                              Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// The bar fills in blocks with gaps between them. Qt's "windows" style draws
// it so itself; other styles (Fusion, the desktops' own) fill smoothly, so the
// bar's chunk is given the blocks by a style sheet, in the palette's colours.
void SegmentProgressBar(QProgressBar& bar)
{
    if (bar.style()->name().compare(QLatin1String("windows"), Qt::CaseInsensitive) == 0) return;
    bar.setStyleSheet(QStringLiteral(
        "QProgressBar { border: 1px solid palette(mid); background: palette(base); padding: 1px; }"
        "QProgressBar::chunk { background: palette(highlight); width: 6px; margin-right: 2px; }"));
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent, kFixedDialogFrame)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Погода"));
    setWindowIcon(platform::LoadIcoFile(QStringLiteral(":/app/weather.ico")));
    setFixedSize(165, 220);

    platform::DressAsForm(*this);

    createControls();
    createFetchComponents();
    createTrayIcon();
}

TForm1::~TForm1()
{
    destroyTrayIcon();
}

void TForm1::createControls()
{
    Button1 = new QPushButton(QStringLiteral("Погода"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(5, 187, 157, 24);
    // Return and keypad Enter press the focused button, as Space does.
    Button1->setAutoDefault(true);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(5, 168, 157, 11);
    ProgressBar1->setOrientation(Qt::Horizontal);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    SegmentProgressBar(*ProgressBar1);
    // The bar shows no text, so a screen reader has only this name for it.
    ProgressBar1->setAccessibleName(QStringLiteral("Загрузка информера"));

    Panel1 = new platform::TPanel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(4, 4, 157, 158);

    Image1 = new platform::TImage(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAccessibleName(QStringLiteral("Информер погоды"));
    Image1->setGeometry(4, 4, 150, 150);
    Image1->SetAutoSize(true);
    Image1->SetCenter(true);
    Image1->SetProportional(true);

    setTabOrder(Button1, ProgressBar1);
    setTabOrder(ProgressBar1, Panel1);
}

void TForm1::ShowAndRaise()
{
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TForm1::showEvent(QShowEvent* event)
{
    FPlace.Showing(*this);
    QWidget::showEvent(event);
}

void TForm1::setVisible(bool visible)
{
    if (!visible && isVisible()) FPlace.Hiding(*this);
    QWidget::setVisible(visible);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    cancelFetch();
    TCloseAction action = TCloseAction::caHide;
    FormClose(this, action);
    // Closing the main window ends the program, whatever the action says.
    event->accept();
    QCoreApplication::quit();
}

void TForm1::FormClose(QObject*, TCloseAction&)
{
    if (WrittenPictureFile.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(WrittenPictureFile, ignored);
    WrittenPictureFile.clear();
}
