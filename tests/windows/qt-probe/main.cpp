// qt-probe [--quit-after MS]
//
// A window of the main window's size and controls, and a tray icon whose
// menu has the program's items. What Qt reports about the platform, and
// every tray activation and menu action, goes to stdout and to probe.log
// beside the exe (written through Qt, so that a folder with a Cyrillic name
// is tried as well).
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFrame>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

// Null until the log has opened, and then a pointer to a local of main. The window, menu and tray
// are declared after that local and so are destroyed before it.
QFile* logFile = nullptr;

// Sends the same UTF-8 line to stdout and, if it opened, to the log. Both are flushed on each
// call, so lines already reported are not left in a buffer if the process is ended from outside.
void report(const QString& line)
{
    const QByteArray text = line.toUtf8() + '\n';
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    std::fflush(stdout);
    if (logFile) {
        logFile->write(text);
        logFile->flush();
    }
}

QString sizeText(QSize size)
{
    // A picture that failed to load shows up as 0x0.
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

const char* reasonName(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Context: return "Context";
    case QSystemTrayIcon::Trigger: return "Trigger";
    case QSystemTrayIcon::DoubleClick: return "DoubleClick";
    case QSystemTrayIcon::MiddleClick: return "MiddleClick";
    default: return "Unknown";
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Otherwise closing the window would end the program while the tray icon is still being tried.
    // What remains is the menu's exit item or the timer.
    app.setQuitOnLastWindowClosed(false);

    QFile log(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("probe.log")));
    // Each run starts an empty log. If it cannot be opened, logFile stays null, the probe goes on
    // with stdout alone, and the next line reports the error text.
    if (log.open(QIODevice::WriteOnly | QIODevice::Truncate)) logFile = &log;
    report(QStringLiteral("dir: %1 (log %2)")
               .arg(QCoreApplication::applicationDirPath(), logFile ? QStringLiteral("written") : log.errorString()));
    report(QStringLiteral("platform: %1").arg(QGuiApplication::platformName()));
    report(QStringLiteral("style: %1").arg(app.style()->name()));
    report(QStringLiteral("image formats: %1").arg(QString::fromLatin1(QImageReader::supportedImageFormats().join(' '))));

    // CustomizeWindowHint switches off the default decorations, so only the title, system menu and
    // close button listed here are asked for, without minimise or maximise.
    QWidget window(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                Qt::WindowCloseButtonHint);
    window.setWindowTitle(QStringLiteral("Погода"));
    window.setWindowIcon(QIcon(QStringLiteral(":/probe/weather.ico")));
    window.setFixedSize(165, 220);
    QFont font(QStringLiteral("MS Sans Serif"));
    // A size in pixels does not change with the screen's DPI, in keeping with the fixed pixel
    // geometry of the controls.
    font.setPixelSize(11);
    window.setFont(font);
    // QFontInfo tells the font actually matched, which may be a substitute for the family
    // requested.
    report(QStringLiteral("font: asked MS Sans Serif, got %1").arg(QFontInfo(window.font()).family()));

    auto* panel = new QFrame(&window);
    panel->setGeometry(4, 4, 157, 158);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    auto* picture = new QLabel(panel);
    picture->setGeometry(4, 4, 150, 150);
    const QPixmap town(QStringLiteral(":/probe/town.jpg"));
    report(QStringLiteral("jpeg: %1").arg(sizeText(town.size())));
    // Cuts a 150 x 150 piece, columns 80 to 229, to fill the label exactly.
    picture->setPixmap(town.copy(80, 0, 150, 150));

    auto* bar = new QProgressBar(&window);
    bar->setGeometry(5, 168, 157, 11);
    bar->setRange(0, 100);
    bar->setValue(60);
    bar->setTextVisible(false);

    auto* button = new QPushButton(QStringLiteral("Погода"), &window);
    button->setGeometry(5, 187, 157, 24);
    QObject::connect(button, &QPushButton::clicked, [bar] {
        // Steps by ten and starts over after the full bar: 60 becomes 70, while 100 gives 110 %
        // 110 = 0.
        bar->setValue((bar->value() + 10) % 110);
        report(QStringLiteral("button: progress %1").arg(bar->value()));
    });

    const QIcon icon(QStringLiteral(":/probe/weather.ico"));
    // The lambda is called on the spot, to join the sizes into one argument.
    report(QStringLiteral("ico sizes: %1").arg([&] {
        QStringList sizes;
        for (QSize size : icon.availableSizes()) sizes << sizeText(size);
        return sizes.join(' ');
    }()));
    report(QStringLiteral("tray available: %1").arg(QSystemTrayIcon::isSystemTrayAvailable() ? "yes" : "no"));

    QMenu menu;
    QAction* about = menu.addAction(QStringLiteral("О программе"));
    menu.addSeparator();
    QAction* quit = menu.addAction(QStringLiteral("Выход"));
    QObject::connect(&menu, &QMenu::aboutToShow, [] { report(QStringLiteral("menu: shown")); });
    QObject::connect(about, &QAction::triggered, [] { report(QStringLiteral("action: about")); });
    QObject::connect(quit, &QAction::triggered, [] {
        report(QStringLiteral("action: exit"));
        QCoreApplication::quit();
    });

    QSystemTrayIcon tray(icon);
    tray.setToolTip(QStringLiteral("Погода в Вельмирске"));
    // The tray icon does not take ownership of the menu; menu is declared before tray and
    // therefore outlives it.
    tray.setContextMenu(&menu);
    QObject::connect(&tray, &QSystemTrayIcon::activated, [](QSystemTrayIcon::ActivationReason reason) {
        report(QStringLiteral("tray: %1").arg(QLatin1String(reasonName(reason))));
    });
    tray.show();

    window.show();
    // The sizes the style asks for, next to the ones the window sets.
    report(QStringLiteral("progress bar: sizeHint %1, minimumSizeHint %2, actual %3")
               .arg(sizeText(bar->sizeHint()), sizeText(bar->minimumSizeHint()), sizeText(bar->size())));
    report(QStringLiteral("window: %1").arg(sizeText(window.size())));

    const QStringList args = QCoreApplication::arguments();
    const qsizetype quitAfter = args.indexOf(QStringLiteral("--quit-after"));
    // The option counts only with a value behind it; as the last argument it is ignored. A value
    // that is no number converts to 0, so the program quits as soon as the event loop runs.
    if (quitAfter >= 0 && quitAfter + 1 < args.size())
        QTimer::singleShot(args.at(quitAfter + 1).toInt(), &app, [] {
            report(QStringLiteral("quit: timer"));
            QCoreApplication::quit();
        });

    // Blocks until the exit action or the timer calls quit(), which makes the code 0.
    const int code = QApplication::exec();
    report(QStringLiteral("exit code: %1").arg(code));
    return code;
}
