// The platform the program asks Qt for, from the session's environment.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/Program.h"

namespace {

// Each row feeds ChoosePlatform a made-up environment through a lookup callback, so the variables
// the test run itself sets, QT_QPA_PLATFORM among them, don't affect the result.
TEST(ChoosePlatform, XwaylandInAWaylandSessionWithAnXDisplayAndTheEnvironmentsOwnChoiceWins)
{
    using TEnvironment = std::map<std::string, std::string>;
    const TEnvironment gnomeWayland{{"XDG_SESSION_TYPE", "wayland"}, {"XDG_CURRENT_DESKTOP", "GNOME"},
                                    {"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}};
    // Overwrites or adds variables on a copy of the base, so rows stay independent. A variable set
    // to "" stays present but empty, which the lookup reports differently from one removed by
    // `without`.
    const auto with = [&](TEnvironment changes) {
        TEnvironment environment = gnomeWayland;
        for (auto& [name, value] : changes) environment[name] = value;
        return environment;
    };
    const auto without = [&](const std::string& name) {
        TEnvironment environment = gnomeWayland;
        environment.erase(name);
        return environment;
    };
    struct TCase {
        const char* Name;
        TEnvironment Environment;
        std::string Expected;
    };
    // Most rows change one variable of the base, so a failure points at that variable. "GNOME on
    // X11" keeps WAYLAND_DISPLAY and still expects "": a session type of x11 outweighs a Wayland
    // display, which decides only when the type is absent.
    const TCase cases[] = {
        {"GNOME on Wayland", gnomeWayland, "xcb;wayland"},
        {"Ubuntu's GNOME", with({{"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}}), "xcb;wayland"},
        {"GNOME Classic", with({{"XDG_CURRENT_DESKTOP", "GNOME-Classic:GNOME"}}), "xcb;wayland"},
        {"no session type, a Wayland display", without("XDG_SESSION_TYPE"), "xcb;wayland"},
        {"GNOME on Wayland without Xwayland", without("DISPLAY"), ""},
        {"an empty DISPLAY", with({{"DISPLAY", ""}}), ""},
        {"QT_QPA_PLATFORM names wayland", with({{"QT_QPA_PLATFORM", "wayland"}}), ""},
        {"QT_QPA_PLATFORM names offscreen", with({{"QT_QPA_PLATFORM", "offscreen"}}), ""},
        {"an empty QT_QPA_PLATFORM", with({{"QT_QPA_PLATFORM", ""}}), "xcb;wayland"},
        {"GNOME on X11", with({{"XDG_SESSION_TYPE", "x11"}}), ""},
        {"a session type that is not wayland", with({{"XDG_SESSION_TYPE", "tty"}}), ""},
        {"Plasma on Wayland", with({{"XDG_CURRENT_DESKTOP", "KDE"}}), "xcb;wayland"},
        {"sway", with({{"XDG_CURRENT_DESKTOP", "sway"}}), "xcb;wayland"},
        {"sway without Xwayland", TEnvironment{{"XDG_CURRENT_DESKTOP", "sway"}, {"WAYLAND_DISPLAY", "wayland-1"}}, ""},
        {"no desktop named", without("XDG_CURRENT_DESKTOP"), "xcb;wayland"},
        {"Plasma on X11", TEnvironment{{"XDG_SESSION_TYPE", "x11"}, {"XDG_CURRENT_DESKTOP", "KDE"}, {"DISPLAY", ":0"}}, ""},
        {"an empty environment", TEnvironment{}, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Follows getenv's convention: nullptr for an unset name, "" for one set to nothing. The
        // returned pointer stays valid because it points into the row's own map, which outlives
        // the call.
        EXPECT_EQ(ChoosePlatform([&](const char* name) -> const char* {
                      const auto found = c.Environment.find(name);
                      return found == c.Environment.end() ? nullptr : found->second.c_str();
                  }),
                  c.Expected);
    }
}

}  // namespace
