// What a busy port's holder leaves for the tool to read, from bytes of any
// kind:
//   - the first bytes of a connection that its server ended at once (a
//     refusal, Telnet negotiation before it): the reason is one line of
//     printable ASCII behind the port's name, of bounded length, and ser2net's
//     "Port already in use" anywhere in them makes it "in use";
//   - a UUCP lock file's contents: a PID that is positive or none (0), and
//     a PID read back the same from the HDB form the tool writes.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzzers/fuzz_clock.h"
#include "link/server_refusal.h"
#include "link/uucp_lock_linux.h"

namespace {

const std::string kPort = "tcp://unit:4001";
constexpr size_t kLongestReason = 200;

void CheckRefusal(std::string_view sent) {
    const ServerRefusal refusal = RefusalOf(kPort, sent);
    FUZZ_CHECK(refusal.reason.rfind(kPort + ": ", 0) == 0, "a reason that does not name the port: " + refusal.reason);
    FUZZ_CHECK(refusal.reason.size() <= kLongestReason, "a reason too long: " + refusal.reason);
    for (const char c : refusal.reason) FUZZ_CHECK(c >= ' ' && c <= '~', "a reason with a control byte: " + refusal.reason);
    if (sent.find("Port already in use") != std::string_view::npos) {
        FUZZ_CHECK(refusal.inUse, "ser2net's refusal not taken as in use: " + refusal.reason);
    }
}

void CheckLockPid(const std::string& contents) {
    const pid_t pid = ParseUucpLockPid(contents);
    FUZZ_CHECK(pid >= 0, "a negative PID from a lock file");
    if (pid <= 0) return;
    char hdb[16];
    std::snprintf(hdb, sizeof hdb, "%10d\n", static_cast<int>(pid));
    FUZZ_CHECK(ParseUucpLockPid(hdb) == pid, "the HDB form of a PID does not read back: " + std::string(hdb));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CheckRefusal(bytes);
    CheckLockPid(bytes);
    return 0;
}
