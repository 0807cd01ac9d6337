#include "cli/parallel_write.h"

// Several units at once start this program once per port and follow each
// through a status descriptor and its output pipes; that part is written for
// POSIX processes and is not built for Windows. One unit per run works as
// everywhere.
int RunParallelWrite(const CliOptions&, const std::string&, const ConsoleStreams& console) {
    console.err << "tr-mx8qn-l_cli: several --port at once are not supported on Windows; "
                   "run the program once per port (in several consoles, or with start)\n";
    return 2;
}
