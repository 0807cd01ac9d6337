#pragma once
// The flash page's view of its transfer: counts the payload bytes the link
// moves (sent: those that have left the driver for the line, as far as the
// driver can tell; a pty cannot, and counts what it took), shows the reading
// to the front end a few times a second and at each new piece, and hands
// every call on to the command's own activity (which keeps the window
// alive). Installed on the link for its life; the reading disappears with it.
#include <cstdint>

#include "link/link_activity.h"
#include "toolkit/transfer_progress.h"

class SerialLink;

class FlashProgress final : public LinkActivity {
public:
    FlashProgress(SerialLink& link, uint64_t total, uint32_t pieces, bool sending);
    ~FlashProgress() override;
    FlashProgress(const FlashProgress&) = delete;
    FlashProgress& operator=(const FlashProgress&) = delete;

    void StartPiece(uint32_t piece);
    // Between these two calls the bytes the link moves are the payload.
    void BeginPayload() { m_counting = true; }
    void EndPayload() { m_counting = false; }

    bool OnLinkActivity(uint32_t moved) override;

private:
    void ShowIfDue();

    SerialLink& m_link;
    LinkActivity* m_outer;
    toolkit::ProgressMeter m_meter;
    bool m_counting = false;
};
