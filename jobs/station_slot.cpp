#include "jobs/station_slot.h"

#include <algorithm>
#include <chrono>

#include "app/unit_session.h"
#include "jobs/job_record.h"
#include "platform/termination.h"
#include "platform/tick.h"
#include "protocol/presence.h"

bool UnitBudget::Claim() {
    if (m_limit == 0) return true;
    uint32_t claimed = m_claimed.load();
    while (claimed < m_limit) {
        if (m_claimed.compare_exchange_weak(claimed, claimed + 1)) return true;
    }
    return false;
}

std::string FailuresInRowText(uint32_t failures) {
    return std::to_string(failures) + (failures == 1 ? " failure" : " failures") + " in a row; check the fixture";
}

namespace {

bool Stopping() { return platform::PendingTermination() != 0; }

double SecondsBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

class Slot {
public:
    Slot(const std::string& port, const SlotValues& values, UnitSession& session, UnitBudget& budget, SlotHost& host)
        : m_values(values), m_session(session), m_budget(budget), m_host(host) {
        m_view.port = port;
    }

    SlotView Run() {
        while (!Stopping()) {
            Show(SlotState::Waiting);
            if (!WaitForArrival()) break;
            UnitStay stay;
            const Arrival arrival = Arrive(stay);
            if (arrival == Arrival::Left) continue;  // taken away before its serial came
            if (arrival == Arrival::Ends) break;
            const UnitVerdict verdict = Work(stay);
            if (!EndsTheSlot(verdict) && WaitForLeave()) stay.leave = UtcNow();
            m_host.UnitDone(stay, verdict);
            if (m_view.state == SlotState::Stopped || m_budget.Spent()) break;
        }
        return m_view;
    }

private:
    void Show(SlotState state) {
        m_view.state = state;
        m_host.Show(m_view);
    }

    // Sleeps until `ms` after `since`, in short steps that heed a request to end.
    void PauseUntil(uint32_t since, uint32_t ms) {
        for (uint32_t passed = platform::TicksSince(since, platform::GetTickCount()); passed < ms && !Stopping();
             passed = platform::TicksSince(since, platform::GetTickCount())) {
            platform::Sleep(std::min<uint32_t>(ms - passed, 50));
        }
    }

    bool Answers() { return protocol::UnitAnswers(m_session, m_values.id, m_values.askEveryMs); }

    // After an ask that got no answer: a line that is gone is connected
    // again where the port can be (a port over the network: the server
    // restarted), each ask once more until it is; a local line that is
    // gone (the adapter pulled out) stops the slot. False when it stopped.
    bool KeepLine() {
        const std::string failure = m_session.LineFailure();
        if (failure.empty()) return true;
        if (!m_session.CanReconnect()) {
            m_view.reason = "the line is gone (" + failure + ")";
            Show(SlotState::Stopped);
            return false;
        }
        std::string problem;
        if (m_session.Reconnect(&problem) == kPortOk) {
            m_session.TakeLineFailure();
            m_lastProblem.clear();
            m_host.Note("connected again");
        } else if (problem != m_lastProblem) {
            m_lastProblem = problem;  // said once, not every second
            m_host.Note(problem);
        }
        return true;
    }

    // Asks every askEveryMs until the unit answers; false when the station
    // ends first, or has given out all its units.
    bool WaitForArrival() {
        while (!Stopping() && !m_budget.Spent()) {
            const uint32_t asked = platform::GetTickCount();
            if (Answers()) return true;
            if (!KeepLine()) return false;
            PauseUntil(asked, m_values.askEveryMs);
        }
        return false;
    }

    enum class Presence { There, Gone, LineLost };

    // One ask of a unit that was there, last answering at `answered`: Gone
    // once it has not answered for leaveAfterMs; LineLost when the line is
    // gone for good (the slot has stopped).
    Presence AskStillThere(uint32_t& answered) {
        if (Answers()) {
            answered = platform::GetTickCount();
            return Presence::There;
        }
        if (!KeepLine()) return Presence::LineLost;
        const bool gone = platform::TicksSince(answered, platform::GetTickCount()) >= m_values.leaveAfterMs;
        return gone ? Presence::Gone : Presence::There;
    }

    // Asks every askEveryMs until the unit has not answered for
    // leaveAfterMs in a row; false when the station ends first (asked to,
    // or another slot took the last of its units meanwhile).
    bool WaitForLeave() {
        uint32_t answered = platform::GetTickCount();
        while (!Stopping() && !m_budget.Spent()) {
            const uint32_t asked = platform::GetTickCount();
            const Presence presence = AskStillThere(answered);
            if (presence != Presence::There) return presence == Presence::Gone;
            PauseUntil(asked, m_values.askEveryMs);
        }
        return false;
    }

    enum class Arrival { Starts, Left, Ends };

    // The unit that answered, with its serial (its scan waited for where
    // one is required): Starts with `stay` filled in; Left when the unit
    // was taken away before its serial came; Ends when the station ends
    // first, or has given out all its units.
    Arrival Arrive(UnitStay& stay) {
        stay.slot = m_view.port;
        stay.arrival = UtcNow();
        std::optional<std::string> serial = m_host.TakeSerial();
        if (!serial && m_values.requireSerial) {
            SlotView waiting = m_view;  // the unit that waits is the next one
            waiting.unit += 1;
            waiting.serial.clear();
            waiting.state = SlotState::WaitingSerial;
            m_host.Show(waiting);
            if (const std::optional<Arrival> gone = WaitForSerial(serial)) return *gone;
        }
        if (!m_budget.Claim()) return Arrival::Ends;
        stay.unit = ++m_view.unit;
        stay.serial = serial.value_or("");
        return Arrival::Starts;
    }

    // Looks for the scan every 50 ms, and asks every askEveryMs whether the
    // unit is still there: nothing once `serial` came, else why it did not.
    std::optional<Arrival> WaitForSerial(std::optional<std::string>& serial) {
        uint32_t answered = platform::GetTickCount();
        while (!Stopping()) {
            const uint32_t asked = platform::GetTickCount();
            const Presence presence = AskStillThere(answered);
            if (presence != Presence::There) return presence == Presence::Gone ? Arrival::Left : Arrival::Ends;
            for (serial = m_host.TakeSerial(); !serial && !Stopping(); serial = m_host.TakeSerial()) {
                if (platform::TicksSince(asked, platform::GetTickCount()) >= m_values.askEveryMs) break;
                platform::Sleep(50);
            }
            if (serial) return std::nullopt;
        }
        return Arrival::Ends;
    }

    UnitVerdict Work(UnitStay& stay) {
        m_view.serial = stay.serial;
        m_view.reason.clear();
        m_view.progress.reset();
        Show(SlotState::Working);
        stay.start = UtcNow();
        const auto started = std::chrono::steady_clock::now();
        const UnitVerdict verdict = m_host.RunUnit(m_session, stay, m_view);
        stay.end = UtcNow();
        m_view.lastSeconds = SecondsBetween(started, std::chrono::steady_clock::now());
        m_view.workSeconds += m_view.lastSeconds;
        m_view.progress.reset();
        Count(verdict);
        return verdict;
    }

    void Count(const UnitVerdict& verdict) {
        m_view.reason = verdict.reason;
        if (verdict.status > 128) {
            // Stopped by the station's end: neither a good unit nor a bad one.
            Show(SlotState::Failed);
            return;
        }
        if (verdict.status == 0) {
            ++m_view.passed;
            m_failuresInRow = 0;
            Show(SlotState::Passed);
            return;
        }
        ++m_view.failed;
        ++m_failuresInRow;
        Show(SlotState::Failed);
    }

    // The unit's job ended the slot: stopped by a request to end, or its
    // failures in a row reached the limit; the station's units all given
    // out end it too (no unit waits for the next to leave).
    bool EndsTheSlot(const UnitVerdict& verdict) {
        if (verdict.status != 0 && verdict.status <= 128 && m_failuresInRow >= m_values.maxFailures) {
            m_view.reason = FailuresInRowText(m_failuresInRow);
            Show(SlotState::Stopped);
            return true;
        }
        return Stopping() || m_budget.Spent();
    }

    const SlotValues& m_values;
    UnitSession& m_session;
    UnitBudget& m_budget;
    SlotHost& m_host;
    SlotView m_view;
    uint32_t m_failuresInRow = 0;
    std::string m_lastProblem;  // the last reconnect's, said once
};

}  // namespace

SlotView RunSlot(const std::string& port, const SlotValues& values, UnitSession& session, UnitBudget& budget,
                 SlotHost& host) {
    Slot slot(port, values, session, budget, host);
    return slot.Run();
}
