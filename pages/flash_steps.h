#pragma once
// The flash transfer's steps where a front end shows them: its progress (the
// window's title, the console's line and status descriptor) and the front
// end's messages processed between the steps. The flash page and the
// console's jobs both run the transfer with it.
#include "pages/flash_progress.h"
#include "platform/termination.h"
#include "protocol/flash_transfer.h"
#include "toolkit/frontend.h"

class FrontendFlashSteps final : public protocol::FlashSteps {
public:
    // `total` bytes to move in this run, of an image of `pieces` pieces.
    FrontendFlashSteps(SerialLink& link, uint32_t total, uint32_t pieces, bool sending)
        : m_progress(link, total, pieces, sending) {}
    FrontendFlashSteps(SerialLink& link, uint32_t total, bool sending)
        : FrontendFlashSteps(link, total, protocol::FlashPieceCount(total), sending) {}
    void StartPiece(uint32_t piece) override { m_progress.StartPiece(piece); }
    void BeginPayload() override { m_progress.BeginPayload(); }
    void EndPayload() override { m_progress.EndPayload(); }
    void BetweenSteps() override { toolkit::CurrentFrontend().PumpMessages(); }
    // Ctrl+C, a closed console or SIGTERM: no piece is tried again.
    bool Stopping() override { return platform::PendingTermination() != 0; }

private:
    FlashProgress m_progress;
};
