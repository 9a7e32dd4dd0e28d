/*
 * Builds the operator-facing messages, in Chinese UTF-8, from counts, byte sizes, times, paths and
 * option names that callers pass in, returning each as a std::string. A few file-local helpers
 * supply the shared pieces: whole-second and tenth-second clock formats, the "at most
 * reached/total bytes" tail, a character shown with its U+ code, and the save-or-send refusal
 * ending. Fixed texts such as kSendStopped, kFontNotFound and kNetworkNameForm come from the
 * header and get figures or a cause appended. The functions keep no state and can be called in any
 * order.
 */
#include "text/messages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace korvane::msg {

namespace {

// Formats whole seconds as minutes and two-digit seconds, with no hour field: 125 gives "2:05" and
// 3700 gives "61:40". The 32-byte buffer holds any two longs in this form.
std::string MinutesSeconds(long whole) {
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

// The time taken, to a tenth of a second: a clock that visibly runs while a
// pseudo-terminal or a stalled line lets the figures stand still.
std::string MinutesSecondsTenths(double seconds) {
  // Negative times clamp to zero, and the product is truncated rather than rounded. For example,
  // 83.47 s gives 834 tenths, then 834/600 = 1 minute, 83%60 = 23 seconds and 834%10 = 4,
  // producing "1:23.4".
  const long tenths = static_cast<long>(std::max(0.0, seconds) * 10);
  char text[40];
  std::snprintf(text, sizeof text, "%ld:%02ld.%ld", tenths / 600, tenths / 10 % 60, tenths % 10);
  return text;
}

// How much of a cut frame reached the board at most.
std::string ReachedAtMost(std::size_t reached, std::size_t total) {
  // The leading newline puts the byte count on a line of its own under the fixed text that
  // SendStopped and LineStalled place before it.
  return "\n显示屏最多收到" + std::to_string(reached) + "/" + std::to_string(total) + "字节";
}

// A character as a message names it: “啊”(U+554A), or the code alone for a
// control character, which shows as nothing.
std::string ShownCharacter(std::string_view character, char32_t code) {
  char unicode[16];
  // %04X pads to at least four hex digits and widens for larger codes, so 0x554A gives "U+554A"
  // and 0x1F600 gives "U+1F600"; both fit the 16-byte buffer.
  std::snprintf(unicode, sizeof unicode, "U+%04X", static_cast<unsigned>(code));
  // Codes below 0x20 are shown as the code alone, because quoting the character would leave empty
  // quotes.
  return code < 0x20 ? std::string(unicode) : "“" + std::string(character) + "”(" + unicode + ")";
}

std::string NotDone(Refusing refusing) {
  // Any value other than kSave gets the send wording.
  return refusing == Refusing::kSave ? "不能保存!!!" : "不能发送!!!";
}

}  // namespace

// Elapsed time is shown to tenths, while the time left is clamped at zero and rounded up to whole
// seconds. So 4.2 s left shows "0:05", and the display only reaches "0:00" once nothing remains.
std::string SendProgress(std::size_t block, std::size_t blocks, std::size_t written,
                         std::size_t total, double elapsed_seconds, double left_seconds) {
  return "正在发送：第" + std::to_string(block) + "块/共" + std::to_string(blocks) + "块，" +
         std::to_string(written) + "/" + std::to_string(total) + "字节，已用" +
         MinutesSecondsTenths(elapsed_seconds) + "，还需" +
         MinutesSeconds(static_cast<long>(std::ceil(std::max(0.0, left_seconds))));
}

std::string SendStopped(std::size_t reached, std::size_t total) {
  // Adds the reached/total tail on a new line after the fixed stop text.
  return kSendStopped + ReachedAtMost(reached, total);
}

std::string LineStalled(std::size_t reached, std::size_t total) {
  return kLineStalled + ReachedAtMost(reached, total);
}

std::string SentStatus(std::size_t total, double elapsed_seconds) {
  return "已发送：" + std::to_string(total) + "字节，用时" + MinutesSecondsTenths(elapsed_seconds);
}

std::string OnBoardLine(std::string_view line, std::string_view text) {
  return std::string(line) + "：" + std::string(text);
}

std::string BoardsReceived(std::size_t complete, std::size_t boards) {
  return std::to_string(boards) + "块显示屏中" + std::to_string(complete) + "块已收到";
}

// An empty cause returns the state alone, with no trailing separator.
std::string PortState(const char* state, std::string_view cause) {
  if (cause.empty()) return state;
  return std::string(state) + "：" + std::string(cause);
}

std::string BoardsOpen(std::size_t open, std::size_t boards) {
  return std::to_string(boards) + "块显示屏中" + std::to_string(open) + "块已打开";
}

// Carries the same figures as SendStopped, but on one line with its own prefix and no newline.
std::string StoppedStatus(std::size_t reached, std::size_t total) {
  return "发送已停止：显示屏最多收到" + std::to_string(reached) + "/" + std::to_string(total) +
         "字节";
}

std::string StalledStatus(std::size_t reached, std::size_t total) {
  return "发送受阻已中止：显示屏最多收到" + std::to_string(reached) + "/" + std::to_string(total) +
         "字节";
}

std::string WriteFailedStatus(std::size_t reached, std::size_t total) {
  return "发送失败：显示屏最多收到" + std::to_string(reached) + "/" + std::to_string(total) +
         "字节";
}

// The send time is rounded up and not clamped, so 12.1 s shows "0:13".
std::string PreviewFigures(std::size_t bytes, std::size_t blocks, double send_seconds) {
  return "共" + std::to_string(bytes) + "个字节，" + std::to_string(blocks) + "块，发送约需" +
         MinutesSeconds(static_cast<long>(std::ceil(send_seconds)));
}

// This is the preview wording ("cannot send"); TooLongForBoard below reports the same figures
// after a send was refused ("not sent").
std::string PreviewTooLong(std::size_t length, int limit) {
  return "显示信息太长：显示屏最多" + std::to_string(limit) + "个字节，当前信息" +
         std::to_string(length) + "个字节，不能发送!!!";
}

std::string TooLongForBoard(std::size_t length, int limit) {
  return "显示信息太长，显示屏最多" + std::to_string(limit) + "个字节，当前信息" +
         std::to_string(length) + "个字节，没有发送!!!";
}

// When the cause is empty the text stands alone; otherwise the cause follows on the next line.
std::string WithCause(const char* text, const std::string& cause) {
  return cause.empty() ? std::string(text) : std::string(text) + "\n" + cause;
}

std::string WithKey(const char* tip, std::string_view key) {
  return std::string(tip) + "（" + std::string(key) + "）";
}

// Each folder gets its own line. An empty list leaves only the heading.
std::string FontNotFoundIn(const std::vector<std::string>& folders) {
  std::string text = std::string(kFontNotFound) + "\n已在这些文件夹中查找：";
  for (const std::string& folder : folders) text += "\n" + folder;
  return text;
}

std::string HelpNotShown(const std::string& path, const char* why) {
  return std::string(kHelpNotShown) + "\n" + path + "：" + why;
}

std::string NoPageOpener(const std::string& how) {
  return "没有能打开网页的程序：请安装一个网页浏览器（Debian：xdg-utils和firefox-esr等），"
         "或用浏览器直接打开这个文件（" +
         how + "）";
}

std::string MoreHelp(std::string_view program) {
  return "详见 " + std::string(program) + " --help";
}

// The one number names both the COMn device and the ComN key in korvane.ini.
std::string PortOptionHelp(int number, std::string_view start, std::string_view system) {
  const std::string n = std::to_string(number);
  return "本次运行作为COM" + n + "打开的设备（默认" + std::string(start) +
         "：\n当前文件夹中korvane.ini的Com" + n + "，否则为" + std::string(system) + "）";
}

std::string UnknownOption(std::string_view option) { return "未知选项 " + std::string(option); }

std::string OptionNeedsValue(std::string_view option) {
  return "选项 " + std::string(option) + " 需要一个值";
}

std::string OptionTakesNoValue(std::string_view option) {
  return "选项 " + std::string(option) + " 不带值";
}

std::string ExtraArgument(std::string_view argument) {
  return "多余的参数“" + std::string(argument) + "”";
}

std::string OptionOrOperandOnce(std::string_view option, std::string_view operand) {
  return std::string(option) + " 和 " + std::string(operand) + " 只能给出其一，且只能给一次";
}

std::string EmptyOptionValue(std::string_view option) {
  return "选项 " + std::string(option) + " 的值不能为空";
}

std::string NumberOutOfRange(std::string_view option, std::string_view value, long min, long max) {
  return "选项 " + std::string(option) + " 的值“" + std::string(value) + "”不是" +
         std::to_string(min) + "到" + std::to_string(max) + "之间的整数";
}

std::string SameFileTwice(std::string_view option, std::string_view path,
                          std::string_view other_option, std::string_view other_path) {
  return std::string(option) + " “" + std::string(path) + "”和 " + std::string(other_option) +
         " “" + std::string(other_path) + "”是同一个文件";
}

std::string NotRegularFileKind(const char* kind) {
  return std::string(kind) + "，" + kCauseNotRegularFile;
}

std::string BoardCannotWrite(const std::string& described) { return "不能写入" + described; }

std::string BoardDumpStopped(const std::string& described) {
  return "不能写入" + described + "，之后收到的字节不再转储";
}

std::string BoardCannotMakePty(const std::string& described) {
  return "不能建立伪终端：" + described;
}

std::string BoardCannotMakeLink(const std::string& described) { return "不能建立链接" + described; }

std::string BoardCannotReplaceLink(const std::string& described) {
  return "不能替换链接" + described;
}

std::string BoardLinkTaken(const std::string& described) {
  return described + "，没有替换它（请用 --link 选项另给一个路径）";
}

std::string BoardLinkServed(const std::string& target) {
  return "指向" + target + "，另一个虚拟显示屏正在使用这个伪终端";
}

std::string BoardReplacedLink(const std::string& link, const std::string& old_target) {
  return "已替换旧链接" + link + "（原来指向" + old_target + "）";
}

std::string BoardIsOn(const std::string& link, const std::string& slave, long baud) {
  // A baud of zero or less selects the unpaced wording instead of a rate figure.
  const std::string rate = baud > 0 ? std::to_string(baud) + "波特" : "来多快收多快";
  return "显示屏在" + link + "（" + slave + "）上，" + rate + "；请用 --com2 " + link +
         " 启动控制台";
}

std::string BoardLineFailed(const std::string& described) { return "线路出错：" + described; }

// A negative text_bytes leaves the text figure out. A zero or negative duration reports a rate of
// 0 instead of dividing by it. The timing text is cut to fit its 64-byte buffer, and a non-empty
// detail follows a colon at the end.
std::string FrameLogLine(long number, const char* verdict, std::size_t bytes, std::size_t blocks,
                         int text_bytes, double seconds, std::string_view detail) {
  char timing[64];
  std::snprintf(timing, sizeof timing, "%.3f秒，%.0f字节/秒", seconds,
                seconds > 0 ? static_cast<double>(bytes) / seconds : 0.0);
  std::string line = "第" + std::to_string(number) + "帧：" + verdict + "，" +
                     std::to_string(bytes) + "字节，" + std::to_string(blocks) + "块，";
  if (text_bytes >= 0) line += "文字" + std::to_string(text_bytes) + "字节，";
  line += timing;
  if (!detail.empty()) line.append("：").append(detail);
  return line;
}

namespace {

// Names the shortest block count the header allows, followed by the same count plus 256, 512 and
// so on.
std::string HeaderSays(std::size_t shortest) {
  return "帧头表示" + std::to_string(shortest) + "块（或再多256块、512块……）";
}

}  // namespace

std::string FrameHeaderCut(std::size_t received) {
  return "帧头的4个字节只收到" + std::to_string(received) + "个";
}

std::string FrameLongerThanAny(std::size_t data) {
  return std::to_string(data) + "个数据字节，比任何显示屏帧都长";
}

std::string FrameStoppedShort(std::size_t data, std::size_t needed, std::size_t shortest) {
  return "收到" + std::to_string(data) + "个数据字节后中断，至少应有" + std::to_string(needed) +
         "个；" + HeaderSays(shortest);
}

// Lists the shortest count and the next one 256 higher: a shortest of 3 gives "3、259……", followed
// by the number of blocks seen before the line went quiet.
std::string FrameCountAmbiguous(std::size_t shortest, std::size_t blocks) {
  return "帧头的块数有歧义（" + std::to_string(shortest) + "、" + std::to_string(shortest + 256) +
         "……）：线路在" + std::to_string(blocks) + "块后安静下来";
}

std::string FramesRanTogether(std::size_t blocks, std::size_t shortest) {
  return std::to_string(blocks) + "块之后是另一帧的帧头：不停顿发送的几帧连在了一起；" +
         HeaderSays(shortest);
}

std::string FrameStoppedBetween(std::size_t data, std::size_t more, std::size_t fewer,
                                std::size_t excess, std::size_t shortest) {
  // Reports the data received against two readings: fewer than "more" blocks, or "fewer" blocks
  // followed by "excess" stray bytes.
  return "收到" + std::to_string(data) + "个数据字节后中断，不足" + std::to_string(more) +
         "块（或者" + std::to_string(fewer) + "块后多了" + std::to_string(excess) + "个字节）；" +
         HeaderSays(shortest);
}

std::string FrameLongerThanHeaderAllows(std::size_t data, std::size_t fewer, std::size_t excess,
                                        std::size_t shortest) {
  return std::to_string(data) + "个数据字节，即" + std::to_string(fewer) + "块又" +
         std::to_string(excess) + "个字节：比帧头允许的任何帧都长；" + HeaderSays(shortest);
}

std::string ErrorCode(long code) { return "错误代码" + std::to_string(code); }

std::string FileNotFound(const std::string& name) { return "找不到文件" + name; }

std::string FileReadFault(const std::string& name) { return "读取文件" + name + "失败!!!"; }

std::string TooLongToSave(std::size_t length, int limit) {
  return "显示信息太长，文件leddata.txt最多存" + std::to_string(limit) + "个字节，当前信息" +
         std::to_string(length) + "个字节，没有保存!!!";
}

std::string PortNameEmpty(int number) {
  return "串行口" + std::to_string(number) + "的设备名不能为空!!!";
}

std::string PortNameControlCharacter(int number) {
  return "串行口" + std::to_string(number) + "的设备名含有控制字符，不能使用!!!";
}

// The expected form, kNetworkNameForm, follows on its own line.
std::string PortNameMalformed(int number, std::string_view name) {
  return "串行口" + std::to_string(number) + "的设备名“" + std::string(name) +
         "”不是正确的网络串口名!!!\n" + kNetworkNameForm;
}

std::string MalformedNetworkOption(std::string_view option, std::string_view name) {
  return "选项 " + std::string(option) + " 的值“" + std::string(name) + "”不是正确的网络串口名：" +
         kNetworkNameForm;
}

std::string EmptyGroupLineOption(std::string_view option, std::string_view name) {
  return "选项 " + std::string(option) + " 的值“" + std::string(name) +
         "”中有空的设备名：一组串口的各个设备名以逗号分开，每个都不能为空";
}

std::string PortSettingsTooLarge(std::size_t limit) {
  return "文件大于" + std::to_string(limit) + "字节，不是串口设置文件，没有改写";
}

std::string UnmappableCharacter(std::string_view character, char32_t code, std::size_t position,
                                Refusing refusing) {
  // Position is the character index supplied by the caller. The character is shown through
  // ShownCharacter, and the ending depends on whether a save or a send was refused.
  return "显示信息第" + std::to_string(position) + "个字符" + ShownCharacter(character, code) +
         "不是GB2312字符，" + NotDone(refusing);
}

std::string NotInFont(std::string_view character, char32_t code, std::size_t position,
                      std::size_t font_bytes) {
  char gb2312[24];
  std::snprintf(gb2312, sizeof gb2312, "(编码%04X)", static_cast<unsigned>(code));
  // With no character text, only the code appears, as four or more hex digits in the parenthesised
  // label. Otherwise ShownCharacter formats it.
  const std::string shown =
      character.empty() ? std::string(gb2312) : ShownCharacter(character, code);
  return "字库文件hg16d.dat只有" + std::to_string(font_bytes) + "个字节，没有显示信息第" +
         std::to_string(position) + "个字符" + shown + "的字形，不能发送!!!";
}

std::string InvalidUtf8(std::size_t position, Refusing refusing) {
  return "显示信息第" + std::to_string(position) + "个字符不是有效的UTF-8编码，" +
         NotDone(refusing);
}

std::string InvalidGb2312(std::size_t count, std::size_t first) {
  return "显示信息中有" + std::to_string(count) + "个字节不是GB2312字符（第一个是第" +
         std::to_string(first) +
         "个字节，单独的回车或换行也算），已显示为“�”；改正以前不能发送或保存!!!";
}

std::string ZeroByteEndsText(std::size_t position, std::size_t line) {
  // Gives both the file line and the byte position of the zero byte. It warns that everything
  // after that byte is neither shown nor sent, and is dropped on save.
  return "文件第" + std::to_string(line) + "行（第" + std::to_string(position) +
         "个字节）是零字节，显示信息到此为止：后面的内容不显示也不发送，保存时将被丢掉!!!";
}

}  // namespace korvane::msg
