// The demo entry: the program itself, pointed at a local informer (make run).
// Its one argument is the informer's port on 127.0.0.1; connections for the
// informer host's port 80 go there instead, with no name lookup. Everything
// else is the program's own start-up and run.
//
// With WEATHER_DEMO_FIRST_PAINT=quit in the environment it ends after the
// main window's first paint, printing when that was (tools/bench-start and
// the start-up test time and inspect the start that way).
#include <QString>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/FirstPaintProbe.h"
#include "app/Program.h"
#include "app/Unit1.h"
#include "platform/net/HttpClient.h"

int main(int argc, char** argv)
{
    char* end = nullptr;
    const long port = argc == 2 ? std::strtol(argv[1], &end, 10) : 0;
    if (argc != 2 || *end != '\0' || port < 1 || port > 65535) {
        std::fprintf(stderr, "usage: weather-demo INFORMER-PORT\n");
        return 2;
    }
    const QUrl informer(QString::fromLatin1(InformerUrl));
    const char* probe = std::getenv("WEATHER_DEMO_FIRST_PAINT");
    const bool quitAfterPaint = probe && std::strcmp(probe, "quit") == 0;
    return RunProgram(argv, [&](TForm1& form) {
        form.IdHTTP1->MapToLoopback(informer.host().toStdString(), informer.port(80), int(port));
        if (quitAfterPaint) new TFirstPaintProbe(form);
    });
}
