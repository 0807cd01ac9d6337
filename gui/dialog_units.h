#pragma once
// Dialog units to pixels. A template gives places and sizes in units of its
// own font (a quarter of the average character width, an eighth of the
// character height), so each template is converted with the font it names,
// never with the font of the window it ends up in.
#include <wx/font.h>
#include <wx/gdicmn.h>

#include "res/templates.h"

namespace gui {

// The template's font as near as this system has it: the Japanese dialog
// fonts become a CJK sans face found here, at the template's point size.
wxFont TemplateFont(const res::DialogTemplate& dialogTemplate);

class DialogUnits {
public:
    // Measures `font` (needs the display).
    explicit DialogUnits(const wxFont& font);
    // Base units in pixels: average character width and character height.
    DialogUnits(int baseX, int baseY) : m_baseX(baseX), m_baseY(baseY) {}

    int BaseX() const { return m_baseX; }
    int BaseY() const { return m_baseY; }
    int X(int units) const { return Scale(units, m_baseX, 4); }
    int Y(int units) const { return Scale(units, m_baseY, 8); }
    wxPoint Point(const res::Rect& rect) const { return {X(rect.x), Y(rect.y)}; }
    wxSize Size(const res::Rect& rect) const { return {X(rect.cx), Y(rect.cy)}; }
    wxRect Rect(const res::Rect& rect) const { return {Point(rect), Size(rect)}; }

private:
    // units * base / divisor, rounded to the nearest pixel (halves away from zero).
    static int Scale(int units, int base, int divisor);

    int m_baseX;
    int m_baseY;
};

}  // namespace gui
