// CPU time of a ReadLine that waits 2 s for a reply that never comes, as a
// fraction of one core. A reader that spins would score 1.0.
#include <cstdio>
#include <ctime>

#include "support/link_fixture.h"

namespace {
double Seconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}
}  // namespace

int main() {
    QuickCloseClock clock;
    LinkOnPty link;
    uint8_t buffer[101] = {};
    const double wall0 = Seconds(CLOCK_MONOTONIC);
    const double thread0 = Seconds(CLOCK_THREAD_CPUTIME_ID);
    const double process0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    const int result = link.session.ReadLine(buffer, 2000);
    const double wall = Seconds(CLOCK_MONOTONIC) - wall0;
    const double reader = Seconds(CLOCK_THREAD_CPUTIME_ID) - thread0;
    const double process = Seconds(CLOCK_PROCESS_CPUTIME_ID) - process0;
    std::printf("ReadLine idle wait: result %d after %.3f s wall\n", result, wall);
    std::printf("  reader thread CPU: %.6f s = %.5f of a core (goal <= 0.01)\n", reader, reader / wall);
    std::printf("  whole process CPU (monitor thread included): %.6f s = %.5f of a core\n", process,
                process / wall);
    return result == -2 && reader / wall <= 0.01 ? 0 : 1;
}
