#pragma once
// Two things the templates ask for that wxWidgets does not pass on to GTK.
// Both go straight to the GTK library that wxWidgets has loaded, and do
// nothing where it is not found.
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

}  // namespace gui
