#pragma once
// What the dialog layer needs from a front end: running a dialog modally,
// message boxes, the file pickers and processing pending messages. The
// window fills these with wxWidgets, the console front end with a terminal,
// the tests with a script.
#include <string>
#include <string_view>

#include "toolkit/transfer_progress.h"

namespace toolkit {

class Dialog;

enum : int { IDOK = 1, IDCANCEL = 2 };
enum : unsigned { MB_OK = 0x0, MB_ICONERROR = 0x10 };
enum class FileDialogKind { Open, Save };

class Frontend {
public:
    virtual ~Frontend() = default;
    // Shows `dialog` (already created) and returns when it has ended; the
    // result is the one given to EndDialog.
    virtual int RunModal(Dialog& dialog) = 0;
    virtual int MessageBox(const Dialog* owner, std::string_view text, std::string_view caption,
                           unsigned type) = 0;
    // The open or save picker: on IDOK `path` holds the chosen full path,
    // otherwise it is left as it was.
    virtual int BrowseForFile(FileDialogKind kind, std::string& path) = 0;
    // Takes every waiting message off the queue and dispatches it.
    virtual void PumpMessages() = 0;
    // Handles what waits (input, drawing, the desktop's requests) without
    // pressing for a new frame: called every few tens of milliseconds while
    // a command waits on the line.
    virtual void KeepAlive() {}
    // Shows how far a transfer is; nullptr: the transfer has ended. A
    // front end without a place for it ignores it.
    virtual void ShowProgress(const TransferProgress* /*progress*/) {}
    // Shows how far a run of many commands is ("snapshot 12/80"); "": the
    // run has ended. A front end without a place for it ignores it.
    virtual void ShowStep(std::string_view /*text*/) {}
};

// The front end in use; a headless one (no windows, no messages) until one is set.
Frontend& CurrentFrontend();
Frontend* SetFrontend(Frontend* frontend);

// A front end of the calling thread's own, before the process's: each unit
// of several run at once shows its progress and its errors through its
// own. Returns the one it replaces (nullptr: none).
Frontend* SetThreadFrontend(Frontend* frontend);

}  // namespace toolkit
