#include "link/uucp_lock_linux.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/debug_output.h"

namespace {

constexpr const char* kDefaultLockFolder = "/var/lock";
constexpr const char* kLockFolderVariable = "TRMX_LOCK_DIR";
constexpr std::string_view kDevFolder = "/dev/";
// A lock file is a PID and a line feed; anything much longer is no lock.
constexpr size_t kLongestLock = 64;

// The lock files this process holds (several ports may be open at once).
// A lock naming our own PID is ours only when it is one of them: else it
// was left by an earlier process that had the same PID. Between the
// openings of one process the lock decides nothing: the exclusive open of
// the device keeps a second one out.
std::mutex& HeldLock() {
    static std::mutex lock;
    return lock;
}

std::set<std::string>& HeldFiles() {
    static std::set<std::string> files;
    return files;
}

bool HeldHere(const std::string& file) {
    const std::lock_guard<std::mutex> hold(HeldLock());
    return HeldFiles().count(file) != 0;
}

void NoteHeld(const std::string& file, bool held) {
    const std::lock_guard<std::mutex> hold(HeldLock());
    if (held) {
        HeldFiles().insert(file);
    } else {
        HeldFiles().erase(file);
    }
}

std::string Slashes(std::string name) {
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
}

// ser2net's name: the path without "/dev/", or the whole path outside /dev.
std::string NameAsSer2net(const std::string& path) {
    if (path.rfind(kDevFolder, 0) == 0) return Slashes(path.substr(kDevFolder.size()));
    return Slashes(path);
}

// picocom's name: the path without its first folder.
std::string NameAsPicocom(const std::string& path) {
    const size_t slash = path.size() > 1 ? path.find('/', 1) : std::string::npos;
    return Slashes(slash == std::string::npos ? path : path.substr(slash + 1));
}

std::string ResolvedPath(const std::string& device) {
    char resolved[PATH_MAX];
    return ::realpath(device.c_str(), resolved) != nullptr ? std::string(resolved) : device;
}

void AddOnce(std::vector<std::string>* names, const std::string& name) {
    if (!name.empty() && std::find(names->begin(), names->end(), name) == names->end()) names->push_back(name);
}

std::string ProgramName(pid_t pid) {
    FILE* comm = std::fopen(("/proc/" + std::to_string(pid) + "/comm").c_str(), "re");
    if (comm == nullptr) return {};
    char name[64] = {};
    const bool read = std::fgets(name, sizeof name, comm) != nullptr;
    std::fclose(comm);
    std::string program = read ? name : "";
    while (!program.empty() && (program.back() == '\n' || program.back() == ' ')) program.pop_back();
    return program;
}

enum class LockState { Absent, Stale, Live, Ours };

struct LockLook {
    LockState state = LockState::Absent;
    pid_t pid = 0;
};

bool Alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// What the lock file `file` says. One we may not read, or that names no
// process, is taken as held: it may be one being written this instant.
LockLook LookAt(const std::string& file) {
    // Not waiting: a FIFO put there must not hold the open.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    // A folder that is no folder (a file named as the folder) holds no lock.
    if (fd < 0) return {errno == ENOENT || errno == ENOTDIR ? LockState::Absent : LockState::Live, 0};
    char contents[kLongestLock];
    const ssize_t n = ::read(fd, contents, sizeof contents);
    ::close(fd);
    const pid_t pid = n > 0 ? ParseUucpLockPid(std::string(contents, static_cast<size_t>(n))) : 0;
    if (pid <= 0) return {LockState::Live, 0};
    if (pid == ::getpid()) return {HeldHere(file) ? LockState::Ours : LockState::Stale, pid};
    return {Alive(pid) ? LockState::Live : LockState::Stale, pid};
}

UucpLockHolder HolderOf(const std::string& file, pid_t pid) { return {pid, pid > 0 ? ProgramName(pid) : "", file}; }

std::string LockFile(const std::string& name) { return UucpLockFolder() + "/" + name; }

void RemoveStale(const std::string& file, pid_t pid) {
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
        platform::DebugOutput(file + ": a stale lock (PID " + std::to_string(pid) + ") that cannot be removed (" +
                              std::strerror(errno) + ")");
    }
}

// The first live lock among `device`'s names; stale ones on the way are
// removed when `removeStale`.
bool FirstLiveLock(const std::string& device, bool removeStale, UucpLockHolder* holder) {
    for (const std::string& name : UucpLockNamesOf(device).honoured) {
        const std::string file = LockFile(name);
        const LockLook look = LookAt(file);
        if (look.state == LockState::Live) {
            *holder = HolderOf(file, look.pid);
            return true;
        }
        if (look.state == LockState::Stale && removeStale) RemoveStale(file, look.pid);
    }
    return false;
}

// Our PID in the HDB form, written whole into a new file of the lock
// folder (LTMP.PID.N, a name no program takes for a lock). "" when the
// folder takes no file (the errno tells why).
std::string WrittenAside() {
    static std::atomic<unsigned> serial{0};
    const std::string temporary =
        UucpLockFolder() + "/LTMP." + std::to_string(::getpid()) + "." + std::to_string(++serial);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return {};
    char contents[16];
    const int length = std::snprintf(contents, sizeof contents, "%10d\n", static_cast<int>(::getpid()));
    // Readable by all, whatever the umask: other users' programs read the PID.
    const bool whole = ::write(fd, contents, static_cast<size_t>(length)) == length && ::fchmod(fd, 0644) == 0;
    const int saved = errno;
    ::close(fd);
    if (whole) return temporary;
    ::unlink(temporary.c_str());
    errno = saved;
    return {};
}

enum class Placing { Placed, Ours, Held, Unwritable };

// Links the written lock under its name, unless a live process holds it
// (*holder); a stale lock met there is removed and the link tried again.
Placing LinkLock(const std::string& temporary, const std::string& file, UucpLockHolder* holder) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (::link(temporary.c_str(), file.c_str()) == 0) return Placing::Placed;
        if (errno != EEXIST) return Placing::Unwritable;
        const LockLook look = LookAt(file);
        if (look.state == LockState::Ours) return Placing::Ours;
        if (look.state == LockState::Live) {
            *holder = HolderOf(file, look.pid);
            return Placing::Held;
        }
        if (look.state == LockState::Stale) RemoveStale(file, look.pid);
    }
    return Placing::Unwritable;
}

Placing Place(const std::string& file, UucpLockHolder* holder) {
    const std::string temporary = WrittenAside();
    if (temporary.empty()) return Placing::Unwritable;
    const Placing placing = LinkLock(temporary, file, holder);
    const int saved = errno;
    ::unlink(temporary.c_str());
    errno = saved;
    return placing;
}

}  // namespace

std::string UucpLockFolder() {
    const char* folder = std::getenv(kLockFolderVariable);
    return folder != nullptr && *folder != '\0' ? folder : kDefaultLockFolder;
}

UucpLockNames UucpLockNamesOf(const std::string& device) {
    const std::string resolved = ResolvedPath(device);
    UucpLockNames names;
    for (const std::string& path : {device, resolved}) AddOnce(&names.written, "LCK.." + NameAsSer2net(path));
    names.honoured = names.written;
    for (const std::string& path : {device, resolved}) AddOnce(&names.honoured, "LCK.." + NameAsPicocom(path));
    return names;
}

pid_t ParseUucpLockPid(const std::string& contents) {
    const size_t first = contents.find_first_not_of(" \t\r\n");
    const size_t last = contents.find_last_not_of(" \t\r\n");
    if (first != std::string::npos) {
        const std::string digits = contents.substr(first, last - first + 1);
        if (digits.size() <= 10 && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            const long long pid = std::atoll(digits.c_str());
            return pid > 0 && pid <= INT32_MAX ? static_cast<pid_t>(pid) : 0;
        }
    }
    if (contents.size() == sizeof(int32_t)) {
        int32_t pid = 0;
        std::memcpy(&pid, contents.data(), sizeof pid);
        return pid > 0 ? static_cast<pid_t>(pid) : 0;
    }
    return 0;
}

bool FindLiveUucpLock(const std::string& device, UucpLockHolder* holder) {
    return FirstLiveLock(device, false, holder);
}

std::string UucpLockProblem(const std::string& device, const UucpLockHolder& holder) {
    if (holder.pid <= 0) {
        return device + ": locked by " + holder.lockFile +
               " (no PID can be read from it; remove it if no program uses the port)";
    }
    const std::string program = holder.program.empty() ? "another program" : holder.program;
    return device + ": in use by " + program + " (PID " + std::to_string(holder.pid) + ", lock file " +
           holder.lockFile + ")";
}

bool UucpLock::Take(const std::string& device, UucpLockHolder* holder) {
    Release();
    if (FirstLiveLock(device, true, holder)) return false;
    for (const std::string& name : UucpLockNamesOf(device).written) {
        const std::string file = LockFile(name);
        switch (Place(file, holder)) {
        case Placing::Placed:
            NoteHeld(file, true);
            m_files.push_back(file);
            break;
        case Placing::Ours:  // the opening that wrote it removes it
            break;
        case Placing::Held:
            Release();
            return false;
        case Placing::Unwritable:
            // The same for its other names: one line, and the port goes on.
            platform::DebugOutput(device + ": opened without the lock " + file + " (" + std::strerror(errno) + ")");
            return true;
        }
    }
    return true;
}

void UucpLock::Release() {
    for (const std::string& file : m_files) {
        // Only while it is still ours: a lock someone took over stays.
        if (LookAt(file).pid == ::getpid()) ::unlink(file.c_str());
        NoteHeld(file, false);
    }
    m_files.clear();
}
