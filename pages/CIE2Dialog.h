#pragma once
#include "pages/channel_block_page.h"
#include "res/control_ids.h"

// The EDID switch and transfer: a channel's 256-byte EDID image,
// sent from a file (Set) or saved into one (Req).
class CIE2Dialog : public CChannelBlockPage {
public:
    CIE2Dialog() : CChannelBlockPage(res::channel_table::kEdidTemplate) {}
};
