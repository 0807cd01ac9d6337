#pragma once
#include "pages/channel_block_page.h"
#include "res/control_ids.h"

// The LUT rewrite of a channel: a 256-byte look-up table, sent from
// a file (Set) or saved into one (Req).
class CIGRDialog : public CChannelBlockPage {
public:
    CIGRDialog() : CChannelBlockPage(res::channel_table::kLutTemplate) {}
};
