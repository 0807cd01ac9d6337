#pragma once
// The view of a flash transfer: counts the payload bytes the link moves
// (sent: those that have left the driver for the line, as far as the driver
// can tell; a pty cannot, and counts what it took), shows the reading to the
// front end (or to a job's listener) a few times a second and at each new
// piece, and hands every call on to the command's own activity (which keeps
// the window alive). Installed on the link for its life; the reading disappears with it.
#include <cstdint>
#include <functional>

#include "link/link_activity.h"
#include "toolkit/transfer_progress.h"

class SerialLink;

class FlashProgress final : public LinkActivity {
public:
    // Where the readings are shown: each reading while the transfer runs,
    // then nullptr once it has ended (as toolkit::Frontend::ShowProgress
    // takes them). Empty: the thread's front end.
    using Show = std::function<void(const toolkit::TransferProgress*)>;

    FlashProgress(SerialLink& link, uint64_t total, uint32_t pieces, bool sending, Show show = {});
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
    void ShowReading(const toolkit::TransferProgress* reading) const;

    SerialLink& m_link;
    LinkActivity* m_outer;
    Show m_show;
    toolkit::ProgressMeter m_meter;
    bool m_counting = false;
};
