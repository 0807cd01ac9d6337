#include "win32/icon.h"

#include "res/resource_numbers.h"

namespace win32 {
namespace {

// The icon's group holds several sizes; the system picks the one nearest
// to what it is asked for, so the picture stays sharp at every DPI.
HICON LoadProgramIcon(int systemMetricX, int systemMetricY) {
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(TRMX_PROGRAM_ICON), IMAGE_ICON,
                                         GetSystemMetrics(systemMetricX), GetSystemMetrics(systemMetricY),
                                         LR_DEFAULTCOLOR));
}

}  // namespace

HICON ProgramIcon(IconSize size) {
    static const HICON large = LoadProgramIcon(SM_CXICON, SM_CYICON);
    static const HICON small = LoadProgramIcon(SM_CXSMICON, SM_CYSMICON);
    return size == IconSize::Large ? large : small;
}

}  // namespace win32
