/*
 * The base class runs the command; this one supplies only its template.
 */
#pragma once
#include "pages/no_argument_page.h"
#include "res/control_ids.h"

// The model name command.
class CIA1Dialog : public CNoArgumentPage {
public:
    CIA1Dialog() : CNoArgumentPage(res::no_argument::kModelNameTemplate) {}
};
