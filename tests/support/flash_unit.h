#pragma once
// A unit that takes flash pieces on the far end of the pty: it answers each
// "IFL" line, takes the piece's bytes (Set) or sends them (Req), as a script
// of its own says for each piece.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/pty_peer.h"

struct PieceScript {
    std::string lineReply = "@1 0\r";     // "" : no answer at all
    std::string payloadReply = "@1 0\r";  // Set: after the piece's bytes; "" : none
    long reqBytes = -1;                   // Req: bytes sent after the go-ahead; -1 all
    bool hangUpAfterLineReply = false;
};

class FlashUnit {
public:
    explicit FlashUnit(PtyPeer& pty);
    ~FlashUnit();

    void Script(size_t piece, PieceScript script);
    std::vector<std::string> Lines();          // the IFL lines, without CR
    std::vector<uint8_t> Written();            // Set: the bytes of every piece, in order
    size_t LinesSeen();

    // The flash contents the unit reads out in Req.
    static uint8_t FlashByte(uint32_t address) { return static_cast<uint8_t>(address * 7u + (address >> 8)); }

private:
    void Run();
    void OnLine(const std::string& line);
    bool ReadPayload(size_t size);
    PieceScript ScriptFor(size_t piece);

    PtyPeer& m_pty;
    std::mutex m_lock;
    std::map<size_t, PieceScript> m_scripts;
    std::vector<std::string> m_lines;
    std::vector<uint8_t> m_written;
    std::string m_pending;  // bytes of a line not yet complete
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
