#include "cli/presenters/station_screen.h"

#include "jobs/job_record.h"

StationScreen::StationScreen(const ConsoleStreams& console, const std::vector<std::string>& ports, bool /*dashboard*/,
                             bool events)
    : m_console(console), m_events(events) {
    for (const std::string& port : ports) {
        m_slots.emplace_back();
        m_slots.back().port = port;
    }
}

void StationScreen::Update(const SlotView& slot) {
    for (SlotView& known : m_slots) {
        if (known.port != slot.port) continue;
        const bool changed = known.state != slot.state || known.unit != slot.unit;
        known = slot;
        if (!changed || !m_events) return;
        std::string text = UtcNow() + " " + slot.port + " unit " + std::to_string(slot.unit) + ": ";
        switch (slot.state) {
            case SlotState::Waiting: text += "waiting"; break;
            case SlotState::WaitingSerial: text += "waiting for its serial"; break;
            case SlotState::Working: text += "working"; break;
            case SlotState::Passed: text += "PASS"; break;
            case SlotState::Failed: text += "FAIL " + slot.reason; break;
            case SlotState::Stopped: text = UtcNow() + " " + slot.port + " stopped: " + slot.reason; break;
        }
        m_console.out << text << '\n' << std::flush;
    }
}

void StationScreen::Say(const std::string& line) { m_console.err << line << '\n' << std::flush; }

void StationScreen::Tick() {}

void StationScreen::Finish(const std::vector<SlotView>& slots) {
    for (const SlotView& slot : slots) {
        m_console.out << slot.port << "  units " << slot.passed + slot.failed << "  passed " << slot.passed << "  failed "
                      << slot.failed << '\n';
    }
    m_console.out << std::flush;
}
