#pragma once
// The command pages of one unit as a job drives them: each page with its
// lists and file names, the ID and Set/Req selections its command line
// carries, and a page's command run as Execute runs it, its log lines going
// where the pages' log goes and to whoever taps them. The main window is
// what holds them; a job sees only this much of it.
#include <functional>

#include "pages/command_host.h"

class CCommandPage;
class UnitSession;

class UnitPages : public CommandHost {
public:
    // The unit's session, on which the pages run their commands.
    virtual UnitSession& Session() const = 0;
    // The page of command `index` (an index of the command table).
    virtual CCommandPage& Page(int index) const = 0;
    // Selects entry `index` of the Set/Req list (0 "Set").
    virtual void SelectSetReq(int index) = 0;
    // Runs `work` under the execute lock, as Execute runs a command; false,
    // and nothing run, while a command runs.
    virtual bool RunExclusive(const std::function<void()>& work) = 0;
    // Runs page `index`'s command as Execute does (the front end kept alive
    // while it waits); only from within RunExclusive.
    virtual void ExecutePage(int index) = 0;
    // Whoever wants to see the log lines too (nullptr: nobody).
    virtual void SetLogTap(LogSink* tap) = 0;

protected:
    ~UnitPages() = default;
};
