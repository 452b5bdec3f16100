// informer: the local stand-in for the weather service's informer host, for
// running the program on a machine without internet.
//
//   informer [--port N] [--port-file FILE] [--cookie NAME=VALUE] [--chunked]
//   informer --write FILE     writes today's picture and exits
//
// It listens on 127.0.0.1 only (port 0, the default, takes any free one),
// prints "port N" on stdout once it listens (and writes N to FILE when asked),
// and serves until SIGINT or SIGTERM.
#include <QByteArray>
#include <QDate>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "InformerPicture.h"
#include "InformerServer.h"
#include "platform/core/Utf8Text.h"
#include "tools/common/AtomicFile.h"
#include "tools/common/OffscreenGui.h"

namespace {

TInformerServer* GServer = nullptr;

void StopServer(int)
{
    if (GServer) GServer->Stop();
}

// A name is echoed only in printable form: a control byte in an argument
// must not reach the terminal.
int CannotWrite(const std::string& path)
{
    std::fprintf(stderr, "informer: cannot write %s\n", platform::PrintableText(path).c_str());
    return 1;
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: informer [--port N] [--port-file FILE] [--cookie NAME=VALUE] [--chunked]\n"
                 "       informer --write FILE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    // Drawing text needs a GUI application but no display.
    tools::TOffscreenGui gui(argv[0]);

    TInformerOptions options;
    std::string portFile;
    std::string writeFile;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--port" && hasValue) {
            const std::string_view text = argv[++i];
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), options.Port);
            if (error != std::errc() || end != text.data() + text.size()) return Usage();
        } else if (arg == "--port-file" && hasValue)
            portFile = argv[++i];
        else if (arg == "--cookie" && hasValue)
            options.Cookie = argv[++i];
        else if (arg == "--chunked")
            options.Chunked = true;
        else if (arg == "--write" && hasValue)
            writeFile = argv[++i];
        else
            return Usage();
    }
    if (options.Port < 0 || options.Port > 65535) return Usage();
    // The cookie goes into the answer's head as it is: a control byte there
    // would end the header line or start another.
    const auto isControl = [](unsigned char c) { return c < 0x20 || c == 0x7F; };
    if (!options.Cookie.empty() && (options.Cookie.find('=') == std::string::npos ||
                                    std::any_of(options.Cookie.begin(), options.Cookie.end(), isControl)))
        return Usage();

    if (!writeFile.empty()) {
        if (!tools::WriteFileAtomically(writeFile.c_str(), InformerPng(QDate::currentDate())))
            return CannotWrite(writeFile);
        return 0;
    }

    try {
        TInformerServer server(options, [] { return InformerPng(QDate::currentDate()).toStdString(); });
        // Written whole, so a reader never sees half; whoever waits for it
        // would wait in vain if it could not be written, so that ends the run.
        if (!portFile.empty() &&
            !tools::WriteFileAtomically(portFile.c_str(), QByteArray::number(server.Port()) + "\n"))
            return CannotWrite(portFile);
        GServer = &server;
        std::signal(SIGINT, StopServer);
        std::signal(SIGTERM, StopServer);
        std::printf("port %d\n", server.Port());
        std::fflush(stdout);
        server.Run();
        GServer = nullptr;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "informer: %s\n", e.what());
        return 1;
    }
    return 0;
}
