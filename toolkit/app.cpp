/*
 * Tracks the current application object: construction installs it, and destruction of the current
 * one restores its predecessor.
 */
#include "toolkit/app.h"

namespace toolkit {
namespace {
WinApp* g_current = nullptr;
}

WinApp::WinApp() : m_previous(g_current) { g_current = this; }

WinApp::~WinApp() {
    if (g_current == this) g_current = m_previous;
}

int WinApp::Run() {
    InitInstance();
    return 0;
}

WinApp* CurrentApp() { return g_current; }

}  // namespace toolkit
