// The program's start-up and run, shared by the program itself and by the
// demo entry that points it at a local informer.
#pragma once

#include <functional>

class TForm1;

// Starts the application in the program's order: module start-up (static
// registrations, already done when this runs), the application object and its
// title, Form1, Form2 (hidden), then the message loop, whose first act shows
// Form1. beforeLoop, when given, runs after the windows exist and before the
// loop starts. Returns the loop's exit code.
//
// The program has no command line: Qt is handed the program's name alone
// (argv[0]), so that no argument can choose its platform plugin, a plugin
// folder, a style sheet or a session to restore.
int RunProgram(char** argv, const std::function<void(TForm1&)>& beforeLoop = {});
