/*
 * Plays the far end of a flash transfer on a thread of its own: bytes from the pty gather until a
 * CR ends the line, which is logged and then answered by the script stored under its index. m_lock
 * guards what the test's thread shares with it and is not held while the pty is read or written. A
 * script must be stored before its line arrives, or the default one answers.
 */
#include "support/flash_unit.h"

#include <cstdio>

// m_thread is declared last, so the lock, the lists and m_stop exist before Run touches them.
FlashUnit::FlashUnit(PtyPeer& pty) : m_pty(pty), m_thread([this] { Run(); }) {}

FlashUnit::~FlashUnit() {
    m_stop = true;
    m_thread.join();
}

void FlashUnit::Script(size_t piece, PieceScript script) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_scripts[piece] = std::move(script);
}

std::vector<std::string> FlashUnit::Lines() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_lines;
}

std::vector<uint8_t> FlashUnit::Written() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_written;
}

size_t FlashUnit::LinesSeen() { return Lines().size(); }

PieceScript FlashUnit::ScriptFor(size_t piece) {
    std::lock_guard<std::mutex> hold(m_lock);
    const auto it = m_scripts.find(piece);
    return it == m_scripts.end() ? PieceScript{} : it->second;
}

void FlashUnit::Run() {
    while (!m_stop && m_pty.IsOpen()) {
        // One byte at a time: a piece's payload is read by ReadPayload.
        const std::vector<uint8_t> got = m_pty.Receive(1, std::chrono::milliseconds(20));
        if (got.empty()) continue;
        const char c = static_cast<char>(got[0]);
        if (c != '\r') {
            m_pending.push_back(c);
            continue;
        }
        std::string line;
        line.swap(m_pending);
        OnLine(line);
    }
}

bool FlashUnit::ReadPayload(size_t size) {
    std::vector<uint8_t> bytes = m_pty.Receive(size, std::chrono::seconds(20));
    std::lock_guard<std::mutex> hold(m_lock);
    m_written.insert(m_written.end(), bytes.begin(), bytes.end());
    return bytes.size() == size;
}

void FlashUnit::OnLine(const std::string& line) {
    size_t piece = 0;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // The index counts every line, also one that is no IFL line: after one stray line, the
        // first piece takes script 1, not 0.
        piece = m_lines.size();
        m_lines.push_back(line);
    }
    unsigned address = 0;
    unsigned size = 0;
    char mark = 0;
    // The second character is skipped and not counted, so a full match gives 3: "!1 IFL 100 256"
    // yields mark '!', address 0x100 (hex) and size 256 (decimal).
    if (std::sscanf(line.c_str(), "%c%*c IFL %x %u", &mark, &address, &size) != 3) return;
    const PieceScript script = ScriptFor(piece);
    if (script.lineReply.empty()) return;
    m_pty.Send(script.lineReply);
    if (script.hangUpAfterLineReply) {
        // Long enough for the reply to be read; the tool is then stuck
        // sending into a line that nobody reads, until it goes.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        m_pty.HangUp();
        return;
    }
    if (script.lineReply.rfind("@1 0\r", 0) != 0) return;  // no go-ahead: nothing follows
    if (mark == '!') {
        if (ReadPayload(size) && !script.payloadReply.empty()) m_pty.Send(script.payloadReply);
        return;
    }
    const size_t count = script.reqBytes < 0 ? size : static_cast<size_t>(script.reqBytes);
    std::vector<uint8_t> data(count);
    for (size_t i = 0; i < count; ++i) data[i] = FlashByte(address + static_cast<uint32_t>(i));
    m_pty.Send(data);
}
