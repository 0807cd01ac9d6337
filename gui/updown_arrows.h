#pragma once
// The up-down control: two arrows, one above the other, drawn here. A
// wxSpinButton at this size draws clipped and answers the wrong half on
// GTK3, so the arrows are a small window of their own.
#include <functional>

#include <wx/timer.h>
#include <wx/window.h>

namespace gui {

class UpDownArrows : public wxWindow {
public:
    // `onStep` gets +1 for the upper arrow and -1 for the lower one, once
    // per press and again while the press is held.
    UpDownArrows(wxWindow* parent, const wxRect& rect, std::function<void(int)> onStep);

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnRepeat(wxTimerEvent& event);

    // +1 for a point in the upper half, -1 for the lower.
    int HalfAt(const wxPoint& point) const;
    wxRect HalfRect(int half) const;
    void DrawHalf(wxDC& dc, int half) const;
    void Release();

    std::function<void(int)> m_onStep;
    wxTimer m_repeat;
    int m_pressed = 0;  // the half held down, 0: none
};

}  // namespace gui
