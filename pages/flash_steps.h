#pragma once
// The flash transfer's steps where a front end shows them: its progress (the
// window's title, the console's line and status descriptor) and the front
// end's messages processed between the steps. The flash page and the
// console's jobs both run the transfer with it.
#include "pages/flash_progress.h"
#include "protocol/flash_transfer.h"
#include "toolkit/frontend.h"

class FrontendFlashSteps final : public protocol::FlashSteps {
public:
    FrontendFlashSteps(SerialLink& link, uint32_t total, bool sending)
        : m_progress(link, total, protocol::FlashPieceCount(total), sending) {}
    void StartPiece(uint32_t piece) override { m_progress.StartPiece(piece); }
    void BeginPayload() override { m_progress.BeginPayload(); }
    void EndPayload() override { m_progress.EndPayload(); }
    void BetweenSteps() override { toolkit::CurrentFrontend().PumpMessages(); }

private:
    FlashProgress m_progress;
};
