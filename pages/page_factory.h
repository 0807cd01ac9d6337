#pragma once
// The page of each command: which page class serves which template. The
// pages layer knows its own classes; the commands themselves (order,
// template, code, label) are res::kCommands.
#include <memory>

#include "pages/command_page.h"

// A new page object of the class built from template `templateId`, or
// nullptr when no page class is.
std::unique_ptr<CCommandPage> CreatePageFor(int templateId);

// A new page object for command `index` (0 to res::kCommandCount - 1), of
// the class that serves the command's template; nullptr outside the table.
// Where several commands share a template, and so a class, the page is
// given the command's code; each command has a page object of its own.
std::unique_ptr<CCommandPage> CreatePage(int index);
