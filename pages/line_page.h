#pragma once
// The settings pages: each page's command line is a table of fields, in the
// order the line carries them. A field names the control it comes from, the
// way its value is written, and whether it goes out in both modes or with
// Set only; one builder turns a page's table into its line.
#include <span>
#include <string>
#include <string_view>

#include "pages/command_page.h"

// How a field writes its control's state on the line.
enum class Writes {
    IndexPlus0,               // list: one character, "0" plus the selected index
    IndexPlus1,               // list: one character, "1" plus the selected index
    IndexPlusA,               // list: one character, "A" plus the selected index
    IndexDecimal,             // list: the selected index in decimal
    EntryFirstChar,           // list: the first character of the selected entry
    Position,                 // up-down: its 32-bit position in decimal
    Gain,                     // up-down: its 32-bit position / 8192, eight decimals
    ClampedRequest16,         // up-down: the 16-bit request as a signed number, clamped into the range
    PositionOrClampedNumber,  // up-down: its position; a number beyond the range in its box, clamped
};

enum class SentIn { Both, SetOnly };

// A field sent only while a list shows its first entry (or only while it
// does not). list 0: always sent.
struct OnlyWhen {
    int list = 0;
    bool firstEntry = true;
};

struct LineField {
    std::string_view before;  // the text the line puts in front of the value
    int control;
    Writes writes;
    SentIn sent;
    std::string_view after = {};  // the text behind it
    OnlyWhen when = {};
};

// p / 8192 for a gain position p of 0 to 65535: one digit, a point, eight
// decimals; an exact half is rounded up.
std::string GainText(int position);

// The fields of `fields` that `set` (or Req) sends, written from the
// controls of `page`, in table order.
std::string WriteFields(const toolkit::Dialog& page, std::span<const LineField> fields, bool set);

// A page whose line is its code and its field table.
class CLinePage : public CCommandPage {
public:
    // The line is the page's command code (CommandCode) and its fields.
    CLinePage(int templateId, std::span<const LineField> fields) : CCommandPage(templateId), m_fields(fields) {}

    void Execute() override;
    // The line between the separator after the ID and the CR.
    std::string CodeAndFields(bool set) const;
    std::string CodeAndArguments(bool set) const override { return CodeAndFields(set); }
    std::span<const LineField> Fields() const { return m_fields; }
    // The lists of the fields sent in both modes.
    std::vector<int> ReqKeyLists() const override;
    // A value box as the page reads it through its up-down control.
    std::optional<std::string> ReadsOtherwise(int control) override;

private:
    std::span<const LineField> m_fields;
};
