/*
 * Keeps the flash image in a file and reads and writes it by offset, so calls share no file
 * position. Open must succeed first: Write and Read return false while there is no descriptor.
 * Write asks InvertedBytesIn which bytes the bad cells turn over, and stores an altered copy if
 * there are any. Filling with FF goes past that step, so it neither suffers from a bad cell nor
 * spends the once-bad one.
 */
#include "sim/flash_store.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sim {
namespace {

bool WriteAll(int fd, const uint8_t* data, size_t size, uint64_t offset) {
    // pwrite may take fewer bytes than asked, so pointer, size and offset advance together by what
    // it took.
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

void MakeParentFolder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return;
    ::mkdir(path.substr(0, slash).c_str(), 0777);  // an existing folder is fine
}

}  // namespace

FlashStore::~FlashStore() {
    if (m_fd >= 0) ::close(m_fd);
}

bool FlashStore::Open(const std::string& path, std::string* error) {
    MakeParentFolder(path);
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    struct stat info {};
    if (m_fd < 0 || ::fstat(m_fd, &info) != 0) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    // Only the missing tail is filled: a file of 100 bytes keeps them and gets FF from offset 100
    // on.
    if (static_cast<uint64_t>(info.st_size) < kSize && !FillErased(static_cast<uint64_t>(info.st_size))) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool FlashStore::FillErased(uint64_t from) {
    const std::vector<uint8_t> erased(1u << 20, 0xFF);
    while (from < kSize) {
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(erased.size(), kSize - from));
        if (!WriteAll(m_fd, erased.data(), piece, from)) return false;
        from += piece;
    }
    return true;
}

std::vector<size_t> FlashStore::InvertedBytesIn(uint32_t address, size_t size) {
    const auto within = [&](const std::optional<uint32_t>& cell) {
        // The comparison comes first because the unsigned subtraction would wrap for a cell below
        // address. With address 100h and size 16, cell 10Fh is within and 110h is not.
        return cell && *cell >= address && *cell - address < size;
    };
    std::vector<size_t> inverted;
    if (within(m_badCell)) inverted.push_back(*m_badCell - address);
    if (within(m_badCellOnce)) {
        // One cell bad both ways is turned over once, not back again.
        if (m_badCellOnce != m_badCell) inverted.push_back(*m_badCellOnce - address);
        m_badCellOnce.reset();
    }
    return inverted;
}

bool FlashStore::Write(uint32_t address, std::span<const uint8_t> data) {
    if (m_fd < 0 || !InRange(address, data.size())) return false;
    const std::vector<size_t> inverted = InvertedBytesIn(address, data.size());
    if (inverted.empty()) return WriteAll(m_fd, data.data(), data.size(), address);
    std::vector<uint8_t> stored(data.begin(), data.end());
    for (const size_t at : inverted) stored[at] = static_cast<uint8_t>(~stored[at]);
    return WriteAll(m_fd, stored.data(), stored.size(), address);
}

bool FlashStore::Read(uint32_t address, std::span<uint8_t> out) {
    if (m_fd < 0 || !InRange(address, out.size())) return false;
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pread(m_fd, out.data() + done, out.size() - done, static_cast<off_t>(address + done));
        if (n < 0 && errno == EINTR) continue;
        // 0 means the file ended before the range did, which counts as a failure too.
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace sim
