#pragma once
// What the station's operator sees: a board of one line per slot and a
// total line on a terminal, one line per event with its UTC time
// elsewhere, and a summary per slot at the end. Called from the one
// thread that presents the station.
#include <string>
#include <vector>

#include "cli/presenters/console_frontend.h"
#include "jobs/station_view.h"

class StationScreen {
public:
    StationScreen(const ConsoleStreams& console, const std::vector<std::string>& ports, bool dashboard, bool events);
    void Update(const SlotView& slot);
    void Say(const std::string& line);
    void Tick();
    void Finish(const std::vector<SlotView>& slots);

private:
    const ConsoleStreams& m_console;
    std::vector<SlotView> m_slots;
    bool m_events;
};
