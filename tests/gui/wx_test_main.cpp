#include "wx_test_main.h"

#include <gtest/gtest.h>
#include <wx/app.h>

#include <cstdlib>

namespace guitest {
namespace {
XServer* g_server = nullptr;
}

XServer& TestServer() { return *g_server; }

}  // namespace guitest

// The display and wxWidgets are set up once for the process; listing the
// tests needs neither.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    guitest::XServer server;
    guitest::g_server = &server;
    for (const auto& [name, value] : server.Environment()) setenv(name.c_str(), value.c_str(), 1);
    wxApp::SetInstance(new wxApp);  // a GUI application: GTK comes up with it
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(wxArgc, wxArgv)) return 2;
    const int result = RUN_ALL_TESTS();
    wxEntryCleanup();
    return result;
}
