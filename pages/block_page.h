#pragma once
// The base of the pages that move raw blocks: their browse buttons and the
// cycle of the pages with a fixed payload (EDID, gamma table, LUT).
#include "pages/command_page.h"
#include "protocol/block_transfer.h"

class CBlockPage : public CCommandPage {
public:
    using CCommandPage::CCommandPage;

    // The bytes a Set reads from the send file on a page with a fixed
    // payload; 0 where the file gives its own length (the flash image) or
    // the page sends none.
    virtual uint32_t FixedPayloadLength() const { return 0; }

protected:
    // The send file's browse button fills its edit from the open picker, the
    // receive file's from the save picker, where the page has them.
    void BindBrowseButtons();
    // Execute of a page with a fixed payload of `length` bytes: files
    // prepared (error boxes), then the exchange; a receive file that did not
    // take the payload is reported after the transfer.
    void RunFixedBlock(std::string_view codeAndArguments, uint32_t length, std::string_view receivedText);
    // Closes the receive file and reports one that failed to take its
    // bytes; `ending` is the exchange's, which such a file turns into a
    // file error.
    protocol::Ending FinishReceiveFile(protocol::ReceiveFile& file, protocol::Ending ending, std::string_view text) const;

    toolkit::Edit* m_sendFile = nullptr;     // res::file_rows::kSendFileEdit
    toolkit::Edit* m_receiveFile = nullptr;  // res::file_rows::kReceiveFileEdit

private:
    bool PrepareSendPayload(uint32_t length, std::vector<uint8_t>* payload);
};
