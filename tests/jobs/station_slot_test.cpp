// A station's slot against a fixture on a real pty: a peer thread plays the
// units put on it and taken away (it answers "?1 IA1" while a unit is
// there), the slot's host is the test's own and runs no real job. The
// reply waits run on a clock that jumps once the line has gone quiet, so a
// unit's leaving costs no seconds.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/unit_session.h"
#include "jobs/station_slot.h"
#include "support/manual_clock.h"
#include "support/pty_peer.h"

namespace {

// The fixture: while a unit is on it, each "?1 IA1" is answered. A unit
// stays for `staysFor` asks after its job, then is taken away; the next
// is put on after `awayFor` asks.
class Fixture {
public:
    // `unservedStaysFor`: a unit that gets no job is taken away after so many asks.
    explicit Fixture(uint32_t staysFor, uint32_t awayFor, uint32_t unservedStaysFor = UINT32_MAX)
        : m_staysFor(staysFor), m_awayFor(awayFor), m_unservedStaysFor(unservedStaysFor) {
        m_thread = std::thread([this] { Serve(); });
    }
    ~Fixture() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }
    const std::string& Path() const { return m_pty.SlavePath(); }
    // The job on the unit there now has ended: it may be taken away.
    void JobEnded() { m_jobsEnded += 1; }
    uint32_t AsksWhileThere() const { return m_asksWhileThere; }
    uint32_t UnitsPut() const { return m_unitsPut; }
    // The adapter is pulled out: the port sees a hang-up.
    void HangUp() {
        m_stop = true;
        m_thread.join();
        m_pty.HangUp();
    }

private:
    void Serve() {
        std::string line;
        while (!m_stop) {
            for (uint8_t byte : m_pty.ReceiveAvailable(std::chrono::milliseconds(20))) {
                if (byte != '\r') {
                    line.push_back(static_cast<char>(byte));
                    continue;
                }
                if (line == "?1 IA1") OnAsk();
                line.clear();
            }
        }
    }

    void OnAsk() {
        const bool served = m_jobsEnded == m_unitsPut;
        if (m_there && !served && ++m_asksUnserved > m_unservedStaysFor) {
            m_there = false;
            m_asksAway = 0;
            m_jobsEnded += 1;  // it is gone: the next one counts from here
        } else if (m_there && served && ++m_asksAfterJob > m_staysFor) {
            m_there = false;
            m_asksAway = 0;
        } else if (!m_there && ++m_asksAway > m_awayFor) {
            m_there = true;
            m_unitsPut += 1;
            m_asksAfterJob = 0;
            m_asksUnserved = 0;
        }
        if (!m_there) return;
        m_asksWhileThere += 1;
        m_pty.Send("@1 TR-MX8QN-L\r");
    }

    PtyPeer m_pty;
    const uint32_t m_staysFor;
    const uint32_t m_awayFor;
    const uint32_t m_unservedStaysFor;
    uint32_t m_asksUnserved = 0;
    bool m_there = true;
    std::atomic<uint32_t> m_unitsPut{1};
    std::atomic<uint32_t> m_jobsEnded{0};
    uint32_t m_asksAfterJob = 0;
    uint32_t m_asksAway = 0;
    std::atomic<uint32_t> m_asksWhileThere{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The slot's host: the verdicts of its units in turn, the serials scanned.
class Host final : public SlotHost {
public:
    Host(Fixture& fixture, std::vector<int> statuses) : m_fixture(fixture), m_statuses(std::move(statuses)) {}

    void Show(const SlotView& view) override { shown.push_back(view); }
    void Note(const std::string& text) override { notes.push_back(text); }
    std::optional<std::string> TakeSerial() override {
        if (m_fixture.UnitsPut() < serialFromUnit) return std::nullopt;
        ++serialAsks;
        if (serialAsks < serialAfterAsks || serials.empty()) return std::nullopt;
        std::string serial = serials.front();
        serials.pop_front();
        return serial;
    }
    UnitVerdict RunUnit(UnitSession& /*session*/, const UnitStay& stay, const SlotView& working) override {
        EXPECT_EQ(working.state, SlotState::Working);
        EXPECT_EQ(working.unit, stay.unit);
        started.push_back(stay);
        const int status = m_statuses.at(started.size() - 1);
        m_fixture.JobEnded();
        if (hangUpAfterJob) m_fixture.HangUp();
        if (otherSlot != nullptr) otherSlot->Claim();  // another slot's unit takes the last of the count
        return {status, status == 0 ? "" : "failed at piece 1/1 (refused by the unit)"};
    }
    void UnitDone(const UnitStay& stay, const UnitVerdict& verdict) override { done.emplace_back(stay, verdict); }

    std::vector<SlotView> shown;
    std::vector<std::string> notes;
    std::vector<UnitStay> started;
    std::vector<std::pair<UnitStay, UnitVerdict>> done;
    std::deque<std::string> serials;
    int serialAsks = 0;
    int serialAfterAsks = 0;
    bool hangUpAfterJob = false;
    uint32_t serialFromUnit = 0;  // no scan comes while an earlier unit is on the fixture
    UnitBudget* otherSlot = nullptr;

private:
    Fixture& m_fixture;
    std::vector<int> m_statuses;
};

class StationSlotTest : public ::testing::Test {
protected:
    // A unit has left once it has not answered for a second; the fixture
    // keeps it away for longer than that (a swap quicker than that would
    // be the same unit staying).
    static SlotValues Values() {
        SlotValues values;
        values.leaveAfterMs = 1000;
        return values;
    }

    SlotView Run(Fixture& fixture, Host& host, uint32_t budget, SlotValues values = Values()) {
        UnitBudget units(budget);
        return Run(fixture, host, units, values);
    }
    SlotView Run(Fixture& fixture, Host& host, UnitBudget& units, SlotValues values = Values()) {
        UnitSession session;
        EXPECT_EQ(session.Open(1, fixture.Path()), kPortOk);
        const SlotView last = RunSlot("COM3", values, session, units, host);
        session.Close();
        return last;
    }

    // A silent line's wait is over after 200 ms of real time; the clock
    // then moves on by the wait itself.
    QuietLineClock clock{0, std::chrono::milliseconds(200), 1};
};

TEST_F(StationSlotTest, AUnitThatStaysGetsItsJobOnceAndTheNextGetsItsOwn) {
    Fixture fixture(/*staysFor=*/4, /*awayFor=*/3);
    Host host(fixture, {0, 0});
    const SlotView last = Run(fixture, host, 2);

    ASSERT_EQ(host.started.size(), 2u);
    EXPECT_EQ(host.started[0].unit, 1u);
    EXPECT_EQ(host.started[1].unit, 2u);
    EXPECT_EQ(fixture.UnitsPut(), 2u);
    // The first answered on every ask of its stay, and was given nothing more.
    EXPECT_GE(fixture.AsksWhileThere(), 5u);
    ASSERT_EQ(host.done.size(), 2u);
    EXPECT_FALSE(host.done[0].first.leave.empty());
    EXPECT_LE(host.done[0].first.end, host.done[0].first.leave);
    EXPECT_LE(host.done[0].first.leave, host.done[1].first.arrival);
    // The station's last unit is not waited for: its leave is not known.
    EXPECT_TRUE(host.done[1].first.leave.empty());
    EXPECT_EQ(last.passed, 2u);
    EXPECT_EQ(last.failed, 0u);
    EXPECT_EQ(last.state, SlotState::Passed);
}

TEST_F(StationSlotTest, FailuresInARowStopTheSlotAndAPassStartsTheCountAgain) {
    Fixture fixture(0, 3);
    Host host(fixture, {1, 1, 0, 1, 1, 1, 0});
    SlotValues values = Values();
    values.maxFailures = 3;
    const SlotView last = Run(fixture, host, 0, values);

    EXPECT_EQ(host.started.size(), 6u);
    EXPECT_EQ(host.done.size(), 6u);
    EXPECT_EQ(last.state, SlotState::Stopped);
    EXPECT_EQ(last.reason, "3 failures in a row; check the fixture");
    EXPECT_EQ(last.passed, 1u);
    EXPECT_EQ(last.failed, 5u);
    // The unit that stopped the slot is not waited for.
    EXPECT_TRUE(host.done.back().first.leave.empty());
    EXPECT_FALSE(host.done.front().first.leave.empty());
    ASSERT_FALSE(host.shown.empty());
    EXPECT_EQ(host.shown.back().state, SlotState::Stopped);
}

TEST_F(StationSlotTest, ARequiredSerialIsWaitedForAndGoesWithItsUnit) {
    Fixture fixture(0, 3);
    Host host(fixture, {0, 0});
    host.serials = {"A100", "A101"};
    host.serialAfterAsks = 5;  // the operator scans a while after the unit answered
    SlotValues values = Values();
    values.requireSerial = true;
    Run(fixture, host, 2, values);

    ASSERT_EQ(host.started.size(), 2u);
    EXPECT_EQ(host.started[0].serial, "A100");
    EXPECT_EQ(host.started[1].serial, "A101");
    const auto waited = std::find_if(host.shown.begin(), host.shown.end(),
                                     [](const SlotView& v) { return v.state == SlotState::WaitingSerial; });
    ASSERT_NE(waited, host.shown.end());
    EXPECT_EQ(waited->unit, 1u);  // the unit that waits is the next one
}

// The count is used up by another slot while this one's unit stays on the
// fixture: the station is done, and the slot does not wait for the unit.
TEST_F(StationSlotTest, TheLastUnitsTakenElsewhereEndTheWaitForAUnitToLeave) {
    Fixture fixture(/*staysFor=*/1000000, 3);
    Host host(fixture, {0});
    UnitBudget units(2);
    host.otherSlot = &units;
    Run(fixture, host, units);
    ASSERT_EQ(host.done.size(), 1u);
    EXPECT_TRUE(host.done[0].first.leave.empty());
}

// The slot's third failure in a row is the count's last unit: it still
// says that it stopped, and why.
TEST_F(StationSlotTest, AStopForFailuresIsSaidAlsoWhenItIsTheLastUnit) {
    Fixture fixture(0, 3);
    Host host(fixture, {1, 1, 1});
    const SlotView last = Run(fixture, host, 3);
    EXPECT_EQ(last.state, SlotState::Stopped);
    EXPECT_EQ(last.reason, "3 failures in a row; check the fixture");
}

// A unit taken away while it waits for its scan is not started: the slot
// waits again, and the unit put in next takes the serial.
TEST_F(StationSlotTest, AUnitTakenAwayBeforeItsSerialCameIsNotStarted) {
    Fixture fixture(0, 3, /*unservedStaysFor=*/3);
    Host host(fixture, {0});
    host.serials = {"B200"};
    host.serialFromUnit = 2;
    SlotValues values = Values();
    values.requireSerial = true;
    Run(fixture, host, 1, values);

    ASSERT_EQ(host.started.size(), 1u);
    EXPECT_EQ(fixture.UnitsPut(), 2u);
    EXPECT_EQ(host.started[0].unit, 1u);
    EXPECT_EQ(host.started[0].serial, "B200");
    const auto waited = std::count_if(host.shown.begin(), host.shown.end(),
                                      [](const SlotView& v) { return v.state == SlotState::WaitingSerial; });
    EXPECT_EQ(waited, 1);  // the unit taken away; the next found its scan there
}

TEST_F(StationSlotTest, ALocalLineThatIsGoneStopsTheSlot) {
    Fixture fixture(0, 3);
    Host host(fixture, {0});
    host.hangUpAfterJob = true;
    const SlotView last = Run(fixture, host, 0);

    EXPECT_EQ(host.started.size(), 1u);
    EXPECT_EQ(last.state, SlotState::Stopped);
    EXPECT_EQ(last.reason.rfind("the line is gone (", 0), 0u) << last.reason;
    EXPECT_EQ(host.done.size(), 1u);
}

TEST(UnitBudgetTest, GivesOutExactlyItsUnitsAcrossThreads) {
    UnitBudget budget(1000);
    std::atomic<int> claimed{0};
    std::vector<std::thread> slots;
    for (int i = 0; i < 4; ++i) {
        slots.emplace_back([&] {
            while (budget.Claim()) ++claimed;
        });
    }
    for (auto& slot : slots) slot.join();
    EXPECT_EQ(claimed.load(), 1000);
    EXPECT_TRUE(budget.Spent());
    EXPECT_FALSE(UnitBudget(0).Spent());
}

}  // namespace
