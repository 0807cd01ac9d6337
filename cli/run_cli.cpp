#include "cli/run_cli.h"

#include <cstdio>

#include "app/catalogue.h"
#include "app/tr-mx8qn-l_tool.h"
#include "cli/cli_options.h"
#include "cli/console_frontend.h"
#include "cli/page_listing.h"

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string reason;
    const std::optional<CliOptions> options = ParseCliOptions(args, &reason);
    if (!options) {
        err << "tr-mx8qn-l_cli: " << reason << " (see --help)\n";
        return 2;
    }
    if (options->help) {
        out << CliUsage();
        return 0;
    }
    if (options->list) {
        if (options->command >= 0) {
            ListControls(out, options->command);
        } else {
            ListCommands(out);
        }
        return 0;
    }
    ConsoleFrontend frontend(*options, out, err);
    toolkit::Frontend* previous = toolkit::SetFrontend(&frontend);
    {
        Ctrmx8qnl_toolApp app;
        if (ComPortNumber(options->port) == 0) app.m_devicePath = options->port;
        app.Run();
    }
    toolkit::SetFrontend(previous);
    return frontend.ExitStatus();
}
