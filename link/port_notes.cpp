/*
 * One mutex guards the process-wide sink and the set of texts already told. Scoped sinks nest,
 * each putting back the one it replaced, so they have to end in reverse order.
 */
#include "link/port_notes.h"

#include <mutex>
#include <set>
#include <utility>

#include "platform/debug_output.h"

namespace {

struct Notes {
    std::mutex lock;
    PortNoteSink sink;
    std::set<std::string> told;
};

Notes& TheNotes() {
    static Notes notes;
    return notes;
}

}  // namespace

ScopedPortNoteSink::ScopedPortNoteSink(PortNoteSink sink) {
    Notes& notes = TheNotes();
    const std::lock_guard<std::mutex> hold(notes.lock);
    m_previous = std::exchange(notes.sink, std::move(sink));
}

ScopedPortNoteSink::~ScopedPortNoteSink() {
    Notes& notes = TheNotes();
    const std::lock_guard<std::mutex> hold(notes.lock);
    notes.sink = std::move(m_previous);
}

void TellPortNote(const std::string& text) {
    Notes& notes = TheNotes();
    // Held while the sink writes: two ports' notes never cut each other up.
    const std::lock_guard<std::mutex> hold(notes.lock);
    // Noted before delivery and compared whole: a text that went to the debug output is not
    // repeated to a sink installed later.
    if (!notes.told.insert(text).second) return;
    if (notes.sink) {
        // The sink must not call TellPortNote: the lock is not recursive.
        notes.sink(text);
    } else {
        platform::DebugOutput(text);
    }
}
