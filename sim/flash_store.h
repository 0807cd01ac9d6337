#pragma once
// The unit's 16 MiB flash memory, kept in a file so that an image written
// once reads back identical, also in a later run.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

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
    // The whole flash back to FF, as a new unit's is; the file keeps its size.
    bool Erase() { return FillErased(0); }
    // A cell that stores each byte written to it with its bits inverted
    // (nothing: no such cell).
    void SetBadCell(std::optional<uint32_t> address) { m_badCell = address; }
    // A cell that stores only the first byte written to it inverted; later
    // writes land right.
    void SetBadCellOnce(std::optional<uint32_t> address) { m_badCellOnce = address; }
    bool Read(uint32_t address, std::span<uint8_t> out);

private:
    bool FillErased(uint64_t from);
    // The bytes of a write of `size` bytes at `address` that the bad cells
    // turn over; the once-bad cell spends its fault here.
    std::vector<size_t> InvertedBytesIn(uint32_t address, size_t size);

    int m_fd = -1;
    std::optional<uint32_t> m_badCell;
    std::optional<uint32_t> m_badCellOnce;  // reset once it has spoilt a write
};

}  // namespace sim
