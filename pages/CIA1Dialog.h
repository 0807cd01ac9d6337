#pragma once
#include "pages/no_argument_page.h"

// The model name command "IA1".
class CIA1Dialog : public CNoArgumentPage {
public:
    CIA1Dialog() : CNoArgumentPage(137, "IA1") {}
};
