#pragma once
#include "pages/command_page.h"
#include "pages/page_setup.h"
#include "res/lists.h"

// The flash write ("IFL"). Its command comes with the block or settings work that
// follows; for now the page shows its controls with their start values.
class CIFLDialog : public CPendingPage {
public:
    CIFLDialog() : CPendingPage(149) {}

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override {
        dx.Bind(1049, m_address);
        dx.Bind(1050, m_size);
        dx.Bind(1025, m_sendFile);
        dx.Bind(1027, m_receiveFile);
    }

private:
    toolkit::Edit* m_address = nullptr;
    toolkit::Edit* m_size = nullptr;
    toolkit::Edit* m_sendFile = nullptr;
    toolkit::Edit* m_receiveFile = nullptr;
};
