#include "cli/flash_job.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "app/catalogue.h"
#include "link/line_settings.h"
#include "pages/CIFLDialog.h"
#include "protocol/block_transfer.h"

namespace {

// The flash page's controls.
constexpr int kAddressEdit = 1049;
constexpr int kSizeEdit = 1050;
constexpr int kSendFileEdit = 1025;
constexpr int kReceiveFileEdit = 1027;
constexpr uint32_t kPrefixLength = 4;

uint64_t ImageLength(const std::string& path, uint64_t fileLength) {
    return fileLength + (HasLengthPrefix(path) ? kPrefixLength : 0);
}

std::string CheckImage(const std::string& path) {
    struct stat info {};
    // A file that cannot be looked at is the page's to report, as in the window.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
    const uint64_t length = ImageLength(path, static_cast<uint64_t>(info.st_size));
    if (length <= CIFLDialog::kImageSize) return {};
    return path + ": an image of " + std::to_string(length) + " bytes is more than the flash page's " +
           std::to_string(CIFLDialog::kImageSize) + (HasLengthPrefix(path) ? " (with its 4-byte length)" : "");
}

// The same device under two names (COM1 and /dev/ttyS0, a link and its target) is one port.
std::string Canonical(const std::string& device) {
    char* resolved = ::realpath(device.c_str(), nullptr);
    if (resolved == nullptr) return device;
    std::string path = resolved;
    std::free(resolved);
    return path;
}

std::string CheckPorts(const std::vector<std::string>& ports) {
    std::set<std::string> seen;
    for (const std::string& port : ports) {
        const std::string device = PortDevice(port);
        struct stat info {};
        if (::stat(device.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return port + " is a folder, not a serial device";
        if (!seen.insert(Canonical(device)).second) return port + " is given twice";
    }
    return {};
}

}  // namespace

std::vector<PageRun> JobRuns(const CliOptions& options, const std::string& readBackPath) {
    const int flash = kStartCommand;
    const std::string address = options.address.empty() ? "0" : options.address;
    if (options.job == Job::FlashRead) {
        return {PageRun{flash, true,
                        {{kAddressEdit, address}, {kSizeEdit, std::to_string(options.size)}, {kReceiveFileEdit, options.file}}}};
    }
    std::vector<PageRun> runs = {PageRun{flash, false, {{kSendFileEdit, options.file}, {kAddressEdit, address}}}};
    if (options.verify) {
        struct stat info {};
        const uint64_t length = ::stat(options.file.c_str(), &info) == 0
                                    ? ImageLength(options.file, static_cast<uint64_t>(info.st_size))
                                    : 0;
        runs.push_back(PageRun{flash, true,
                               {{kAddressEdit, address}, {kSizeEdit, std::to_string(length)}, {kReceiveFileEdit, readBackPath}}});
    }
    return runs;
}

std::string CheckJobInput(const CliOptions& options) {
    if (options.job == Job::FlashWrite) {
        if (std::string reason = CheckImage(options.file); !reason.empty()) return reason;
    }
    return CheckPorts(options.ports);
}

std::string PortDevice(const std::string& port) {
    const int number = ComPortNumber(port);
    return number > 0 ? ComDeviceName(number) : port;
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<std::vector<uint8_t>> bytes;
    if (::fstat(fd, &info) == 0) {
        bytes.emplace(static_cast<size_t>(info.st_size));
        if (!protocol::ReadExactly(fd, bytes->data(), bytes->size())) bytes.reset();
    }
    ::close(fd);
    return bytes;
}

std::optional<std::vector<uint8_t>> ImageAsSent(const std::string& path) {
    std::optional<std::vector<uint8_t>> file = ReadWholeFile(path);
    if (!file || !HasLengthPrefix(path)) return file;
    const uint32_t length = static_cast<uint32_t>(file->size());
    std::vector<uint8_t> image = {static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
                                  static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    image.insert(image.end(), file->begin(), file->end());
    return image;
}

std::optional<uint64_t> FirstDifference(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual) {
    const auto [left, right] = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    if (left == expected.end() && right == actual.end()) return std::nullopt;
    return static_cast<uint64_t>(left - expected.begin());
}
