#pragma once
// The application object: owns the serial link (the port, the receive ring
// with its lock, and the link operations the pages call).
#include "link/serial_link.h"

class Ctrmx8qnl_toolApp : public SerialLink {
public:
    Ctrmx8qnl_toolApp() = default;
    ~Ctrmx8qnl_toolApp() = default;
};
