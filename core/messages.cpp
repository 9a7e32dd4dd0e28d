/*
 * Builds the operator texts that need numbers or a system cause; WithCause adds the cause on its
 * own line only when the cause is non-empty.
 */
#include "core/messages.h"

namespace korvane::msg {

std::string TooLongForBoard(std::size_t length, int limit) {
  return "显示信息太长，显示屏最多" + std::to_string(limit) + "个字节，当前信息" +
         std::to_string(length) + "个字节，没有发送!!!";
}

std::string WithCause(const char* text, const std::string& cause) {
  return cause.empty() ? std::string(text) : std::string(text) + "\n" + cause;
}

}  // namespace korvane::msg
