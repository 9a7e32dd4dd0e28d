// Every text the console shows the operator, in one place. The Chinese texts
// are the board's established wording; the operators know them by sight.
#pragma once

#include <string>

namespace korvane::msg {

inline constexpr const char* kOk = "ok!";
inline constexpr const char* kNeitherPortOpens = "串行口1,2均打不开!!!";
inline constexpr const char* kReadSettingsFault = "获取串口数据有故障!!!";
inline constexpr const char* kWriteSettingsFault = "写串口数据有故障!!!";
inline constexpr const char* kFontNotFound = "找不到字库文件hg16d.dat";
inline constexpr const char* kFontReadFault = "读取字库文件hg16d.dat失败!!!";
inline constexpr const char* kCom1DoesNotOpen = "串行口1打不开!!!";
inline constexpr const char* kCom2DoesNotOpen = "串行口2打不开!!!";
inline constexpr const char* kConfirmExit = "是否确定退出系统？";
inline constexpr const char* kNoPortNotSent = "串行口没有打开，信息没有发送!!!";
inline constexpr const char* kWriteFailedNothingSent = "串行口写数据失败，信息没有发送!!!";
inline constexpr const char* kWriteFailedPartSent = "串行口写数据失败，显示屏只收到部分信息!!!";

inline constexpr const char* kMessageNotFound = "找不到文件leddata.txt";
inline constexpr const char* kConfirmOverwrite = "真的想用当前的显示信息覆盖旧的显示信息吗？";
inline constexpr const char* kMessageWriteFailed = "写入文件leddata.txt失败！";

// "The message is too long: at most `limit` bytes, this one has `length`."
std::string TooLongForBoard(std::size_t length, int limit);

// A fixed text with the system's reason on a line of its own.
std::string WithCause(const char* text, const std::string& cause);

}  // namespace korvane::msg
