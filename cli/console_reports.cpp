#include "cli/console_reports.h"

#include <cstdio>

#include "cli/flash_job.h"
#include "link/com_ports.h"
#include "link/usb_ports.h"
#include "platform/files.h"
#include "platform/termination.h"
#include "protocol/block_transfer.h"

ReadBackFile::ReadBackFile() : m_path(platform::CreateTemporaryFile("trmx-verify")) {}

ReadBackFile::~ReadBackFile() {
    if (!m_path.empty()) platform::RemoveFile(m_path);
}

LineTrace TraceTo(std::ostream& err, TraceMode mode) {
    return LineTrace([&err](std::string_view entry) { err << entry << std::flush; }, mode == TraceMode::All);
}

namespace {

// The bytes of a file; nothing when it cannot be read.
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

}  // namespace

int ReportVerify(const CliOptions& options, const std::vector<uint8_t>& sent, const std::string& readBack,
                 const ConsoleStreams& console) {
    const auto actual = ReadWholeFile(readBack);
    if (!actual) {
        console.err << kProgram << "verify: the read-back cannot be read\n";
        EmitStatus(options, console, "verify failed");
        return 1;
    }
    if (const std::optional<uint64_t> offset = FirstDifference(sent, *actual)) {
        char text[80];
        std::snprintf(text, sizeof text, "differs at offset %llu (0x%llX)", static_cast<unsigned long long>(*offset),
                      static_cast<unsigned long long>(*offset));
        console.out << text << '\n' << std::flush;
        EmitStatus(options, console, "verify differs " + std::to_string(*offset));
        return 1;
    }
    console.out << "verified\n" << std::flush;
    EmitStatus(options, console, "verify verified");
    return 0;
}

void ReportInterruption(int signalNumber, const CliOptions& options, const ConsoleFrontend& frontend,
                        const ConsoleStreams& console) {
    std::string text = std::string(kProgram) + "stopped by " + platform::TerminationName(signalNumber);
    if (const auto& reading = frontend.LastReading()) {
        text += reading->sending ? ": sent " : ": received ";
        text += std::to_string(reading->done) + " of " + std::to_string(reading->total) + " bytes, in piece " +
                std::to_string(reading->piece) + " of " + std::to_string(reading->pieces);
    }
    const bool receiving = options.job == Job::FlashRead || (options.job == Job::None && options.req);
    if (const std::optional<uint64_t> size = receiving && !options.file.empty()
                                                  ? platform::RegularFileSize(options.file)
                                                  : std::nullopt) {
        text += "; " + options.file + " holds the " + std::to_string(*size) + " bytes of the whole pieces";
    }
    console.err << text << "; port released\n" << std::flush;
}

void ReportPortProblem(const CliOptions& options, const ConsoleStreams& console) {
    const int number = ComPortNumber(options.Port());
    const std::string problem = DescribePortProblem(PortDevice(options.Port()), number);
    if (!problem.empty()) console.err << kProgram << problem << '\n';
}

void ReportLineFailure(const std::string& failure, const ConsoleStreams& console) {
    if (!failure.empty()) console.err << kProgram << "the line failed: " << OneLine(failure) << '\n' << std::flush;
}

std::string PortDevice(const std::string& port) {
    const int number = ComPortNumber(port);
    return number > 0 ? ComDeviceName(number) : ResolvedDevice(port);
}
