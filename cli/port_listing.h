#pragma once
// What --ports shows: the serial devices present with the COMn each is
// mapped to, then the mappings whose device is not among them.
#include <ostream>

void ListPorts(std::ostream& out, std::ostream& err);
