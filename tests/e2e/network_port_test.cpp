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

TEST_F(CliProgram, ImagesGoThroughAnRfc2217PortAndReadBackWhole) {
    Start();
    const Ser2netProcess server(sim->Path(), Ser2netAccepter::Rfc2217);
    ASSERT_NE(server.Port(), 0) << "ser2net did not listen";
    // ser2net on a pty sets the speed and the framing but not the modem
    // lines: told once in each run, and the job goes on.
    const std::string told = "tr-mx8qn-l_cli: " + server.Url() +
                             ": the server did not answer the request for DTR on, RTS on; going on without\n";
    // Random bytes first, so that an image of 0xFF must overwrite them.
    const std::vector<uint8_t> images[] = {Pattern(kPiece + 4099, 2217), std::vector<uint8_t>(kPiece + 4099, 0xFF)};
    for (const std::vector<uint8_t>& image : images) {
        SCOPED_TRACE(image[1]);
        const std::string file = File("image.bin", image);
        const CliResult written = RunCliProcess({"--port", server.Url(), "flash-write", file, "--verify"});
        EXPECT_EQ(written.status, 0) << written.err;
        EXPECT_EQ(written.err, told);
        EXPECT_NE(written.out.find("verified"), std::string::npos) << written.out;
        EXPECT_EQ(Flash(0, image.size()), image);
        const std::string back = dir + "/back.bin";
        const CliResult read = RunCliProcess(
            {"--port", server.Url(), "flash-read", back, "--size", std::to_string(image.size())});
        EXPECT_EQ(read.status, 0) << read.err;
        EXPECT_EQ(ReadFile(back), image);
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
        {"rfc2217" + free.substr(3), "rfc2217" + free.substr(3) + ": cannot connect (Connection refused)"},
        {"rfc2217://unit", "rfc2217://unit: no port; write rfc2217://HOST:PORT"},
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
