/*
 * Puts itself in front of the link's current activity, meters payload bytes and shows paced
 * readings, then restores that activity when destroyed.
 */
#include "pages/flash_progress.h"

#include <utility>

#include "link/serial_link.h"
#include "platform/tick.h"
#include "toolkit/frontend.h"

FlashProgress::FlashProgress(SerialLink& link, uint64_t total, uint32_t pieces, bool sending, Show show)
    : m_link(link), m_outer(link.SetActivity(this)), m_show(std::move(show)) {
    m_meter.Begin(total, pieces, sending, platform::GetTickCount());
}

// Nested instances must end in reverse order, since each puts back the activity it found.
FlashProgress::~FlashProgress() {
    m_link.SetActivity(m_outer);
    // The last reading first: the paced showing may have skipped it.
    ShowReading(&m_meter.Reading());
    ShowReading(nullptr);
}

void FlashProgress::StartPiece(uint32_t piece) {
    m_meter.StartPiece(piece, platform::GetTickCount());
    ShowIfDue();
}

// Bytes outside BeginPayload and EndPayload are not metered but still reach the outer activity,
// whose answer is returned; without one it is true.
bool FlashProgress::OnLinkActivity(uint32_t moved) {
    if (m_counting) m_meter.Add(moved, platform::GetTickCount());
    ShowIfDue();
    return m_outer == nullptr || m_outer->OnLinkActivity(moved);
}

void FlashProgress::ShowIfDue() {
    if (m_meter.TakeShowDue(platform::GetTickCount())) ShowReading(&m_meter.Reading());
}

void FlashProgress::ShowReading(const toolkit::TransferProgress* reading) const {
    if (m_show) return m_show(reading);
    toolkit::CurrentFrontend().ShowProgress(reading);
}
