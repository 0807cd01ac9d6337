#pragma once
#include "pages/no_argument_page.h"

// The settings reset command "IRS".
class CIRSDialog : public CNoArgumentPage {
public:
    CIRSDialog() : CNoArgumentPage(147, "IRS") {}
};
