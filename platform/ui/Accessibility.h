// What assistive technology (AT-SPI on Linux, UI Automation on Windows) is
// told about the program's own controls, where Qt's defaults fall short:
//   TImage                       an image ("image"), named by its
//                                accessible name;
//   TPanel                       a panel ("panel");
//   TLinkLabel                   a link ("link") named by its text, whose
//                                "jump" action clicks it as the mouse and the
//                                keyboard do;
//   a window class of the        a window ("frame") named by its title,
//   program's own made straight  where Qt would say "filler".
//   from QWidget (a form)
// Every other widget keeps Qt's own description.
#pragma once

namespace platform {

// Registers the descriptions above with Qt; once per process is enough, and
// more calls change nothing.
void InstallAccessibility();

}  // namespace platform
