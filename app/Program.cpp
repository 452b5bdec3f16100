#include "app/Program.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

#include "about/Unit2.h"
#include "app/Unit1.h"
#include "platform/ui/QtGlue.h"

int RunProgram(int& argc, char** argv, const std::function<void(TForm1&)>& beforeLoop)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Погода в Вельмирске"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/app/weather.ico")));
    // The program lives on in the notification area with its windows hidden;
    // only closing the main window ends it.
    application.setQuitOnLastWindowClosed(false);
    platform::InstallToolkitSettings();

    Form1 = new TForm1();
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
