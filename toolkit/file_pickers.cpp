/*
 * Forwards each browse request to the front end current at that moment, the calling thread's own
 * first.
 */
#include "toolkit/file_pickers.h"

#include "toolkit/frontend.h"

namespace toolkit {

int BrowseForOpenFile(std::string& path) { return CurrentFrontend().BrowseForFile(FileDialogKind::Open, path); }

int BrowseForSaveFile(std::string& path) { return CurrentFrontend().BrowseForFile(FileDialogKind::Save, path); }

}  // namespace toolkit
