#pragma once
// Text between the models (UTF-8) and wxWidgets. Every text on the screen
// goes through here: under the C locale a narrow string with kana would
// otherwise silently become empty.
#include <string>
#include <string_view>

#include <wx/string.h>

namespace gui {

inline wxString FromUtf8(std::string_view utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }

inline std::string ToUtf8(const wxString& text) {
    const wxScopedCharBuffer buffer = text.utf8_str();
    return std::string(buffer.data(), buffer.length());
}

// The log pane's text for the widget: its CR LF line ends as the widget's LF.
wxString LogDisplayText(std::string_view utf8);

}  // namespace gui
