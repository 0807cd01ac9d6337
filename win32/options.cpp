/*
 * Builds the usage text by handing the program's name and the notes on this host's serial ports to
 * WindowUsage.
 */
#include "win32/options.h"

#include "app/window_options.h"

namespace win32 {

std::string Usage(const std::string& program) {
    // The escaped backslashes in the example print as \\.\COM17.
    return WindowUsage(program,
                       "COM1 to COM16 are the system's serial ports (a USB adapter shows its COM number\n"
                       "in the Device Manager); tr-mx8qn-l_cli --ports lists them. For a port numbered\n"
                       "above COM16, set TRMX_COM<n> to it, which puts COMn of the list there (for\n"
                       "example TRMX_COM1=\\\\.\\COM17), or use tr-mx8qn-l_cli, which takes any COMn.\n");
}

}  // namespace win32
