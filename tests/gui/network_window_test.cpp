// The window on a unit over the network: its COM1 mapped to Debian's ser2net
// (TRMX_COM1=tcp://127.0.0.1:PORT), which serves the simulated unit's pty.
// The operator picks the model name request and executes it; the request
// reaches the unit through the server and its reply is in the log pane.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ser2net_process.h"
#include "unit_and_tool.h"

namespace {

using namespace guitest;

constexpr int kWheelUp = 4;
constexpr int kCommandList = 1002;

class NetworkWindowTest : public UnitAndToolTest {
protected:
    // COM1 is the server in front of the unit's link, not the link itself.
    std::string Com1() override {
        m_server = std::make_unique<Ser2netProcess>(m_link);
        return m_server->Port() != 0 ? m_server->Url() : "tcp://127.0.0.1:1";
    }
    void TearDown() override {
        m_tool.reset();
        m_server.reset();
        UnitAndToolTest::TearDown();
    }

    std::unique_ptr<Ser2netProcess> m_server;
};

TEST_F(NetworkWindowTest, Com1OnATcpPortAnswersTheModelNameThroughSer2net) {
    ASSERT_NO_FATAL_FAILURE(StartUnitAndTool({}, {"--all-commands"}));
    ASSERT_NE(m_server->Port(), 0) << "ser2net did not listen";
    ASSERT_TRUE(UnitLogReaches("the tool opened the line")) << "the program's connect did not reach the unit";

    // 18 entries up the command list from the flash page (30) is the model
    // name (12), as a person would scroll; then Execute.
    const res::Rect commands = ListField(kMainTemplate, kCommandList);
    m_desk.MoveTo(m_main->CentreX(commands), m_main->CentreY(commands));
    for (int i = 0; i < 18; ++i) m_desk.Click(m_main->CentreX(commands), m_main->CentreY(commands), kWheelUp);
    ClickMain(kExecute);
    ASSERT_TRUE(UnitLogReaches("<- !1 IA1\n"));
    const std::string reply = Shot("ia1_reply.png");
    EXPECT_TRUE(Await("the reply in the log pane", 20s, [&](std::string& seen) {
        if (!m_desk.Screenshot(reply)) return false;
        const size_t lines = m_desk.TextLines(reply, m_log).size();
        seen = std::to_string(lines) + " lines of text in " + reply;
        return lines == 1;
    }));
    EXPECT_EQ(Count(UnitLog(), "<- "), 1) << UnitLog();

    CloseAndExpectExit();
    EXPECT_TRUE(UnitLogReaches("the tool closed the line"));
}

}  // namespace
