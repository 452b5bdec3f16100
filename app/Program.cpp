#include "app/Program.h"

#include <QApplication>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "about/Unit2.h"
#include "app/Unit1.h"
#include "platform/core/Utf8Locale.h"
#include "platform/ui/QtGlue.h"

namespace {

// The application's title, and the ASCII names the desktop knows it by: the
// id names the installed desktop file, icon and metainfo (and is the Wayland
// app id); the executable name is the X11 window class.
const char* const ApplicationTitle = "Погода в Вельмирске";
const char* const ApplicationId = "ru.velmirsk.Weather";
const char* const ExecutableName = "velmirsk-weather";

void SetApplicationNames()
{
    QGuiApplication::setDesktopFileName(QString::fromLatin1(ApplicationId));
    // X11 keeps the window class in a Latin-1 property, and Qt takes it from
    // the application name when it makes its first window, once for the run.
    // So the first window is made (unmapped) under the ASCII name, and the
    // title is the application name from then on: the tray item's title over
    // D-Bus, and the caption Qt gives a window that has none of its own.
    // Setting a display name instead would append it to every caption.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        QGuiApplication::setApplicationName(QString::fromLatin1(ExecutableName));
        QWindow first;
        first.create();
    }
    QGuiApplication::setApplicationName(QString::fromUtf8(ApplicationTitle));
}

bool IsSet(const char* value) { return value && *value; }

}  // namespace

std::string ChoosePlatform(const std::function<const char*(const char*)>& environment)
{
    if (IsSet(environment("QT_QPA_PLATFORM"))) return {};
    const char* session = environment("XDG_SESSION_TYPE");
    const bool wayland = IsSet(session) ? std::strcmp(session, "wayland") == 0 : IsSet(environment("WAYLAND_DISPLAY"));
    if (wayland && IsSet(environment("DISPLAY")))
        return "xcb;wayland";
    return {};
}

int RunProgram(char** argv, const std::function<void(TForm1&)>& beforeLoop)
{
    platform::UseUtf8Locale();
    // Qt keeps argc and argv for the application's life.
    std::string platform = ChoosePlatform([](const char* name) { return std::getenv(name); });
    std::string platformOption = "-platform";
    std::vector<char*> qtArgv{argv[0]};
    if (!platform.empty()) {
        qtArgv.push_back(platformOption.data());
        qtArgv.push_back(platform.data());
    }
    qtArgv.push_back(nullptr);
    int qtArgc = int(qtArgv.size()) - 1;
    QApplication application(qtArgc, qtArgv.data());
    SetApplicationNames();
    // The program lives on in the notification area with its windows hidden;
    // only closing the main window ends it.
    application.setQuitOnLastWindowClosed(false);
    platform::InstallToolkitSettings();

    Form1 = new TForm1();
    // Every other window (the About window, Qt's own) shows the main
    // window's icon, read once there.
    QApplication::setWindowIcon(Form1->windowIcon());
    Form2 = new TForm2();
    if (beforeLoop) beforeLoop(*Form1);

    QTimer::singleShot(0, Form1, [] { Form1->show(); });
    const int code = application.exec();

    delete Form2;
    Form2 = nullptr;
    delete Form1;
    Form1 = nullptr;
    return code;
}
