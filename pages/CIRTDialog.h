/*
 * Supplies just the template id and inherits its behaviour from the no-argument base.
 */
#pragma once
#include "pages/no_argument_page.h"
#include "res/control_ids.h"

// The unit reset command.
class CIRTDialog : public CNoArgumentPage {
public:
    CIRTDialog() : CNoArgumentPage(res::no_argument::kUnitResetTemplate) {}
};
