// The simulated unit's own command line, with argv made from the fuzz data
// (arguments split at NUL bytes): it runs with a consistent set of options,
// shows its help, or refuses with a reason; it never falls over.
#include <string>
#include <vector>

#include "fuzzers/fuzz_clock.h"
#include "sim/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    std::vector<std::string> args;
    if (size > 0) args.emplace_back();
    for (size_t i = 0; i < size && args.size() <= 32; ++i) {
        if (bytes[i] == 0) {
            args.emplace_back();
        } else {
            args.back().push_back(static_cast<char>(bytes[i]));
        }
    }
    const sim::OptionsResult result = sim::ParseOptions(args);
    switch (result.action) {
        case sim::OptionsResult::Action::Fail:
            FUZZ_CHECK(!result.error.empty(), "refused without a reason");
            break;
        case sim::OptionsResult::Action::Run: {
            const sim::Options& o = result.options;
            FUZZ_CHECK(sim::IsUnitId(o.id), "runs with an ID that is none");
            FUZZ_CHECK(o.payloadTimeoutMs > 0, "a payload time-out of 0");
            FUZZ_CHECK(o.devicePath.empty() || o.linkPath.empty(), "--link with --device");
            FUZZ_CHECK(!o.hangupAfter || *o.hangupAfter > 0, "a hang-up after 0 bytes");
            break;
        }
        case sim::OptionsResult::Action::Help:
        case sim::OptionsResult::Action::Version: break;
    }
    return 0;
}
