#pragma once
// The page of each command: which page class serves which template. The
// commands themselves (order, template, code, label) are res::kCommands.
#include <memory>

#include "res/commands.h"

class CCommandPage;

inline constexpr int kStartCommand = 30;  // "Flash Write"
static_assert(res::kCommands[kStartCommand].templateId == res::flash_write::kTemplate);

// A new page object for command `index` (0 to res::kCommandCount - 1), of the
// class that serves the command's template. Where several commands share a
// template, and so a class, the page is given the command's code; each
// command has a page object of its own.
std::unique_ptr<CCommandPage> CreatePage(int index);
