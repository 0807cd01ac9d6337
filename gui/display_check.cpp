/*
 * Tests the X display by really connecting to it, since DISPLAY can name a server that no longer
 * answers; a session with only Wayland passes on its variable alone.
 */
#include "gui/display_check.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace gui {
namespace {

// An empty variable counts as unset, so DISPLAY="" still leads to the Wayland test.
const char* Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

constexpr const char* kWhatToDo =
    "start it from a desktop session (or over ssh -X), or use tr-mx8qn-l_cli, which needs no display";

}  // namespace

std::optional<std::string> DisplayProblem() {
    const char* x11 = Variable("DISPLAY");
    // A Wayland session without X: GTK speaks to it directly.
    if (x11 == nullptr && Variable("WAYLAND_DISPLAY") != nullptr) return std::nullopt;
    if (x11 == nullptr) return std::string("no display: DISPLAY is not set; ") + kWhatToDo;
    Display* display = XOpenDisplay(x11);
    if (display == nullptr) {
        return std::string("cannot open display \"") + x11 + "\" (from DISPLAY): no X server answers there or it refuses us; " +
               kWhatToDo;
    }
    // The connection was only a probe; GTK opens its own later.
    XCloseDisplay(display);
    return std::nullopt;
}

}  // namespace gui
