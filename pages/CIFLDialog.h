#pragma once
#include <vector>

#include "pages/block_page.h"
#include "protocol/flash_transfer.h"
#include "res/control_ids.h"

// The flash write: an image file written into the unit's flash in
// numbered pieces (Set), or flash contents read back into a file (Req), with
// a progress line per piece. The page reads its edits and runs the flash
// transfer; between its steps it lets the window process its messages, so
// that the log shows how far it has got.
class CIFLDialog : public CBlockPage {
public:
    CIFLDialog() : CBlockPage(res::flash_write::kTemplate), m_image(protocol::kFlashImageLimit) {}
    void Execute() override;

    // The address (hexadecimal) and the size (decimal) as the page reads them.
    std::optional<std::string> ReadsOtherwise(int control) override;

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override;
    bool OnInitDialog() override;

private:
    bool PrepareImage(uint32_t* total);
    bool PrepareReceiveFile(uint32_t* total, protocol::ReceiveFile& file);

    toolkit::Edit* m_address = nullptr;  // hexadecimal
    toolkit::Edit* m_size = nullptr;     // decimal (Req)
    std::vector<uint8_t> m_image;        // kept for the page's life, not allocated per command
};
