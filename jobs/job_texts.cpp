/*
 * Builds the texts on a failed line or an interrupted run from the values passed in and the
 * receive file's size on disk.
 */
#include "jobs/job_texts.h"

#include "platform/files.h"
#include "platform/termination.h"
#include "platform/text.h"

std::string OneLine(const std::string& text) {
    return platform::EscapeBytes(text, {.nonAscii = false, .backslashed = {}, .upperHex = true});
}

std::string LineFailureText(const std::string& failure) {
    return failure.empty() ? std::string() : "the line failed: " + OneLine(failure);
}

// The text grows left to right, and a part with nothing to tell is left out: without a reading
// there are no byte counts.
std::string InterruptionText(int signalNumber, const std::optional<toolkit::TransferProgress>& lastReading,
                             const std::string& receiveFile, bool portHeld) {
    std::string text = "stopped by " + platform::TerminationName(signalNumber);
    if (lastReading) {
        text += lastReading->sending ? ": sent " : ": received ";
        text += std::to_string(lastReading->done) + " of " + std::to_string(lastReading->total) + " bytes, in piece " +
                std::to_string(lastReading->piece) + " of " + std::to_string(lastReading->pieces);
    }
    // The size comes from the file itself, not from the reading, and the clause is dropped when no
    // size comes back.
    if (const std::optional<uint64_t> size = receiveFile.empty() ? std::nullopt : platform::RegularFileSize(receiveFile)) {
        text += "; " + receiveFile + " holds the " + std::to_string(*size) + " bytes of the whole pieces";
    }
    return portHeld ? text + "; port released" : text;
}
