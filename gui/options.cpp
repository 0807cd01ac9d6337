/*
 * Hands WindowUsage the program name and the notes on how a COM number finds its device; main
 * prints the result for a help request or bad options.
 */
#include "gui/options.h"

#include "app/window_options.h"

namespace gui {

std::string Usage(const std::string& program) {
    // COM numbers start at one and ttyS numbers at zero, so an unmapped COM3 is /dev/ttyS2.
    return WindowUsage(program,
                       "COMn is the device the environment variable TRMX_COM<n> names (for example\n"
                       "TRMX_COM1=/dev/ttyUSB0), else the one the ports file maps it to, else /dev/ttyS<n-1>.\n"
                       "Ports file: $XDG_CONFIG_HOME/tr-mx8qn-l_tool/ports (default ~/.config/...), lines\n"
                       "such as COM3=/dev/serial/by-id/usb-...; tr-mx8qn-l_cli --ports lists the devices.\n"
                       "The port choice lists COM1 to COM16; for a port that Windows would number higher,\n"
                       "map one of them to its device, or use tr-mx8qn-l_cli, which takes COM17 and up\n"
                       "through TRMX_COM<n> or the ports file as well.\n"
                       "TRMX_DEBUG=1 writes the developer's debug output to standard error.\n");
}

}  // namespace gui
