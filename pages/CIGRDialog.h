#pragma once
#include "pages/channel_block_page.h"

// The LUT rewrite of a channel ("IGR"): a 256-byte look-up table, sent from
// a file (Set) or saved into one (Req).
class CIGRDialog : public CChannelBlockPage {
public:
    CIGRDialog() : CChannelBlockPage(151, "IGR") {}
};
