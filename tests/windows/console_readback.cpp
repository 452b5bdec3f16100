// console-readback CODEPAGE PROGRAM [ARGS...]
//
// Runs PROGRAM in a console of its own whose code pages are CODEPAGE (866:
// a Russian cmd.exe), as a person running a tool there would, and prints
// what the console then shows: each line of its screen buffer as UTF-8,
// blanks at the end dropped, then "exit N" with the program's exit code.
// What a program writes to a console is only seen there: through a pipe the
// bytes would arrive unconverted, whatever the console would have made of
// them.
//
// The report goes to the standard output this program was given, a pipe
// when a test runs it. Exit code 2 for wrong arguments, 1 when the console
// could not be made or read.
#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

// One argument as CommandLineToArgvW reads it back: quoted when it holds a
// blank or a quote, with the backslashes before a quote doubled.
std::wstring Quoted(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

std::string Utf8(const std::wstring& text)
{
    if (text.empty()) return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

bool Report(HANDLE to, const std::string& text)
{
    DWORD written = 0;
    return ::WriteFile(to, text.data(), DWORD(text.size()), &written, nullptr) && written == text.size();
}

int Fail(HANDLE report, const char* what)
{
    Report(report, std::string("console-readback: ") + what + " failed, error " + std::to_string(::GetLastError()) +
                       "\n");
    return 1;
}

}  // namespace

int main()
{
    int count = 0;
    LPWSTR* arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    const HANDLE report = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (!arguments || count < 3) {
        Report(report, "usage: console-readback CODEPAGE PROGRAM [ARGS...]\n");
        return 2;
    }
    const UINT codePage = UINT(std::wcstoul(arguments[1], nullptr, 10));
    std::wstring commandLine;
    for (int i = 2; i < count; ++i) commandLine += (i > 2 ? L" " : L"") + Quoted(arguments[i]);
    ::LocalFree(arguments);

    // A console of this program's own, which the program it starts shares.
    ::FreeConsole();
    if (!::AllocConsole()) return Fail(report, "AllocConsole");
    if (!::SetConsoleOutputCP(codePage) || !::SetConsoleCP(codePage)) return Fail(report, "SetConsoleOutputCP");
    const HANDLE screen = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
    const HANDLE keyboard = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, 0, nullptr);
    if (screen == INVALID_HANDLE_VALUE || keyboard == INVALID_HANDLE_VALUE) return Fail(report, "CONOUT$");
    // Wide enough that no line of the tools wraps.
    constexpr SHORT Columns = 400;
    constexpr SHORT Rows = 200;
    if (!::SetConsoleScreenBufferSize(screen, COORD{Columns, Rows})) return Fail(report, "SetConsoleScreenBufferSize");

    // The program's standard handles are the console's, as in cmd.exe.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = keyboard;
    startup.hStdOutput = screen;
    startup.hStdError = screen;
    for (HANDLE handle : {keyboard, screen}) ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                          &process))
        return Fail(report, "CreateProcessW");
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    ::GetExitCodeProcess(process.hProcess, &exitCode);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);

    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(screen, &info)) return Fail(report, "GetConsoleScreenBufferInfo");
    std::string shown;
    std::vector<wchar_t> row(std::size_t(info.dwSize.X));
    for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
        DWORD read = 0;
        if (!::ReadConsoleOutputCharacterW(screen, row.data(), DWORD(row.size()), COORD{0, y}, &read))
            return Fail(report, "ReadConsoleOutputCharacterW");
        std::wstring line(row.data(), read);
        line.erase(line.find_last_not_of(L' ') + 1);
        if (y < info.dwCursorPosition.Y || !line.empty()) shown += Utf8(line) + "\n";
    }
    return Report(report, shown + "exit " + std::to_string(exitCode) + "\n") ? 0 : 1;
}
