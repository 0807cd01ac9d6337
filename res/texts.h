#pragma once
// Texts the program shows in message boxes, UTF-8.
#include <string_view>

namespace res {

inline constexpr std::string_view kCommPortOpenError = "COMM Port Open Error";
// The debug page's text holds a character that has no CP932 form.
inline constexpr std::string_view kDebugTextNotSendable = "送信できない文字が含まれています";

}  // namespace res
