// The console front end's argument parser, with argv made from the fuzz
// data (arguments split at NUL bytes). Only the parser runs: it decides,
// and nothing is opened or sent. It must refuse with a one-line reason or
// accept a set of options that the jobs can run as they stand.
#include <string>
#include <vector>

#include "cli/options/cli_options.h"
#include "fuzzers/fuzz_clock.h"
#include "link/com_ports.h"
#include "res/commands.h"

namespace {

std::vector<std::string> Arguments(const uint8_t* bytes, size_t size) {
    std::vector<std::string> args;
    if (size > 0) args.emplace_back();
    for (size_t i = 0; i < size && args.size() <= 32; ++i) {
        if (bytes[i] == 0) {
            args.emplace_back();
        } else {
            args.back().push_back(static_cast<char>(bytes[i]));
        }
    }
    return args;
}

void CheckAccepted(const CliOptions& o, const std::string& argv) {
    FUZZ_CHECK(o.command >= -1 && o.command < res::kCommandCount, "a command index out of the catalogue: " + argv);
    if (o.help || o.list || o.listPorts || o.version) return;
    // Two snapshot files compare without a unit; everything else talks to one.
    const bool twoSnapshots = o.job == Job::Compare && !o.otherFile.empty();
    FUZZ_CHECK(twoSnapshots || !o.ports.empty(), "accepted without a port: " + argv);
    if (!o.address.empty()) FUZZ_CHECK(IsHexAddress(o.address), "accepted a bad --address: " + argv);
    if (o.job == Job::None) {
        FUZZ_CHECK(o.command >= 0, "a command run without --command: " + argv);
        FUZZ_CHECK(o.ports.size() == 1, "a command on several ports: " + argv);
        FUZZ_CHECK(o.address.empty() && o.size == 0 && !o.verify, "job options on a command: " + argv);
        return;
    }
    FUZZ_CHECK(!o.file.empty(), "a job without its file: " + argv);
    FUZZ_CHECK(o.command < 0 && !o.req && o.settings.empty(), "a job with --command, --req or --set: " + argv);
    if (o.job == Job::FlashRead) {
        FUZZ_CHECK(o.size > 0 && !o.verify && o.ports.size() == 1, "a flash-read it cannot run: " + argv);
    } else {
        FUZZ_CHECK(o.size == 0, "--size on flash-write: " + argv);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const std::vector<std::string> args = Arguments(bytes, size);
    std::string argv;
    for (const std::string& arg : args) argv += "[" + arg + "]";

    std::string reason;
    const std::optional<CliOptions> options = ParseCliOptions(args, &reason);
    if (options) {
        CheckAccepted(*options, argv);
    } else {
        FUZZ_CHECK(!reason.empty(), "refused without a reason: " + argv);
        FUZZ_CHECK(reason.find_first_of("\r\n") == std::string::npos, "a reason of more than one line: " + reason);
    }
    for (const std::string& arg : args) {
        const int index = CommandIndex(arg);
        FUZZ_CHECK(index >= -1 && index < res::kCommandCount,
                   "CommandIndex(\"" + arg + "\") = " + std::to_string(index));
        const int port = ComPortNumber(arg);
        FUZZ_CHECK(port >= 0 && port <= kHighestComPort, "ComPortNumber(\"" + arg + "\") = " + std::to_string(port));
        // A number is only ever the one the name spells.
        FUZZ_CHECK(port == 0 || (arg.size() >= 4 && std::stoi(arg.substr(3)) == port),
                   "ComPortNumber(\"" + arg + "\") = " + std::to_string(port));
    }
    return 0;
}
