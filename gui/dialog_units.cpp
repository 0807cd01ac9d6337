#include "gui/dialog_units.h"

#include <array>
#include <string_view>

#include <wx/dcscreen.h>
#include <wx/fontenum.h>
#include <wx/settings.h>

namespace gui {
namespace {

// The original's dialog fonts are Japanese UI fonts; these faces carry the
// same glyphs on Debian (fonts-ipafont-gothic, fonts-noto-cjk). IPAPGothic
// first: it is proportional like the original's font, and at 8 and 9 points
// IPAGothic draws from embedded bitmaps that lack the underscore, which
// file paths need.
constexpr std::array<std::string_view, 4> kCjkFaces = {"IPAPGothic", "Noto Sans CJK JP", "IPAGothic",
                                                       "VL PGothic"};

wxString AvailableCjkFace() {
    for (std::string_view face : kCjkFaces) {
        const wxString name = wxString::FromUTF8(face.data(), face.size());
        if (wxFontEnumerator::IsValidFacename(name)) return name;
    }
    return {};
}

}  // namespace

wxFont TemplateFont(const res::DialogTemplate& dialogTemplate) {
    // Looked up once: enumerating the faces is slow and they do not change.
    static const wxString face = AvailableCjkFace();
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    if (!face.empty()) font.SetFaceName(face);
    if (dialogTemplate.fontPoints > 0) font.SetPointSize(dialogTemplate.fontPoints);
    return font;
}

DialogUnits::DialogUnits(const wxFont& font) {
    // The original platform's rule: the average width of the 52 Latin
    // letters, rounded, and the full character height.
    wxScreenDC dc;
    dc.SetFont(font);
    wxCoord width = 0;
    wxCoord height = 0;
    dc.GetTextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", &width, &height);
    m_baseX = (width / 26 + 1) / 2;
    m_baseY = height;
}

int DialogUnits::Scale(int units, int base, int divisor) {
    const long product = static_cast<long>(units) * base;
    const long half = divisor / 2;
    return static_cast<int>(product >= 0 ? (product + half) / divisor : (product - half) / divisor);
}

}  // namespace gui
