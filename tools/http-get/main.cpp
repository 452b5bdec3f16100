// http-get: Gets on one client configured exactly as the main window's, so
// that kept connections and cookies carry from one Get to the next as they do
// between two presses of the button.
//
// For each URL OUT pair it prints "begin N" and "work N" lines for the
// progress events, writes OUT only when the Get succeeded, and ends with
// "ok BYTES" or "error CLASS: MESSAGE". Exits 0 when every Get succeeded.
// --connect-to sends connections for HOST:80 to a loopback port instead;
// nothing else can be reached through it. It may be given once per host, so
// that one client talks to several hosts (and their cookies go where the
// cookie store sends them). OUT is replaced only by a complete file; on
// Windows it is UTF-8 text, and one that is not is a wrong argument.
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/AtomicSave.h"
#include "platform/core/ConsoleText.h"
#include "platform/core/Streams.h"
#include "platform/core/Utf8Text.h"
#include "platform/net/HttpClient.h"

namespace {

int Usage()
{
    platform::WriteText(stderr, "usage: http-get [--connect-to HOST:80:127.0.0.1:PORT ...] URL OUT [URL OUT ...]\n");
    return 2;
}

bool ParsePort(std::string_view text, int& port)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    return error == std::errc() && end == text.data() + text.size() && port > 0 && port < 65536;
}

// HOST:PORT:127.0.0.1:LOOPBACKPORT
bool ParseConnectTo(std::string_view text, std::string& host, int& port, int& loopbackPort)
{
    std::vector<std::string_view> fields;
    for (std::size_t colon; (colon = text.find(':')) != std::string_view::npos; text.remove_prefix(colon + 1))
        fields.push_back(text.substr(0, colon));
    fields.push_back(text);
    if (fields.size() != 4 || fields[0].empty() || fields[2] != "127.0.0.1") return false;
    host = std::string(fields[0]);
    return ParsePort(fields[1], port) && ParsePort(fields[3], loopbackPort);
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    platform::TIdHTTP client;

    std::size_t at = 0;
    while (at < args.size() && args[at] == "--connect-to") {
        std::string host;
        int port = 0;
        int loopbackPort = 0;
        if (at + 1 >= args.size() || !ParseConnectTo(args[at + 1], host, port, loopbackPort)) return Usage();
        client.MapToLoopback(host, port, loopbackPort);
        at += 2;
    }
    if (at >= args.size() || (args.size() - at) % 2 != 0) return Usage();
    // Every OUT is checked before the first Get.
    std::vector<std::filesystem::path> outs;
    for (std::size_t i = at + 1; i < args.size(); i += 2) {
        std::optional<std::filesystem::path> out = platform::PathFromText(args[i]);
        if (!out) return Usage();
        outs.push_back(std::move(*out));
    }

    client.OnWorkBegin = [](platform::TIdHTTP&, platform::TWorkMode, std::int32_t count) {
        platform::PrintText(stdout, "begin %d\n", int(count));
    };
    client.OnWork = [](platform::TIdHTTP&, platform::TWorkMode, std::int32_t count) {
        platform::PrintText(stdout, "work %d\n", int(count));
    };

    bool allOk = true;
    for (std::size_t n = 0; at < args.size(); at += 2, ++n) {
        try {
            platform::TMemoryStream buffer;
            client.Get(args[at], buffer);
            platform::SaveFileAtomically(outs[n], buffer.Memory(), buffer.Size());
            platform::PrintText(stdout, "ok %lld\n", static_cast<long long>(buffer.Size()));
        } catch (const platform::Exception& e) {
            platform::PrintText(stdout, "error %s: %s\n", e.ClassName(), platform::PrintableText(e.Message()).c_str());
            allOk = false;
        } catch (const std::exception& e) {
            platform::PrintText(stdout, "error %s\n", platform::PrintableText(e.what()).c_str());
            allOk = false;
        }
        std::fflush(stdout);
    }
    return allOk ? 0 : 1;
}
