/*
 * Draws two stacked push buttons and turns mouse presses into calls of the step callback. A press
 * sets m_pressed to +1 or -1, captures the mouse and starts a one-shot timer, which OnRepeat
 * starts again for as long as the press lasts. Release, reached from button-up and from a lost
 * capture, stops the timer and sets m_pressed back to 0. Painting reads the same m_pressed to show
 * the held half sunken.
 */
#include "gui/updown_arrows.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/renderer.h>
#include <wx/settings.h>

namespace gui {
namespace {

// A held arrow starts repeating after this delay, then steps at this pace
// (about what the original platform does).
constexpr int kRepeatDelayMs = 400;
constexpr int kRepeatPaceMs = 60;

}  // namespace

UpDownArrows::UpDownArrows(wxWindow* parent, const wxRect& rect, std::function<void(int)> onStep)
    : wxWindow(parent, wxID_ANY, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE),
      m_onStep(std::move(onStep)),
      m_repeat(this) {
    SetMinSize(rect.GetSize());
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &UpDownArrows::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &UpDownArrows::OnLeftDown, this);
    // The second press of a quick pair arrives as a double click, not as a left-down; unbound,
    // fast clicking would lose steps.
    Bind(wxEVT_LEFT_DCLICK, &UpDownArrows::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &UpDownArrows::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &UpDownArrows::OnCaptureLost, this);
    Bind(wxEVT_TIMER, &UpDownArrows::OnRepeat, this);
}

int UpDownArrows::HalfAt(const wxPoint& point) const { return point.y < GetClientSize().y / 2 ? +1 : -1; }

wxRect UpDownArrows::HalfRect(int half) const {
    const wxSize size = GetClientSize();
    const int upperHeight = size.y / 2;
    // The lower half takes an odd pixel: height 17 gives 8 above and 9 below, the split HalfAt
    // uses too.
    return half > 0 ? wxRect(0, 0, size.x, upperHeight) : wxRect(0, upperHeight, size.x, size.y - upperHeight);
}

void UpDownArrows::DrawHalf(wxDC& dc, int half) const {
    const wxRect rect = HalfRect(half);
    int flags = 0;
    if (!IsEnabled()) flags |= wxCONTROL_DISABLED;
    if (m_pressed == half) flags |= wxCONTROL_PRESSED;
    wxRendererNative::Get().DrawPushButton(const_cast<UpDownArrows*>(this), dc, rect, flags);

    // A small filled triangle in the middle of the half, pointing away from
    // the other half: about two fifths of the half's height, twice as wide.
    const int height = std::max(2, std::min(rect.height * 2 / 5, (rect.width - 2) / 2));
    // Odd, so the tip has a middle pixel: height 4 gives width 7, with the tip 3 from either end.
    const int width = 2 * height - 1;
    const int left = rect.x + (rect.width - width) / 2;
    const int top = rect.y + (rect.height - height) / 2 + (m_pressed == half ? 1 : 0);
    wxPoint points[3];
    if (half > 0) {
        points[0] = {left, top + height - 1};
        points[1] = {left + width - 1, top + height - 1};
        points[2] = {left + width / 2, top};
    } else {
        points[0] = {left, top};
        points[1] = {left + width - 1, top};
        points[2] = {left + width / 2, top + height - 1};
    }
    const wxColour colour = wxSystemSettings::GetColour(IsEnabled() ? wxSYS_COLOUR_BTNTEXT : wxSYS_COLOUR_GRAYTEXT);
    dc.SetPen(wxPen(colour));
    dc.SetBrush(wxBrush(colour));
    dc.DrawPolygon(3, points);
}

void UpDownArrows::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();
    DrawHalf(dc, +1);
    DrawHalf(dc, -1);
}

void UpDownArrows::OnLeftDown(wxMouseEvent& event) {
    if (!IsEnabled()) return;
    m_pressed = HalfAt(event.GetPosition());
    if (!HasCapture()) CaptureMouse();
    Refresh();
    m_repeat.StartOnce(kRepeatDelayMs);
    // Called last, so that a release handled inside the callback finds the press and its timer
    // already set and can end both.
    m_onStep(m_pressed);
}

void UpDownArrows::OnRepeat(wxTimerEvent&) {
    if (m_pressed == 0) return;
    // Repeats only while the pointer stays on the arrow that was pressed.
    const wxPoint pointer = ScreenToClient(wxGetMousePosition());
    if (HalfRect(m_pressed).Contains(pointer)) m_onStep(m_pressed);
    // Tested again because the callback may have let Release run. With the pointer off the arrow
    // the timer still goes on, so stepping resumes when it returns.
    if (m_pressed != 0) m_repeat.StartOnce(kRepeatPaceMs);
}

void UpDownArrows::OnLeftUp(wxMouseEvent&) { Release(); }

void UpDownArrows::OnCaptureLost(wxMouseCaptureLostEvent&) { Release(); }

void UpDownArrows::Release() {
    m_repeat.Stop();
    m_pressed = 0;
    // After a lost capture there is none to give back, and wxWidgets asserts on a release without
    // one.
    if (HasCapture()) ReleaseMouse();
    Refresh();
}

}  // namespace gui
