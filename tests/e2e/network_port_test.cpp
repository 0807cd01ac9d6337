// The console program on a port over the network: the simulated unit behind
// Debian's ser2net, named as tcp://127.0.0.1:PORT, and a port that cannot be
// had told in one line with status 2.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cli_process.h"
#include "cli_program.h"
#include "ser2net_process.h"
#include "support/byte_pattern.h"

namespace {

constexpr size_t kPiece = 262144;

TEST_F(CliProgram, AnImageIsWrittenAndVerifiedThroughSer2net) {
    Start();
    const Ser2netProcess server(sim->Path());
    ASSERT_NE(server.Port(), 0) << "ser2net did not listen";
    // Named by its address, and as a COMn mapped to it.
    const std::pair<std::string, CliProcess::Environment> names[] = {
        {server.Url(), {}},
        {"COM1", {{"TRMX_COM1", server.Url()}}},
    };
    uint32_t seed = 28;
    for (const auto& [port, environment] : names) {
        SCOPED_TRACE(port);
        // Two pieces, the second short; every byte value, 0xFF included.
        const std::vector<uint8_t> image = Pattern(kPiece + 4099, ++seed);
        const std::string file = File("image.bin", image);
        const CliResult result =
            RunCliProcess({"--port", port, "flash-write", file, "--verify"}, CliProcess::ErrorTo::Pipe, environment);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.out.find("verified"), std::string::npos) << result.out;
        EXPECT_EQ(Flash(0, image.size()), image);
    }
}

struct Unreachable {
    std::string port;
    std::string told;  // the reason on standard error, after the program's name
};

TEST_F(CliProgram, APortOverTheNetworkThatCannotBeHadIsToldWithStatus2) {
    const std::string free = "tcp://127.0.0.1:" + std::to_string(FreeLoopbackPort());
    const Unreachable rows[] = {
        {free, free + ": cannot connect (Connection refused)"},
        {"tcp://unit", "tcp://unit: no port; write tcp://HOST:PORT"},
        {"tcp://[::1]:99999", "tcp://[::1]:99999: the port is a number from 1 to 65535; write tcp://HOST:PORT"},
    };
    const std::string image = File("image.bin", Pattern(1000, 3));
    for (const Unreachable& row : rows) {
        SCOPED_TRACE(row.port);
        const CliResult result = RunCliProcess({"--port", row.port, "flash-write", image, "--verify"});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, "COMM Port Open Error\ntr-mx8qn-l_cli: " + row.told + "\n");
        EXPECT_EQ(result.out, "");
    }
}

}  // namespace
