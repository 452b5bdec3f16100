// The program's start-up and run, shared by the program itself and by the
// demo entry that points it at a local informer.
#pragma once

#include <functional>
#include <string>

class TForm1;

// Starts the application in the program's order: module start-up (static
// registrations, already done when this runs), the application object and its
// title, Form1, Form2 (hidden), then the message loop, whose first act shows
// Form1. beforeLoop, when given, runs after the windows exist and before the
// loop starts. Returns the loop's exit code.
//
// The program has no command line: Qt is handed the program's name alone
// (argv[0]), so that no argument can choose its platform plugin, a plugin
// folder, a style sheet or a session to restore; the one option it is given
// is the program's own choice of platform (ChoosePlatform).
int RunProgram(char** argv, const std::function<void(TForm1&)>& beforeLoop = {});

// The platform plugins the program asks Qt for, in Qt's order of trying
// ("xcb;wayland"), or empty for Qt's own choice. environment gives a
// variable's value, or null when it is not set.
//
// The one choice: in a Wayland session with an X display at hand, X11
// first, on Xwayland. The program places its own windows (centred on the
// primary monitor, back where they were after a hide) and opens its tray
// menu at the point a panel names (swaybar's ContextMenu), and a Wayland
// client may do neither: under sway the menu opened wherever the compositor
// put it. GNOME moreover draws no frames for Wayland clients, and Qt's own
// decoration cuts a short window's title («Пого,» for «Погода») and offers
// minimise and maximise on a window of fixed size; on Xwayland the window
// manager draws the frame. Wayland stays the fallback when Xwayland cannot
// be reached; elsewhere Qt chooses as it does, and a QT_QPA_PLATFORM that
// names a platform always wins.
std::string ChoosePlatform(const std::function<const char*(const char*)>& environment);
