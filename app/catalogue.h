#pragma once
// The command catalogue: index in the command list, page class, template
// and command code. The labels are res::kCommandLabels, in the same order.
#include <array>
#include <memory>
#include <string_view>

class CCommandPage;

struct CatalogueEntry {
    int templateId;
    std::string_view code;  // "" for the debug page, which sends free text
    bool sharedClass;       // the main window stores the code in the page
    std::unique_ptr<CCommandPage> (*create)();
};

inline constexpr int kCommandCount = 33;
inline constexpr int kStartCommand = 30;  // "Flash Write"

const std::array<CatalogueEntry, kCommandCount>& Catalogue();
