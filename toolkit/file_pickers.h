#pragma once
// The file pickers behind the pages' browse buttons: the front end's open
// and save dialogs, with no title and the single type "All Files(*.*)".
#include <string>

namespace toolkit {

// IDOK with the chosen full path in `path`; any other result leaves it.
int BrowseForOpenFile(std::string& path);
int BrowseForSaveFile(std::string& path);

}  // namespace toolkit
