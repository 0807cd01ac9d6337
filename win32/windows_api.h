#pragma once
// The Win32 headers of the window, in one place. The system defines macros
// that share their names with ours (MessageBox, LoadString, GetWindowText,
// IDOK, MB_OK, ...); the values are checked against the toolkit's and the
// macros taken back, so that the toolkit's names keep working in every file
// of the window. The window calls the wide-character functions by name.
#include "toolkit/frontend.h"

namespace win32::detail {
inline constexpr int kToolkitOk = toolkit::IDOK;
inline constexpr int kToolkitCancel = toolkit::IDCANCEL;
inline constexpr unsigned kToolkitBoxOk = toolkit::MB_OK;
inline constexpr unsigned kToolkitBoxError = toolkit::MB_ICONERROR;
}  // namespace win32::detail

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

// The toolkit's results and message box types are the system's own.
static_assert(win32::detail::kToolkitOk == IDOK && win32::detail::kToolkitCancel == IDCANCEL);
static_assert(win32::detail::kToolkitBoxOk == MB_OK && win32::detail::kToolkitBoxError == MB_ICONERROR);

#undef IDOK
#undef IDCANCEL
#undef MB_OK
#undef MB_ICONERROR
#undef MessageBox
#undef LoadString
#undef GetWindowText
#undef SetWindowText
