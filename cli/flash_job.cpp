#include "cli/flash_job.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "app/catalogue.h"
#include "link/com_ports.h"
#include "pages/CIFLDialog.h"
#include "platform/files.h"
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
    // A file that does not exist or cannot be looked at is the page's to
    // report, as in the window. Anything else that is not a plain file (a
    // FIFO, a device) could hold the program, and the port, for ever.
    const std::optional<uint64_t> size = platform::RegularFileSize(path);
    if (!size && platform::IsFolder(path)) return path + " is a folder, not an image file";
    if (!size && platform::PathExists(path)) return path + " is not a regular file (a FIFO or a device?)";
    if (!size) return {};
    const uint64_t length = ImageLength(path, *size);
    if (length <= CIFLDialog::kImageSize) return {};
    return path + ": an image of " + std::to_string(length) + " bytes is more than the flash page's " +
           std::to_string(CIFLDialog::kImageSize) + (HasLengthPrefix(path) ? " (with its 4-byte length)" : "");
}

std::string CheckPorts(const std::vector<std::string>& ports) {
    std::set<std::string> seen;
    for (const std::string& port : ports) {
        const std::string device = PortDevice(port);
        if (platform::IsFolder(device)) return port + " is a folder, not a serial device";
        // The same device under two names (COM1 and /dev/ttyS0, a link and its target) is one port.
        if (!seen.insert(CanonicalPath(device)).second) return port + " is given twice";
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
        // As long as the image that went out, whatever the file holds by then.
        runs.push_back(PageRun{flash, true, {{kAddressEdit, address}, {kReceiveFileEdit, readBackPath}}, kSizeEdit});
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
    const int fd = platform::OpenFileForReading(path);
    if (fd < 0) return std::nullopt;
    std::optional<std::vector<uint8_t>> bytes;
    if (const std::optional<uint64_t> size = platform::OpenFileSize(fd)) {
        bytes.emplace(static_cast<size_t>(*size));
        if (!protocol::ReadExactly(fd, bytes->data(), bytes->size())) bytes.reset();
    }
    platform::CloseFile(fd);
    return bytes;
}

std::optional<uint64_t> FirstDifference(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual) {
    const auto [left, right] = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    if (left == expected.end() && right == actual.end()) return std::nullopt;
    return static_cast<uint64_t>(left - expected.begin());
}
