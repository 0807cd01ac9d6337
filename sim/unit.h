#pragma once
// The unit itself: its ID, its settings, tables, registers and flash, and the
// replies it gives. Pure apart from the flash file: a parsed command line or
// a piece of payload in, the lines and payloads to send out.
//
// Reply convention (the tool fixes only the go-ahead reply):
//   "@<id> 0"           done; also the go-ahead reply of a block command
//   "@<id> 0 <values>"  Req of a setting: key fields and values as a Set line carries them
//   "@<id> 1"           error: unknown code, bad arguments, unreadable or overlong line
#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "sim/command_line.h"

namespace sim {

class FlashStore;

struct Output {
    enum class Kind { Reply, GoAhead, Payload };
    Kind kind = Kind::Reply;
    std::vector<uint8_t> bytes;  // Reply and GoAhead: the line with its CR
};

struct Outcome {
    std::vector<Output> outputs;
    size_t expectPayload = 0;  // bytes the unit now takes raw, after a go-ahead reply
};

class Unit {
public:
    static constexpr const char* kModelName = "TR-MX8QN-L";
    static constexpr size_t kChannels = 5;  // channel digits 0 to 4
    static constexpr size_t kEdidSize = 256;
    static constexpr size_t kLutSize = 256;
    static constexpr size_t kGammaSize = 8192;
    static constexpr uint32_t kMaxRegisterRead = 8192;

    // `flash` may be null: flash commands then get the error reply.
    Unit(char id, FlashStore* flash);

    char Id() const { return m_id; }
    // Whether the unit answers this line at all (its own ID, N, or a line
    // that is no command and so gets the error reply).
    bool Addressed(const CommandLine& line) const;
    Outcome OnLine(const CommandLine& line);
    Outcome OnOverlongLine();
    // A piece of the payload announced by the last go-ahead (Set).
    Outcome OnPayload(std::span<const uint8_t> bytes, bool complete);
    // The block ends without (the rest of) its payload: the go-ahead did not
    // reach the tool as such, or the unit restarted in the middle of it.
    void CancelBlock();
    // The payload of the block just started is to be taken whole but not
    // stored (flash and tables stay as they were) and answered with the
    // error reply once complete.
    void RefusePayload();
    // The payload stopped coming: the block is dropped with the error reply.
    Outcome OnPayloadStalled();
    bool AwaitingPayload() const { return m_pending.target != Pending::Target::None; }

    // Contents of never-written tables and registers.
    static std::vector<uint8_t> DefaultEdid(size_t channel);
    static std::vector<uint8_t> DefaultLut(size_t channel);
    static std::vector<uint8_t> DefaultGamma();
    static uint8_t DefaultRegisterByte(int target, uint32_t address);

private:
    struct Pending {
        enum class Target { None, Table, Flash };
        Target target = Target::None;
        std::vector<uint8_t>* table = nullptr;
        std::vector<uint8_t> staging;  // a table payload is stored only when complete
        uint32_t address = 0;          // flash: where the next piece goes
        bool failed = false;
        bool refused = false;          // taken but not stored, answered with the error reply
    };
    struct RegisterAccess {
        int target = 0;  // 0: CPU address space, 1 to 26: I2C device
        uint32_t width = 1;
        uint32_t address = 0;
        uint32_t last = 0;  // Set: value; Req: read length
    };

    Outcome Done(const std::string& values = {}) const;
    Outcome Error() const;
    Outcome Dispatch(const CommandLine& line);
    Outcome Setting(const CommandLine& line);
    Outcome IdChange(const CommandLine& line);
    Outcome Reset(const CommandLine& line);
    Outcome TableCommand(const CommandLine& line);
    Outcome Flash(const CommandLine& line);
    Outcome Register(const CommandLine& line);
    Outcome StartTableSet(std::vector<uint8_t>* table);
    Outcome SendBlock(std::vector<uint8_t> bytes) const;
    std::vector<uint8_t>* TableFor(const CommandLine& line);
    bool ParseRegisterAccess(const CommandLine& line, RegisterAccess* access) const;
    void ResetSettings();

    std::string Line(const std::string& text) const;
    Outcome Reply(const std::string& text) const;

    char m_id;
    FlashStore* m_flash;
    std::map<std::string, std::vector<std::string>> m_values;  // "<code> <keys>" -> values as sent
    std::array<std::vector<uint8_t>, kChannels> m_edid;
    std::array<std::vector<uint8_t>, kChannels> m_lut;
    std::map<std::string, std::vector<uint8_t>> m_gamma;  // "<code> <table> <ch>"
    std::map<std::pair<int, uint32_t>, uint8_t> m_registers;
    Pending m_pending;
};

}  // namespace sim
