// A unit behind Debian's ser2net wherever the console names a port: --wait
// for a server that comes later, --ports listing the mapped network ports,
// several units at once mixed with a local one, a recipe and its records,
// a snapshot compared with one taken on the pty itself, and the journal of
// --resume found again whether the port is named COMn or by its address.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/runners/run_cli.h"
#include "cli_process.h"
#include "cli_program.h"
#include "platform/tick.h"
#include "ser2net_process.h"
#include "support/byte_pattern.h"
#include "support/manual_clock.h"

namespace {

constexpr size_t kPiece = 262144;

std::string UrlOf(uint16_t port) { return "tcp://127.0.0.1:" + std::to_string(port); }

// An environment variable of the test's own while the object lives.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : m_name(name) { ::setenv(name, value.c_str(), 1); }
    ~ScopedVariable() { ::unsetenv(m_name); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* m_name;
};

std::vector<nlohmann::json> Records(const std::string& path) {
    std::vector<nlohmann::json> records;
    std::ifstream lines(path);
    for (std::string line; std::getline(lines, line);) records.push_back(nlohmann::json::parse(line));
    return records;
}

class NetworkPlaces : public CliProgram {
protected:
    // The program in this process, on the clock of the test.
    int Cli(const std::vector<std::string>& args) {
        std::ostringstream outText, errText;
        const int status = RunCli(args, outText, errText);
        out = outText.str();
        err = errText.str();
        return status;
    }
    // Another simulated unit, its flash in the test's folder.
    std::unique_ptr<SimProcess> Unit(const std::string& name, std::vector<std::string> faults = {}) {
        faults.insert(faults.end(), {"--flash", dir + "/" + name + ".bin"});
        auto unit = std::make_unique<SimProcess>(faults);
        EXPECT_FALSE(unit->Path().empty()) << unit->ErrorOutput();
        return unit;
    }

    std::string out;
    std::string err;
};

// --wait looks every 250 ms of the program's clock: a server that starts
// listening at 4 s is found by the next look, named by its address or as a
// COMn mapped to it; the refused connects before cost no wait of their own.
TEST_F(NetworkPlaces, WaitFindsAServerThatStartsLater) {
    Start();
    const uint16_t port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    const ScopedVariable com7("TRMX_COM7", UrlOf(port));
    for (const std::string& name : {UrlOf(port), std::string("COM7")}) {
        SCOPED_TRACE(name);
        std::unique_ptr<Ser2netProcess> server;
        QuietLineClock clock{1000};
        std::vector<uint32_t> looks;  // the clock at each sleep's end, until the server is there
        clock.OnSleep([&](uint32_t now) {
            if (server) return;
            looks.push_back(now);
            if (now >= 4000) server = std::make_unique<Ser2netProcess>(sim->Path(), port);
        });
        EXPECT_EQ(Cli({"--wait", "10", "--port", name, "--req", "--command", "IA1"}), 0) << err;
        ASSERT_TRUE(server && server->Port() == port) << "ser2net did not listen";
        EXPECT_EQ(out, "@1 0 TR-MX8QN-L\n");
        EXPECT_EQ(err, "tr-mx8qn-l_cli: waiting up to 10 s for " + name + "\n");
        std::vector<uint32_t> everyQuarter;
        for (uint32_t t = 1250; t <= 4000; t += 250) everyQuarter.push_back(t);
        EXPECT_EQ(looks, everyQuarter);
    }
}

// A server that never comes: the wait ends at its limit with the connect's
// reason. A name that is not an address is refused at once: waiting does
// not mend it.
TEST_F(NetworkPlaces, WaitGivesUpAtItsLimitAndRefusesABadAddressAtOnce) {
    const std::string refused = UrlOf(FreeLoopbackPort());
    const ScopedVariable com7("TRMX_COM7", refused);
    const ScopedVariable com8("TRMX_COM8", "tcp://unit");
    struct Row {
        std::string port;
        uint32_t waited;
        std::string said;
    };
    const Row rows[] = {
        {refused, 5000,
         "waiting up to 5 s for " + refused + "\ntr-mx8qn-l_cli: not there after waiting 5 s: " + refused +
             ": cannot connect (Connection refused)"},
        {"COM7", 5000,
         "waiting up to 5 s for COM7\ntr-mx8qn-l_cli: not there after waiting 5 s: COM7: " + refused +
             ": cannot connect (Connection refused)"},
        {"tcp://unit", 0, "tcp://unit: no port; write tcp://HOST:PORT"},
        {"COM8", 0, "COM8: tcp://unit: no port; write tcp://HOST:PORT"},
        {"tcp://[::1]:0", 0, "tcp://[::1]:0: the port is a number from 1 to 65535; write tcp://HOST:PORT"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.port);
        ManualClock clock(4294967000u);  // through the counter's wrap
        clock.Install();
        EXPECT_EQ(Cli({"--wait", "5", "--port", row.port, "--req", "--command", "IA1"}), 2);
        EXPECT_EQ(platform::TicksSince(4294967000u, clock.Now()), row.waited);
        EXPECT_EQ(err, "tr-mx8qn-l_cli: " + row.said + "\n");
        EXPECT_EQ(out, "");
    }
}

// Ctrl+C ends a wait for a server at once, between its connects.
TEST_F(NetworkPlaces, CtrlCEndsTheWaitForAServer) {
    const std::string refused = UrlOf(FreeLoopbackPort());
    CliProcess cli({"--wait", "600", "--port", refused, "--req", "--command", "IA1"});
    ASSERT_TRUE(cli.WaitForErrorOutput("waiting up to 600 s for " + refused + "\n")) << cli.Err();
    cli.Signal(SIGINT);
    EXPECT_EQ(cli.Wait(std::chrono::seconds(5)), 130);
    EXPECT_EQ(cli.Err(), "tr-mx8qn-l_cli: waiting up to 600 s for " + refused + "\n" +
                             "tr-mx8qn-l_cli: stopped by SIGINT while waiting for " + refused + "\n");
    EXPECT_EQ(cli.Out(), "");
}

// --ports lists a COMn mapped to a network port (by TRMX_COMn or the ports
// file) as it lists a mapped device, without connecting to it; a name that
// is no address says why.
TEST_F(NetworkPlaces, PortsListsTheMappedNetworkPorts) {
    const std::string config = dir + "/config";
    std::filesystem::create_directories(config + "/tr-mx8qn-l_tool");
    std::ofstream(config + "/tr-mx8qn-l_tool/ports") << "COM5=tcp://[::1]:4001\nCOM200=tcp://lab-7:4002\n";
    // A server that would see any connect: the listing makes none.
    Start();
    const Ser2netProcess server(sim->Path());
    ASSERT_NE(server.Port(), 0) << "ser2net did not listen";
    const CliResult listed = RunCliProcess({"--ports"}, CliProcess::ErrorTo::Pipe,
                                           {{"XDG_CONFIG_HOME", config},
                                            {"XDG_CONFIG_DIRS", config + "/none"},
                                            {"TRMX_COM2", server.Url()},
                                            {"TRMX_COM6", "tcp://unit"}});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.err, "");
    const std::string rows[] = {
        "COM2\t" + server.Url() + "\t\tTRMX_COM2\t\t\ttcp port over the network, not connected to\n",
        "COM5\ttcp://[::1]:4001\t\tports file\t\t\ttcp port over the network, not connected to\n",
        "COM6\ttcp://unit\t\tTRMX_COM6, not a port it can use\t\t\ttcp://unit: no port; write tcp://HOST:PORT\n",
        "COM200\ttcp://lab-7:4002\t\tports file\t\t\ttcp port over the network, not connected to\n",
    };
    for (const std::string& row : rows) EXPECT_NE(listed.out.find(row), std::string::npos) << row << listed.out;
    // The unit heard nothing: the next client is served at once.
    const CliResult asked = RunCliProcess({"--port", server.Url(), "--req", "--command", "IA1"});
    EXPECT_EQ(asked.status, 0) << asked.err;
    EXPECT_EQ(asked.out, "@1 0 TR-MX8QN-L\n");
}

// One image into four units at once, three behind ser2net (one named as
// COM1, one with a bad flash cell) and one on its pty: the others are
// written whole, the table and the records name each port as given and
// its device, the status is the faulted unit's.
TEST_F(NetworkPlaces, SeveralUnitsAtOnceMixedWithALocalPort) {
    const std::vector<uint8_t> image = Pattern(300000, 28);
    const std::string path = File("image.bin", image);
    const std::unique_ptr<SimProcess> units[] = {Unit("flash0"), Unit("flash1", {"--bad-cell", "1234"}), Unit("flash2"),
                                                 Unit("flash3")};
    const Ser2netProcess first(units[0]->Path());
    const Ser2netProcess faulted(units[1]->Path());
    const Ser2netProcess third(units[2]->Path());
    ASSERT_TRUE(first.Port() != 0 && faulted.Port() != 0 && third.Port() != 0) << "ser2net did not listen";
    const std::string report = dir + "/report.jsonl";
    const CliResult run = RunCliProcess({"flash-write", path, "--address", "100", "--verify", "--report", report, "--port",
                                         "COM1", "--port", faulted.Url(), "--port", units[3]->Path(), "--port", third.Url()},
                                        CliProcess::ErrorTo::Pipe, {{"TRMX_COM1", first.Url()}});
    EXPECT_EQ(run.status, 1) << run.err;
    const std::string summary = run.out.substr(run.out.find("port "));
    const std::regex table("port +result +bytes +time +verify\n"
                           "COM1 +ok +300000 +\\d+\\.\\d s +verified\n" +
                           faulted.Url() + " +failed: verify +300000 +\\d+\\.\\d s +differs at 4404\n" +
                           units[3]->Path() + " +ok +300000 +\\d+\\.\\d s +verified\n" +
                           third.Url() + " +ok +300000 +\\d+\\.\\d s +verified\n");
    EXPECT_TRUE(std::regex_match(summary, table)) << summary;
    EXPECT_NE(run.out.find(faulted.Url() + ": differs at offset 4404 (0x1134)\n"), std::string::npos) << run.out;
    for (int i : {0, 2, 3}) EXPECT_EQ(ReadFile(dir + "/flash" + std::to_string(i) + ".bin", 0x100, image.size()), image);

    std::map<std::string, nlohmann::json> byPort;
    for (const nlohmann::json& record : Records(report)) byPort[record.at("port").get<std::string>()] = record;
    const std::pair<std::string, std::string> named[] = {{"COM1", first.Url()},
                                                         {faulted.Url(), faulted.Url()},
                                                         {units[3]->Path(), units[3]->Path()},
                                                         {third.Url(), third.Url()}};
    for (const auto& [port, device] : named) {
        SCOPED_TRACE(port);
        ASSERT_EQ(byPort.count(port), 1u);
        EXPECT_EQ(byPort[port].at("device"), device);
        EXPECT_TRUE(byPort[port].at("usb").is_null());
        EXPECT_EQ(byPort[port].at("exit_status"), port == faulted.Url() ? 1 : 0);
    }
}

// A recipe on a COMn that the ports file maps to a unit behind ser2net: a setting, a flash
// write with its verify, a request; one record a step, each with the port as
// given and the address as its device.
TEST_F(NetworkPlaces, ARecipeRunsThroughSer2net) {
    Start();
    const Ser2netProcess server(sim->Path());
    ASSERT_NE(server.Port(), 0) << "ser2net did not listen";
    const std::vector<uint8_t> image = Pattern(kPiece + 777, 29);
    File("image.bin", image);
    const std::string recipe = File("recipe.txt");
    std::ofstream(recipe) << "--command I73 --set 1000=2 --set 1017=Red --set 1018=C\n"
                             "flash-write image.bin --verify\n"
                             "--req --command I73 --set 1000=2 --set 1017=Red\n";
    const std::string report = dir + "/report.jsonl";
    // COM3 as the ports file maps it.
    const std::string config = dir + "/config";
    std::filesystem::create_directories(config + "/tr-mx8qn-l_tool");
    std::ofstream(config + "/tr-mx8qn-l_tool/ports") << "COM3=" << server.Url() << "\n";
    const CliResult run = RunCliProcess({"--port", "COM3", "run", recipe, "--report", report}, CliProcess::ErrorTo::Pipe,
                                        {{"XDG_CONFIG_HOME", config}, {"XDG_CONFIG_DIRS", config + "/none"}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("2: verified\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("3: @1 0 2 1 C\n"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("recipe.txt: 3 steps, 3 done, 0 failed"), std::string::npos) << run.err;
    EXPECT_EQ(Flash(0, image.size()), image);
    const std::vector<nlohmann::json> records = Records(report);
    ASSERT_EQ(records.size(), 3u);
    for (const nlohmann::json& record : records) {
        EXPECT_EQ(record.at("port"), "COM3");
        EXPECT_EQ(record.at("device"), server.Url());
        EXPECT_EQ(record.at("exit_status"), 0);
    }
}

// A snapshot with its blocks (payloads full of every byte value, 0xFF
// among them) taken through ser2net holds what one taken on the pty
// itself holds; compare of the pty's snapshot against the unit through
// ser2net says so too.
TEST_F(NetworkPlaces, ASnapshotThroughSer2netIsTheSameAsOneOnThePty) {
    Start();
    const std::string direct = dir + "/direct.snap";
    const std::string network = dir + "/network.snap";
    const CliResult onPty = RunCliProcess(OnPort({"snapshot", direct, "--with-blocks"}));
    ASSERT_EQ(onPty.status, 0) << onPty.err;
    const Ser2netProcess server(sim->Path());
    ASSERT_NE(server.Port(), 0) << "ser2net did not listen";
    const CliResult throughServer = RunCliProcess({"--port", server.Url(), "snapshot", network, "--with-blocks"});
    ASSERT_EQ(throughServer.status, 0) << throughServer.err;

    const CliResult compared = RunCliProcess({"compare", direct, network});
    EXPECT_EQ(compared.status, 0) << compared.out << compared.err;
    EXPECT_EQ(compared.out, "no difference (188 requests)\n");
    // The settings alone (a block read through ser2net costs its delayed
    // acknowledgement: 40 ms each), against the unit as it is now.
    const std::string settings = dir + "/settings.snap";
    ASSERT_EQ(RunCliProcess(OnPort({"snapshot", settings})).status, 0);
    const CliResult live = RunCliProcess({"--port", server.Url(), "compare", settings});
    EXPECT_EQ(live.status, 0) << live.out << live.err;
    EXPECT_EQ(live.out, "no difference (103 requests)\n");
}

// The journal keys a network port on its address: a write through COM1
// mapped to the server that stops at piece 2 goes on with --resume when the
// port is named by the address itself.
TEST_F(NetworkPlaces, TheJournalKeysOnTheAddressNotTheName) {
    Start({"--refuse-payload", "--fault-on", "2"});
    const Ser2netProcess server(sim->Path());
    ASSERT_NE(server.Port(), 0) << "ser2net did not listen";
    const std::vector<uint8_t> image = Pattern(3 * kPiece, 30);
    const std::string path = File("image.bin", image);
    const CliResult cut = RunCliProcess({"--port", "COM1", "flash-write", path, "--retries", "0"},
                                        CliProcess::ErrorTo::Pipe, {{"TRMX_COM1", server.Url()}});
    ASSERT_EQ(cut.status, 1) << cut.err;
    EXPECT_NE(cut.err.find("to go on from piece 2 of 3"), std::string::npos) << cut.err;
    EXPECT_NE(cut.err.find("--port COM1 "), std::string::npos) << cut.err;

    const CliResult resumed = RunCliProcess({"--port", server.Url(), "flash-write", path, "--resume", "--verify"});
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_NE(resumed.err.find("resuming at piece 2 of 3"), std::string::npos) << resumed.err;
    EXPECT_EQ(Flash(0, image.size()), image);
}

}  // namespace
