// tr-mx8qn-l_sim: the simulated TR-MX8QN-L unit. See --help and README.md.
#include <csignal>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>
#include <vector>

#include "sim/fixture.h"
#include "sim/flash_store.h"
#include "sim/options.h"
#include "sim/served_line.h"
#include "sim/server.h"

namespace {

// A descriptor that the given signals arrive on instead of their handlers.
int SignalDescriptor(std::initializer_list<int> signals) {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : signals) sigaddset(&set, signal);
    if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0) return -1;
    return signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
}

int Serve(const sim::Options& options) {
    // SIGINT, SIGTERM and SIGHUP end the program through the poll loop;
    // SIGUSR1 and SIGUSR2 swap the unit there. Both before the path is
    // printed: from then on a signal may come.
    const int stopFd = SignalDescriptor({SIGINT, SIGTERM, SIGHUP});
    const int swapFd = SignalDescriptor({SIGUSR1, SIGUSR2});
    if (stopFd < 0 || swapFd < 0) {
        std::perror("tr-mx8qn-l_sim: signalfd");
        return 1;
    }
    std::string error;
    sim::FlashStore flash;
    const std::string flashPath = options.flashPath.empty() ? sim::DefaultFlashPath() : options.flashPath;
    if (!flash.Open(flashPath, &error)) {
        std::fprintf(stderr, "tr-mx8qn-l_sim: flash %s\n", error.c_str());
        return 1;
    }
    sim::ServedLine line;
    const bool opened = options.devicePath.empty() ? line.OpenPty(options.linkPath, &error)
                                                   : line.OpenDevice(options.devicePath, &error);
    if (!opened) {
        std::fprintf(stderr, "tr-mx8qn-l_sim: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", line.Path().c_str());
    std::fflush(stdout);
    sim::Fixture fixture(options, &flash);
    sim::Server server(options, line, fixture, stopFd, swapFd);
    const int status = server.Run();
    line.Close();
    ::close(stopFd);
    ::close(swapFd);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    const sim::OptionsResult parsed = sim::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    switch (parsed.action) {
    case sim::OptionsResult::Action::Help:
        std::fputs(sim::HelpText().c_str(), stdout);
        return 0;
    case sim::OptionsResult::Action::Version:
        std::printf("tr-mx8qn-l_sim %s\n", TRMX_VERSION);
        return 0;
    case sim::OptionsResult::Action::Fail:
        std::fprintf(stderr, "tr-mx8qn-l_sim: %s (see --help)\n", parsed.error.c_str());
        return 2;
    case sim::OptionsResult::Action::Run:
        break;
    }
    return Serve(parsed.options);
}
