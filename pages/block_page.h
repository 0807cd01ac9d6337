#pragma once
// The base of the pages that move raw blocks: their browse buttons and the
// cycle of the pages with a fixed payload (EDID, gamma table, LUT).
#include "pages/command_page.h"
#include "protocol/block_transfer.h"

class CBlockPage : public CCommandPage {
public:
    using CCommandPage::CCommandPage;

protected:
    // Button 1026 fills edit 1025 from the open picker, button 1028 edit
    // 1027 from the save picker, where the page has them.
    void BindBrowseButtons();
    // Execute of a page with a fixed payload of `length` bytes: files
    // prepared (error boxes), then the exchange; a receive file that did not
    // take the payload is reported after the transfer.
    void RunFixedBlock(std::string_view codeAndArguments, uint32_t length, std::string_view receivedText);
    // Closes the receive file and reports one that failed to take its
    // bytes; `ending` is the exchange's, which such a file turns into a
    // file error.
    protocol::Ending FinishReceiveFile(protocol::ReceiveFile& file, protocol::Ending ending, std::string_view text) const;

    toolkit::Edit* m_sendFile = nullptr;     // 1025
    toolkit::Edit* m_receiveFile = nullptr;  // 1027

private:
    bool PrepareSendPayload(uint32_t length, std::vector<uint8_t>* payload);
};
