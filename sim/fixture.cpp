/*
 * Both the constructor and PutIn end in Install, which numbers the new unit and derives its faults
 * and bad cells from that number, so all three change together.
 */
#include "sim/fixture.h"

#include <cerrno>
#include <cstring>

#include "sim/flash_store.h"

namespace sim {

Fixture::Fixture(const Options& options, FlashStore* flash) : m_options(options), m_flash(flash) {
    if (!options.absent) Install();
}

void Fixture::TakeAway() {
    m_unit.reset();
    m_faults = {};
}

bool Fixture::PutIn(std::string* error) {
    TakeAway();
    bool erased = true;
    if (m_flash != nullptr && !m_flash->Erase()) {
        *error = std::string("cannot erase the flash: ") + std::strerror(errno);
        erased = false;
    }
    Install();
    return erased;
}

void Fixture::Install() {
    ++m_number;
    // With faultUnit 2, unit 1 gets default faults and no bad cells, while unit 2 gets those of
    // the options; 0 selects every unit.
    const bool faulty = m_options.faultUnit == 0 || m_options.faultUnit == m_number;
    m_faults = faulty ? m_options.faults : FaultSettings{};
    if (m_flash != nullptr) {
        // The bad cells are this unit's: the once-bad one has not failed yet.
        m_flash->SetBadCell(faulty ? m_options.badCell : std::nullopt);
        m_flash->SetBadCellOnce(faulty ? m_options.badCellOnce : std::nullopt);
    }
    m_unit.emplace(m_options.id, m_flash);
}

}  // namespace sim
