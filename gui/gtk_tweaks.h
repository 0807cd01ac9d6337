#pragma once
// The controls of the templates are as small as the original platform's:
// a button 14 dialog units high, a list field as high as an edit. GTK's
// default theme pads its widgets for a touch screen, so at these sizes texts
// get cut. This applies a style sheet with the paddings of a desktop dialog.
namespace gui {

// Call once after the toolkit is up; does nothing where GTK is not found.
void ApplyCompactStyle();

}  // namespace gui
