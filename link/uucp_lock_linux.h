#pragma once
// The UUCP lock files by which the serial programs of Linux (ser2net,
// picocom, tio, minicom) keep off a tty that one of them has open: a file
// LCK..NAME in the lock folder, holding the holder's PID in the HDB form (10
// characters, right-aligned, and a line feed). NAME is the device's path
// without "/dev/" and with '/' as '_' (/dev/ttyUSB0: LCK..ttyUSB0); ser2net
// writes a path outside /dev whole (LCK.._tmp_unit), picocom without its
// first folder, and a link and the device it leads to are named apart, so
// every one of these names is honoured, and ours is written under the
// device's name as given and as its links resolve.
//
// The lock folder is /var/lock, or the folder in TRMX_LOCK_DIR (tests). A
// folder we may not write costs the lock, not the port: the port is opened
// without one (a debug line says so).
#include <string>
#include <sys/types.h>
#include <vector>

struct UucpLockHolder {
    pid_t pid = 0;        // 0: the lock file holds nothing that reads as a PID
    std::string program;  // its name (/proc/PID/comm); "" when not known
    std::string lockFile;
};

std::string UucpLockFolder();

// The lock files' names for `device` ("LCK..ttyUSB0"): every name honoured,
// and, first among them, the ones written.
struct UucpLockNames {
    std::vector<std::string> honoured;
    std::vector<std::string> written;
};
UucpLockNames UucpLockNamesOf(const std::string& device);

// The PID in a lock file's contents: HDB's ASCII form (blanks around it
// allowed), or the 4 bytes of an older binary one; 0 when neither.
pid_t ParseUucpLockPid(const std::string& contents);

// A lock on `device` held by another process that is alive, looked at
// only: false when there is none.
bool FindLiveUucpLock(const std::string& device, UucpLockHolder* holder);
// "/dev/ttyUSB0: in use by ser2net (PID 1234, lock file /var/lock/LCK..ttyUSB0)"
std::string UucpLockProblem(const std::string& device, const UucpLockHolder& holder);

// The locks this opening of a tty holds, released at the latest with it.
class UucpLock {
public:
    UucpLock() = default;
    ~UucpLock() { Release(); }
    UucpLock(const UucpLock&) = delete;
    UucpLock& operator=(const UucpLock&) = delete;

    // Takes the locks of `device`: false, with *holder, while a live
    // process holds one of them. A lock whose process no longer exists is
    // removed first. Each lock is written whole into a file of its own and
    // then linked under its name, so that no one reads half of it.
    bool Take(const std::string& device, UucpLockHolder* holder);
    // Removes the locks taken (those that still hold our PID).
    void Release();

private:
    std::vector<std::string> m_files;
};
