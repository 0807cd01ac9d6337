#pragma once
// The unit's 16 MiB flash memory, kept in a file so that an image written
// once reads back identical, also in a later run.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace sim {

class FlashStore {
public:
    static constexpr uint32_t kSize = 16u * 1024u * 1024u;

    FlashStore() = default;
    ~FlashStore();
    FlashStore(const FlashStore&) = delete;
    FlashStore& operator=(const FlashStore&) = delete;

    // Opens `path`, creating it (and its folder) filled with FF; a shorter
    // file is extended with FF. false with a reason in `error`.
    bool Open(const std::string& path, std::string* error);
    static bool InRange(uint64_t address, uint64_t size) { return address <= kSize && size <= kSize - address; }
    bool Write(uint32_t address, std::span<const uint8_t> data);
    // A cell that stores each byte written to it with its bits inverted.
    void SetBadCell(uint32_t address) { m_badCell = address; }
    bool Read(uint32_t address, std::span<uint8_t> out);

private:
    bool FillErased(uint64_t from);

    int m_fd = -1;
    std::optional<uint32_t> m_badCell;
};

}  // namespace sim
