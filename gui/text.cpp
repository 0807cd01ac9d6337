/*
 * Drops the CR of each CR LF pair before decoding; a lone CR, even a final one, stays.
 */
#include "gui/text.h"

namespace gui {

wxString LogDisplayText(std::string_view utf8) {
    std::string lines;
    lines.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') continue;
        lines.push_back(utf8[i]);
    }
    return FromUtf8(lines);
}

}  // namespace gui
