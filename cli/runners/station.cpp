#include "cli/runners/station.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

#include "app/unit_session.h"
#include "cli/options/console_jobs.h"
#include "cli/presenters/console_reports.h"
#include "cli/presenters/job_records.h"
#include "cli/presenters/station_screen.h"
#include "cli/runners/flash_job.h"
#include "cli/runners/line_buffer.h"
#include "cli/runners/recipe.h"
#include "cli/runners/serial_scans.h"
#include "cli/runners/unit_result.h"
#include "jobs/job_texts.h"
#include "jobs/station_slot.h"
#include "jobs/unit_port.h"
#include "link/line_trace.h"
#include "platform/program.h"
#include "platform/termination.h"
#include "res/texts.h"

namespace {

// Where a barcode scanner types the serials (descriptor 0 on both hosts).
constexpr int kStandardInput = 0;

// The station's own words that take a value.
bool IsStationValue(const std::string& word) {
    return word == "--count" || word == "--max-failures" || word == "--leave-after";
}

// What a slot's thread tells the presenting thread: the slot as it is
// now, or a line to say.
struct SlotNews {
    size_t slot = 0;
    std::optional<SlotView> view;
    std::string line;
    std::string scanned;  // a serial scanned for the slot's next unit
};

class Mailbox {
public:
    void Post(SlotNews news) {
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            m_news.push_back(std::move(news));
        }
        m_arrived.notify_one();
    }
    // What came, waiting at most `wait` for something to.
    std::deque<SlotNews> Take(std::chrono::milliseconds wait) {
        std::unique_lock<std::mutex> lock(m_lock);
        m_arrived.wait_for(lock, wait, [this] { return !m_news.empty(); });
        std::deque<SlotNews> news;
        news.swap(m_news);
        return news;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_arrived;
    std::deque<SlotNews> m_news;
};

// A stream that drops what is written: a unit's log lines go to --log, not
// to the screen the board is on.
class NullBuffer final : public std::streambuf {
protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char* /*s*/, std::streamsize n) override { return n; }
};

// A unit's job heard on its slot's thread: what it tells is gathered for
// its verdict, and its readings go to the board.
class UnitHearing final : public UnitResultListener {
public:
    UnitHearing(UnitResult& result, SlotView working, size_t slot, Mailbox& mailbox)
        : UnitResultListener(result), m_working(std::move(working)), m_slot(slot), m_mailbox(mailbox) {}
    void OnProgress(const toolkit::TransferProgress& reading) override {
        m_working.progress = reading;
        m_mailbox.Post({m_slot, m_working, {}, {}});
    }

private:
    SlotView m_working;
    size_t m_slot;
    Mailbox& m_mailbox;
};

// The values every slot shares.
struct StationShared {
    const CliOptions& station;
    const CliOptions& unit;
    const Recipe* recipe;
    const ConsoleStreams& console;
    Mailbox mailbox;
    UnitBudget budget;
    SlotValues values;
    SerialScans* scans = nullptr;
};

// One slot: its port, its session and its thread.
class SlotRun final : public SlotHost {
public:
    SlotRun(StationShared& shared, size_t index, std::string port)
        : m_shared(shared), m_index(index), m_port(std::move(port)),
          m_errLines([this](std::string line) { Say(std::move(line)); }),
          m_err(&m_errLines),
          m_trace(TraceTo(m_err, shared.station.trace)) {
        m_final.port = m_port;
    }
    SlotRun(const SlotRun&) = delete;
    SlotRun& operator=(const SlotRun&) = delete;

    void Start() { m_thread = std::thread([this] { Run(); }); }
    void Join() { m_thread.join(); }
    const SlotView& Final() const { return m_final; }
    bool PortFailed() const { return m_portFailed; }
    bool RecordLost() const { return m_recordLost; }
    bool Stopped() const { return m_final.state == SlotState::Stopped; }
    bool Ended() const { return m_ended.load(); }

    void Show(const SlotView& view) override { m_shared.mailbox.Post({m_index, view, {}, {}}); }
    void Note(const std::string& text) override { Say(text); }
    std::optional<std::string> TakeSerial() override { return m_shared.scans->Take(m_port); }

    UnitVerdict RunUnit(UnitSession& session, const UnitStay& stay, const SlotView& working) override {
        UnitResult result;
        UnitHearing hearing(result, working, m_index, m_shared.mailbox);
        const StationPlace place{stay.slot, stay.unit, stay.serial};
        int status = 2;
        {
            LineBuffer errLines([this, &result](std::string line) {
                result.NoteError(line);
                Say(std::move(line));
            });
            std::ostream err(&errLines);
            NullBuffer dropped;
            std::ostream out(&dropped);
            ConsoleStreams streams{out, err};
            streams.listener = &hearing;
            streams.records = m_shared.console.records;
            streams.logPrefix = m_port + ": ";
            streams.station = &place;
            status = RunJob(streams, session);
        }
        result.status = status;
        return {status, status == 0 ? std::string() : FailureText(result)};
    }

    void UnitDone(const UnitStay& stay, const UnitVerdict& verdict) override {
        RunRecords* records = m_shared.console.records;
        if (records == nullptr || !records->Reporting()) return;
        if (std::string loss = records->Report(StayRecord(stay, verdict)); !loss.empty()) {
            m_recordLost = true;  // the station's status says so too
            Say(loss);
        }
    }

private:
    StationRecord StayRecord(const UnitStay& stay, const UnitVerdict& verdict) const {
        StationRecord record;
        record.start = stay.start;
        record.end = stay.end;
        record.port = m_port;
        record.device = PortDevice(m_port);
        record.usb = UsbIdentityOf(record.device);
        record.id = m_shared.unit.id;
        record.station = {stay.slot, stay.unit, stay.serial};
        record.arrival = stay.arrival;
        record.leave = stay.leave;
        record.job = ConsoleJobOf(m_shared.unit.job).name;
        record.file = m_shared.unit.file;
        record.result = verdict.status > 128 ? "STOPPED" : verdict.status == 0 ? "PASS" : "FAIL";
        record.exitStatus = verdict.status;
        record.failure = verdict.reason;
        return record;
    }

    void Say(std::string line) { m_shared.mailbox.Post({m_index, std::nullopt, m_port + ": " + line, {}}); }

    void Run() {
        const bool opened = OpenUnitPort(m_session, m_port, m_shared.station.trace == TraceMode::Off ? nullptr : &m_trace);
        if (!opened) {
            m_portFailed = true;
            const std::string problem = PortProblemText(m_port);
            m_final.state = SlotState::Stopped;
            m_final.reason = std::string(res::kCommPortOpenError) + (problem.empty() ? "" : " (" + problem + ")");
        } else {
            m_final = RunSlot(m_port, m_shared.values, m_session, m_shared.budget, *this);
            m_session.Close();
        }
        Show(m_final);
        m_ended = true;
    }

    int RunJob(const ConsoleStreams& streams, UnitSession& session) const {
        CliOptions one = m_shared.unit;
        one.ports = {m_port};
        one.progress = ProgressMode::Never;  // the board shows the readings
        one.statusFd = -1;
        return m_shared.recipe != nullptr ? RunRecipe(one, *m_shared.recipe, streams, &session)
                                          : RunFlashJob(one, streams, &session);
    }

    std::string FailureText(const UnitResult& result) const {
        if (*result.status > 128) return "stopped by " + platform::TerminationName(*result.status - 128);
        return m_shared.recipe != nullptr ? StepFailureText(result) : FlashFailureText(result);
    }

    StationShared& m_shared;
    size_t m_index;
    std::string m_port;
    LineBuffer m_errLines;  // the slot's own lines (its trace) to the presenting thread
    std::ostream m_err;
    LineTrace m_trace;
    UnitSession m_session;
    std::thread m_thread;
    SlotView m_final;
    bool m_portFailed = false;
    bool m_recordLost = false;  // a unit's stay could not be filed
    std::atomic<bool> m_ended{false};
};

class Station {
public:
    Station(const CliOptions& station, const CliOptions& unit, const Recipe* recipe, const ConsoleStreams& console)
        : m_shared{station, unit, recipe, console, {}, UnitBudget(station.count), Values(station)},
          m_presentation(ChooseStationPresentation(station, console)),
          m_screen(console, station.ports, m_presentation.dashboard, m_presentation.events) {
        for (size_t i = 0; i < station.ports.size(); ++i) {
            m_slots.push_back(std::make_unique<SlotRun>(m_shared, i, station.ports[i]));
        }
        m_states.assign(station.ports.size(), SlotState::Waiting);
    }

    int Run() {
        // A scanner types on the terminal the board is drawn on: its line
        // is said by the station, not echoed into the board.
        std::optional<platform::QuietTerminalInput> quiet;
        if (m_presentation.dashboard) quiet.emplace();
        SerialScans scans(m_shared.station.ports, kStandardInput, [this](const std::string& line) { Post(line); },
                          [this](const std::string& port, const std::string& serial) { Scanned(port, serial); });
        m_shared.scans = &scans;
        scans.Start();
        for (auto& slot : m_slots) slot->Start();
        while (Present()) {
        }
        std::vector<SlotView> views;
        for (auto& slot : m_slots) {
            slot->Join();
            views.push_back(slot->Final());
        }
        scans.Stop();
        Present();
        SayStop();
        m_screen.Finish(views);
        return ExitStatus();
    }

private:
    static SlotValues Values(const CliOptions& station) {
        SlotValues values;
        values.id = station.id;
        values.leaveAfterMs = station.leaveAfterSeconds * 1000;
        values.maxFailures = station.maxFailures;
        values.requireSerial = station.requireSerial;
        return values;
    }
    // A line of the station's own, from the scans' thread.
    void Post(std::string line) { m_shared.mailbox.Post({0, std::nullopt, kProgram + line, {}}); }

    // From the scans' thread: said where the slot already has a unit, whose
    // serial it cannot be.
    void Scanned(const std::string& port, const std::string& serial) {
        for (size_t i = 0; i < m_shared.station.ports.size(); ++i) {
            if (m_shared.station.ports[i] == port) m_shared.mailbox.Post({i, std::nullopt, {}, serial});
        }
    }

    // Every scan is said (its echo is off under the board): for the unit
    // waiting for it, or for the next when the slot has one already.
    void SayScanned(const SlotNews& news) {
        const SlotState state = m_states[news.slot];
        const bool waiting = state == SlotState::Waiting || state == SlotState::WaitingSerial;
        m_screen.Say(m_shared.station.ports[news.slot] + ": serial " + OneLine(news.scanned) +
                     (waiting ? " scanned" : " is for the next unit"));
    }

    // A slot that waits for its serial waits in vain once standard input
    // has ended (a station started from a script): said once. It waits on,
    // as a station never ends for its input.
    void SayInputEnded() {
        if (!m_shared.station.requireSerial || m_inputEndSaid || !m_shared.scans->Ended()) return;
        m_inputEndSaid = true;
        m_screen.Say(std::string(kProgram) + "standard input has ended: no more serials can be scanned");
    }

    // Shows what the slots told; false once every slot has ended (each
    // tells its final view last).
    bool Present() {
        for (SlotNews& news : m_shared.mailbox.Take(std::chrono::milliseconds(100))) {
            if (news.view) {
                m_states[news.slot] = news.view->state;
                m_screen.Update(*news.view);
            } else if (!news.scanned.empty()) {
                SayScanned(news);
            } else {
                m_screen.Say(news.line);
            }
        }
        SayInputEnded();
        m_screen.Tick();
        return std::any_of(m_slots.begin(), m_slots.end(), [](const auto& slot) { return !slot->Ended(); });
    }

    // Through the screen: above the board, which a line written past it
    // would have drawn over.
    void SayStop() {
        const int signalNumber = platform::PendingTermination();
        if (signalNumber == 0) return;
        m_screen.Say(std::string(kProgram) + "station stopped by " + platform::TerminationName(signalNumber) +
                     "; ports released");
    }

    int ExitStatus() const {
        if (const int signalNumber = platform::PendingTermination(); signalNumber != 0) {
            return platform::TerminationStatus(signalNumber);
        }
        int status = 0;
        for (const auto& slot : m_slots) {
            if (slot->PortFailed()) status = std::max(status, 2);
            if (slot->Stopped() || slot->Final().failed > 0 || slot->RecordLost()) status = std::max(status, 1);
        }
        return status;
    }

    StationShared m_shared;
    const StationPresentation m_presentation;
    StationScreen m_screen;
    std::vector<std::unique_ptr<SlotRun>> m_slots;
    std::vector<SlotState> m_states;  // each slot's, as last shown
    bool m_inputEndSaid = false;
};

}  // namespace

CliOptions UnitJobOptions(const CliOptions& station) {
    CliOptions unit = station;
    unit.job = station.stationJob;
    unit.stationJob = Job::None;
    unit.stationValuesGiven = false;
    unit.requireSerial = false;
    unit.args.clear();
    bool jobWordSeen = false;  // the first "station"; an image may have that name too
    for (size_t i = 0; i < station.args.size(); ++i) {
        const std::string& word = station.args[i];
        if (IsStationValue(word)) {
            ++i;  // TakesValue: the value is the next word, whatever it is
        } else if (word == "station" && !jobWordSeen) {
            jobWordSeen = true;
        } else if (word != "--require-serial") {
            unit.args.push_back(word);
        }
    }
    return unit;
}

int RunStation(const CliOptions& station, const CliOptions& unit, const Recipe* recipe, const ConsoleStreams& console) {
    Station run(station, unit, recipe, console);
    return run.Run();
}
