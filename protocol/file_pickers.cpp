/*
 * Asks the current frontend for its open or save dialog and hands back that dialog's result
 * unchanged.
 */
#include "protocol/file_pickers.h"

#include "toolkit/frontend.h"

namespace protocol {

int BrowseForOpenFile(std::string& path) {
    return toolkit::CurrentFrontend().BrowseForFile(toolkit::FileDialogKind::Open, path);
}

int BrowseForSaveFile(std::string& path) {
    return toolkit::CurrentFrontend().BrowseForFile(toolkit::FileDialogKind::Save, path);
}

}  // namespace protocol
