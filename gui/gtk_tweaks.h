#pragma once
// What the templates and the message pump ask for that wxWidgets does not
// pass on to GTK. These go straight to the GTK library that wxWidgets has
// loaded, and do nothing where it is not found.
#include <chrono>
#include <functional>

class wxWindow;

namespace gui {

// The controls of the templates are as small as the original platform's: a
// button 14 dialog units high, a list field as high as an edit. GTK's
// default theme pads its widgets for a touch screen, so at these sizes texts
// get cut. This applies a style sheet with the paddings of a desktop dialog.
// Call once after the toolkit is up.
void ApplyCompactStyle();

// A multi-line text whose template gives it both scroll bars shows them
// always, as the original does, instead of only when the text overflows.
void ShowScrollBarsAlways(wxWindow& multiLineText);

// GTK lays out and draws a window on its frame clock, a moment after a
// change, and a text view scrolls to its end only then. This asks the
// top-level `window` for a frame and runs `dispatch` (which processes the
// waiting events) until that frame has been drawn, for at most `limit`.
// False when no frame came: the window is not on the screen, or GTK is not
// there.
bool DrawFrameNow(wxWindow& window, const std::function<void()>& dispatch, std::chrono::milliseconds limit);

}  // namespace gui
