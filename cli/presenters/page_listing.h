#pragma once
// What --list shows: the commands of the catalogue, or the controls of one
// command's page, so that a --set can be written without the source.
#include <ostream>
#include <string>

// Index, code and label of every command, one a line.
void ListCommands(std::ostream& out);

// The page of command `index` as it starts: one line per control that
// --set can set (tab-separated: number, kind, label, entries or range,
// start value, the modes whose line sends it).
void ListControls(std::ostream& out, int index);

// The label the template shows for a control: the text on its line to its
// left (with the heading above that text, where a row has one), or else
// the text just above it. "" when it has none.
std::string TemplateLabel(int templateId, int controlId);
