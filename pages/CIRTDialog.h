#pragma once
#include "pages/no_argument_page.h"

// The unit reset command "IRT".
class CIRTDialog : public CNoArgumentPage {
public:
    CIRTDialog() : CNoArgumentPage(153, "IRT") {}
};
