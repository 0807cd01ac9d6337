#pragma once
// Texts the program shows in message boxes, UTF-8.
#include <string_view>

namespace res {

inline constexpr std::string_view kCommPortOpenError = "COMM Port Open Error";
// The debug page's text holds a character that has no CP932 form.
inline constexpr std::string_view kDebugTextNotSendable = "送信できない文字が含まれています";

}  // namespace res

namespace res {

// The EDID, gamma table, LUT and register pages.
inline constexpr std::string_view kSendFileOpenError = "送信ファイルが開けません";
inline constexpr std::string_view kSendFileReadError = "送信ファイルが読めません";
inline constexpr std::string_view kSaveFileOpenError = "保存ファイルが開けません";
// A receive file that took the payload only in part (disk full, device gone).
inline constexpr std::string_view kSaveFileWriteError = "保存ファイルに書き込めません";
// The register page's read length outside 1 to 8192 (hexadecimal 1 to 2000).
inline constexpr std::string_view kReadLengthError = "読み出し長は1～2000(HEX)で指定してください";

// The flash page.
inline constexpr std::string_view kFlashFileOpenError = "File Open Error";
inline constexpr const char* kFlashFileSizeFormat = "File size is over %3.4fMB";
inline constexpr std::string_view kFlashFileReadError = "File Read Error";
inline constexpr std::string_view kFlashReceiveFileOpenError = "File Oepn Error.";
inline constexpr std::string_view kFlashReceiveFileWriteError = "File Write Error.";
inline constexpr std::string_view kFlashNothingToTransfer = "No data to transfer (size 0).";

}  // namespace res

namespace res {

// The window's menu entry beside About that saves a snapshot of the unit's
// settings. A text of its own, not a string resource: the string table
// holds the About entry alone.
inline constexpr std::string_view kSnapshotMenuText = "Save unit snapshot...";

// A snapshot of the unit's settings saved from the window in which some
// requests got no reply (the log pane shows which).
inline constexpr std::string_view kSnapshotIncomplete =
    "Some requests got no reply: the snapshot records them as logged.";

// The file pickers' one file type: every file.
inline constexpr std::string_view kAllFilesDescription = "All Files(*.*)";
inline constexpr std::string_view kAllFilesPattern = "*.*";

}  // namespace res
