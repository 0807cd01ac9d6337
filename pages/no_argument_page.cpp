/*
 * Runs one cycle with a line built from addressing and code alone.
 */
#include "pages/no_argument_page.h"

void CNoArgumentPage::Execute() { RunCycle(protocol::CommandLine(ReadAddressing(), Code())); }
