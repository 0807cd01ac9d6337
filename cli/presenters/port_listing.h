#pragma once
// What --ports shows: the serial devices present with the COMn each is
// mapped to and, for a USB adapter, its vendor:product, serial number and
// description; then the mappings whose device is not among them, a port
// over the network among them ("tcp port over the network, not connected
// to": the list connects to no server). One row a line, its fields
// separated by tabs.
#include <ostream>

void ListPorts(std::ostream& out, std::ostream& err);
