#pragma once
// Where the controls of a dialog template are on the screen, found the way
// an operator with a ruler would: from the window's size in pixels and its
// template's size in dialog units.
#include <gtest/gtest.h>

#include <cmath>

#include "res/templates.h"
#include "x_session.h"

namespace guitest {

// Pixels of a dialog's units on the screen. Found from a window's size (the
// window must be exactly its template's size in some whole base units), or
// given: the screen place of a page and the base units of its font.
class WindowUnits {
public:
    WindowUnits(const Geometry& window, int templateId) : m_x(window.x), m_y(window.y) {
        const res::Rect& size = res::FindTemplate(templateId)->rect;
        m_baseX = static_cast<int>(std::lround(4.0 * window.width / size.cx));
        m_baseY = static_cast<int>(std::lround(8.0 * window.height / size.cy));
        m_exact = window.width == Scale(size.cx, m_baseX, 4) && window.height == Scale(size.cy, m_baseY, 8);
    }
    WindowUnits(int originX, int originY, int baseX, int baseY)
        : m_x(originX), m_y(originY), m_baseX(baseX), m_baseY(baseY), m_exact(true) {}

    bool MatchesTemplate() const { return m_exact; }
    int BaseX() const { return m_baseX; }
    int BaseY() const { return m_baseY; }
    // Screen point of the middle of `rect` (dialog units of the window).
    int CentreX(const res::Rect& rect) const { return m_x + Scale(2 * rect.x + rect.cx, m_baseX, 8); }
    int CentreY(const res::Rect& rect) const { return m_y + Scale(2 * rect.y + rect.cy, m_baseY, 16); }
    // Screen area of `rect`, shrunk by `inset` pixels on every side.
    Geometry Area(const res::Rect& rect, int inset) const {
        return {m_x + Scale(rect.x, m_baseX, 4) + inset, m_y + Scale(rect.y, m_baseY, 8) + inset,
                Scale(rect.cx, m_baseX, 4) - 2 * inset, Scale(rect.cy, m_baseY, 8) - 2 * inset};
    }

private:
    static int Scale(int units, int base, int divisor) { return (units * base + divisor / 2) / divisor; }

    int m_x = 0;
    int m_y = 0;
    int m_baseX = 0;
    int m_baseY = 0;
    bool m_exact = false;
};

inline const res::Rect& ControlRect(int templateId, int controlId) {
    for (const res::ControlTemplate& control : res::FindTemplate(templateId)->controls) {
        if (control.id == controlId) return control.rect;
    }
    ADD_FAILURE() << "no control " << controlId << " in template " << templateId;
    static const res::Rect none{};
    return none;
}

// A drop-down list's template height includes its dropped part; the field
// that shows the selection is its top.
inline res::Rect ListField(int templateId, int controlId) {
    res::Rect field = ControlRect(templateId, controlId);
    field.cy = 12;
    return field;
}

}  // namespace guitest
