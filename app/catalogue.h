#pragma once
// The commands of the main window: the command it starts on, and the page
// of each (pages/page_factory). The commands themselves (order, template,
// code, label) are res::kCommands.
#include "pages/page_factory.h"
#include "res/commands.h"

inline constexpr int kStartCommand = 30;  // "Flash Write"
static_assert(res::kCommands[kStartCommand].templateId == res::flash_write::kTemplate);
