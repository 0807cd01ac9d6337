#include "cli/run_cli.h"

#include <cstdio>

#include "app/catalogue.h"
#include "app/tr-mx8qn-l_tool.h"
#include "cli/cli_options.h"
#include "cli/console_frontend.h"
#include "res/lists.h"

namespace {

void ListCommands(std::ostream& out) {
    const auto& catalogue = Catalogue();
    for (int i = 0; i < kCommandCount; ++i) {
        const CatalogueEntry& entry = catalogue[static_cast<size_t>(i)];
        out << i << '\t' << (entry.code.empty() ? "debug" : entry.code) << '\t'
            << res::kCommandLabels[static_cast<size_t>(i)] << '\n';
    }
}

}  // namespace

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
        ListCommands(out);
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
