/*
 * Adds only its template id; all behaviour comes from the no-argument base.
 */
#pragma once
#include "pages/no_argument_page.h"
#include "res/control_ids.h"

// The settings reset command.
class CIRSDialog : public CNoArgumentPage {
public:
    CIRSDialog() : CNoArgumentPage(res::no_argument::kSettingsResetTemplate) {}
};
