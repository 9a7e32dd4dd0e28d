// Every text the console shows the operator, in one place. The Chinese texts
// are the board's established wording; the operators know them by sight.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::msg {

inline constexpr const char* kOk = "ok!";
inline constexpr const char* kNeitherPortOpens = "串行口1,2均打不开!!!";
inline constexpr const char* kReadSettingsFault = "获取串口数据有故障!!!";
inline constexpr const char* kWriteSettingsFault = "写串口数据有故障!!!";
inline constexpr const char* kFontNotFound = "找不到字库文件hg16d.dat";
// kFontNotFound at start-up, and the folders it was looked for in, each as
// the system writes it.
std::string FontNotFoundIn(const std::vector<std::string>& folders);
// A Send, or the preview, with no font file found at start-up.
inline constexpr const char* kFontNotFoundNotSent = "找不到字库文件hg16d.dat，不能发送!!!";
inline constexpr const char* kFontReadFault = "读取字库文件hg16d.dat失败!!!";
inline constexpr const char* kCom1DoesNotOpen = "串行口1打不开!!!";
inline constexpr const char* kCom2DoesNotOpen = "串行口2打不开!!!";
// What to do about a port the system refuses (ErrorKind::kAccessDenied) or
// that another program holds (kBusy), said under the system's words for it.
#ifdef _WIN32
inline constexpr const char* kPortDeniedHint =
    "没有权限打开这个串口，或串口正在使用中：请在“串口设置…”中选择其他串口";
inline constexpr const char* kPortBusyHint =
    "串口被另一个程序（如终端程序、厂商的工具）占用：请关闭那个程序，"
    "或在“串口设置…”中选择其他串口";
#else
inline constexpr const char* kPortDeniedHint =
    "使用串口的用户必须属于dialout组：执行 sudo adduser $USER dialout，然后重新登录";
inline constexpr const char* kPortBusyHint =
    "串口正被另一个程序使用：请关闭那个程序，或在“串口设置…”中选择其他串口";
#endif
// The line under kNeitherPortOpens: how the operator chooses the port, in
// the window (its 串口设置… link, in plain view) and in korvane-send.
#ifdef _WIN32
inline constexpr const char* kChoosePortInWindow =
    "请单击窗口中的“串口设置…”（或按Alt+P）选择串口，如USB转串口适配器的COM5；"
    "也可以用 --com1、--com2 选项或korvane.ini指定";
inline constexpr const char* kChoosePortOnCommandLine =
    "请用 --com1 或 --com2 选项指定串口（如 --com2 COM5），"
    "或写在当前文件夹的korvane.ini中（窗口中的“串口设置…”就写这个文件）";
#else
inline constexpr const char* kChoosePortInWindow =
    "请单击窗口中的“串口设置…”（或按Alt+P）选择串口，如USB转串口适配器的/dev/ttyUSB0；"
    "也可以用 --com1、--com2 选项或korvane.ini指定";
inline constexpr const char* kChoosePortOnCommandLine =
    "请用 --com1 或 --com2 选项指定串口（如 --com2 /dev/ttyUSB0），"
    "或写在当前文件夹的korvane.ini中（窗口中的“串口设置…”就写这个文件）";
#endif
inline constexpr const char* kConfirmExit = "是否确定退出系统？";
inline constexpr const char* kNoPortNotSent = "串行口没有打开，信息没有发送!!!";
inline constexpr const char* kWriteFailedNothingSent = "串行口写数据失败，信息没有发送!!!";
inline constexpr const char* kWriteFailedPartSent = "串行口写数据失败，显示屏只收到部分信息!!!";
// korvane-send: the frame went out whole, but standard output does not take
// its "ok!" (closed, or a full disk).
inline constexpr const char* kOkNotWritten = "信息已全部发送，但“ok!”写不到标准输出!!!";
inline constexpr const char* kSendStopped = "发送已停止，显示屏只收到部分信息!!!";
// Every byte went to the port, but it did not put them all on the line in
// twice the time they take.
inline constexpr const char* kLineHeldUp = "串行口发送超时，显示屏可能没有收到全部信息!!!";
// Every byte went out, but the line may have paused on the way for as long as
// the board takes to end a frame (the sender or the server was held up), so
// the board may have taken it for two.
inline constexpr const char* kLinePaused =
    "串行口发送中途停顿，显示屏可能把信息分成了两段，请重新发送!!!";
// The port took no byte and sent none of what it held for two seconds (flow
// control, or a line nobody takes), so the frame was cut there.
inline constexpr const char* kLineStalled = "串行口发送受阻，2秒没有进展，发送已中止!!!";
// kLineStalled, and how much of the frame at most reached the board, as in
// SendStopped.
std::string LineStalled(std::size_t reached, std::size_t total);
// kSendStopped, and how much of the frame at most reached the board: what had
// left the port's driver, as far as the driver tells (a pseudo-terminal does
// not, and its reading side may have had less).
std::string SendStopped(std::size_t reached, std::size_t total);
// Under SendStopped, on a line whose far end the stop does not reach (a
// serial device server over raw TCP): what the server holds still goes out.
inline constexpr const char* kStopLeavesServerData =
    "串口服务器（原始TCP方式）已收到的数据仍会发送到显示屏";

// The progress while a Send writes its frame, e.g.
// "正在发送：第3块/共10块，770/2564字节，已用0:02.4，还需0:01": the block on the
// line now, the bytes on the line, the time taken to a tenth of a second, and
// the time left at the line's rate.
std::string SendProgress(std::size_t block, std::size_t blocks, std::size_t written,
                         std::size_t total, double elapsed_seconds, double left_seconds);

// The progress line once a Send is over, until the text changes or the next
// Send: how it ended, in a line, e.g. "已发送：2564字节，用时0:02.7".
std::string SentStatus(std::size_t total, double elapsed_seconds);
std::string StoppedStatus(std::size_t reached, std::size_t total);
std::string StalledStatus(std::size_t reached, std::size_t total);
std::string WriteFailedStatus(std::size_t reached, std::size_t total);
inline constexpr const char* kHeldUpStatus = "发送超时：显示屏可能没有收到全部信息";
inline constexpr const char* kPausedStatus = "发送中途停顿：显示屏可能把信息分成了两段，请重新发送";
// After the status of a frame sent whole over raw TCP: no more is known than
// that the device server's network side took it.
inline constexpr const char* kRawTcpSentNote = "（原始TCP方式：只能确认串口服务器的网络端已收到）";

// A port name that leads to a group of lines, one board each: what is said
// of one line, after its name, e.g. "COM5：已收到全部信息".
std::string OnBoardLine(std::string_view line, std::string_view text);
// How many boards of the group have the whole frame, e.g. "5块显示屏中3块已收到",
// a clause of its own after "；", apart from the blocks of the frame.
std::string BoardsReceived(std::size_t complete, std::size_t boards);
inline constexpr const char* kBoardSent = "已收到全部信息";
// The outcome when a board of the group did not get the whole frame, with a
// line on each board after it.
inline constexpr const char* kNotEveryBoardSent = "不是每块显示屏都收到了全部信息!!!";
// The status line then, before BoardsReceived.
inline constexpr const char* kSendEnded = "发送结束：";

// The port's state, shown under the port choice: the port in use is open
// (of a group, how many of its boards are), not open with the short cause of
// its last failed open, or not chosen at all.
inline constexpr const char* kPortOpen = "已打开";
inline constexpr const char* kPortNotOpen = "未打开";
inline constexpr const char* kPortNotChosen = "没有选择串口";
inline constexpr const char* kPortNotConfigured = "串口参数没有设置好";
// kPortNotOpen or kPortOpen with what is wrong, e.g. "未打开：连接被拒绝".
std::string PortState(const char* state, std::string_view cause);
// A group's: "3块显示屏中2块已打开".
std::string BoardsOpen(std::size_t open, std::size_t boards);

// The line under the board preview: the text's size, the blocks it fills and
// its time on the line, e.g. "共20个字节，2块，发送约需0:01".
std::string PreviewFigures(std::size_t bytes, std::size_t blocks, double send_seconds);
// The preview's mark for a text longer than the board takes.
std::string PreviewTooLong(std::size_t length, int limit);

inline constexpr const char* kMessageNotFound = "找不到文件leddata.txt";
inline constexpr const char* kConfirmOverwrite = "真的想用当前的显示信息覆盖旧的显示信息吗？";
inline constexpr const char* kMessageWriteFailed = "写入文件leddata.txt失败！";
inline constexpr const char* kMessageReadFault = "读取文件leddata.txt失败!!!";
// A leddata.txt that is no GB2312 text but UTF-8 (what a Linux editor saves).
inline constexpr const char* kMessageWasUtf8 =
    "文件leddata.txt是UTF-8编码的，已转换为GB2312显示；保存后文件将是GB2312编码";

// korvane-send's FILE, which need not be leddata.txt.
std::string FileNotFound(const std::string& name);
std::string FileReadFault(const std::string& name);

// "The message is too long to save: at most `limit` bytes, this one has `length`."
std::string TooLongToSave(std::size_t length, int limit);

// The command a text is refused for, which its message names: a Send (the
// window's, korvane-send's, and the preview's account of why the text cannot
// go) or a Save.
enum class Refusing { kSend, kSave };
// The text boundary (GB2312 bytes on the board and in the file, Unicode in
// the window): a character GB2312 lacks, at its 1-based position; `character`
// is its UTF-8 form.
std::string UnmappableCharacter(std::string_view character, char32_t code, std::size_t position,
                                Refusing refusing);
std::string InvalidUtf8(std::size_t position, Refusing refusing);
// A character whose glyph lies past the end of the font, which has only
// `font_bytes` bytes, at its 1-based position. `character` is its UTF-8 form
// and `code` its Unicode value; for bytes that are no GB2312 character,
// `character` is empty and `code` is the two bytes' own code (0xFE41).
std::string NotInFont(std::string_view character, char32_t code, std::size_t position,
                      std::size_t font_bytes);
// Loaded bytes that no text can hold, shown as U+FFFD: `count` of them, the
// first at 1-based byte `first`.
std::string InvalidGb2312(std::size_t count, std::size_t first);

// A zero byte in a loaded message ends its text: the first one stands at
// 1-based byte `position`, on line `line`; what follows is neither shown nor
// sent, and a save drops it.
std::string ZeroByteEndsText(std::size_t position, std::size_t line);

// "The message is too long: at most `limit` bytes, this one has `length`."
std::string TooLongForBoard(std::size_t length, int limit);

// The system's words for a code it has none for.
std::string ErrorCode(long code);

// A fixed text with the system's reason on a line of its own.
std::string WithCause(const char* text, const std::string& cause);

// The causes of a failure (platform/system_error.h), as the operator reads
// them after the file or device and before the system's own words: the
// project's own refusals first, then the systems' common causes.
inline constexpr const char* kCauseDeviceMissing = "串口的设备不存在";
inline constexpr const char* kCauseNotSerialPort = "不是串口";
inline constexpr const char* kCausePtyMaster = "是伪终端的主设备端，不通向显示屏";
inline constexpr const char* kCauseOwnTerminal = "是本程序自己的终端，不通向显示屏";
inline constexpr const char* kCauseNotRegularFile = "不是普通文件";
inline constexpr const char* kCauseReadOnlyFile = "文件是只读的";
inline constexpr const char* kCauseSaveUnfinished = "这个文件的另一次保存没有结束";
inline constexpr const char* kCauseUnreadable = "无法读取";
inline constexpr const char* kCauseNoSuchFile = "找不到文件或设备";
inline constexpr const char* kCauseNoSuchPath = "找不到路径";
inline constexpr const char* kCauseNoSuchDevice = "没有这个设备";
inline constexpr const char* kCausePermission = "没有权限";
inline constexpr const char* kCauseBusy = "正被另一个程序使用";
inline constexpr const char* kCauseNoSpace = "磁盘空间不足";
inline constexpr const char* kCauseIoError = "输入输出错误";
inline constexpr const char* kCauseNotTty = "不是终端设备";
inline constexpr const char* kCauseTimedOut = "超时";
inline constexpr const char* kCauseRefused = "连接被拒绝";
inline constexpr const char* kCauseConnectionReset = "连接被对方断开";
inline constexpr const char* kCauseUnreachable = "网络或主机不可达";
inline constexpr const char* kCauseNoSuchHost = "找不到这个主机";
inline constexpr const char* kCauseNameServerSilent = "域名服务器没有及时应答，查不到主机的地址";
inline constexpr const char* kCauseServerClosed = "串口服务器关闭了连接";
// ser2net's greeting to a second client: the board's line is another's.
inline constexpr const char* kCauseServerPortBusy =
    "显示屏的串口正被串口服务器的另一个客户端使用，串口服务器关闭了连接";
inline constexpr const char* kCauseServerRefused =
    "串口服务器不支持远程设置串口（RFC 2217）或二进制传输";
inline constexpr const char* kCauseServerSilent = "串口服务器没有及时应答";
inline constexpr const char* kCauseServerOtherwise = "串口服务器确认的串口参数与设置的不同";
inline constexpr const char* kCauseAddressInUse = "地址已被占用";
inline constexpr const char* kCauseIsFolder = "是文件夹";
inline constexpr const char* kCauseNotFolder = "路径中有一项不是文件夹";
inline constexpr const char* kCauseReadOnlyDisk = "磁盘或文件系统是只读的";
inline constexpr const char* kCauseExists = "已经存在";
inline constexpr const char* kCauseNotOpen = "没有打开";
inline constexpr const char* kCauseInvalid = "参数无效";
inline constexpr const char* kCauseTooManyOpen = "打开的文件太多";
inline constexpr const char* kCauseNameTooLong = "文件名太长";
inline constexpr const char* kCauseBadName = "名称不正确";
inline constexpr const char* kCauseLinkLoop = "是符号链接，或链接层数太多";
inline constexpr const char* kCauseNoMemory = "内存不足";
inline constexpr const char* kCauseLineBroken = "线路已断开";
inline constexpr const char* kCauseTryAgain = "暂时不可用";
inline constexpr const char* kCauseNotSupported = "不支持这个操作";
inline constexpr const char* kCauseFileTooLarge = "文件太大";
inline constexpr const char* kCauseOtherDisk = "不在同一个磁盘上";
inline constexpr const char* kCauseNotReady = "设备没有准备好";
inline constexpr const char* kCauseAborted = "操作已中止";
// A system's code that no cause above names: its own words follow.
inline constexpr const char* kCauseUnknown = "系统错误";

// The programs' command lines (core/command_line.h): the lines of --help, and
// the usage errors, which follow the program's name and "：".
inline constexpr const char* kUsageHeading = "用法：";
// The line after a usage error's usage: where the options are explained.
std::string MoreHelp(std::string_view program);
inline constexpr const char* kHelpOption = "显示本帮助后退出";
inline constexpr const char* kVersionOption = "显示版本后退出";
// --com1 and --com2: `start` is what the program opens without the option
// (korvane.ini's name, else the system's), `system` the system's name.
std::string PortOptionHelp(int number, std::string_view start, std::string_view system);
inline constexpr const char* kWindowAbout =
    "LED显示屏控制台。打开COM2，打不开时打开COM1；\n"
    "从当前文件夹载入字库hg16d.dat和保存的显示信息leddata.txt。";
inline constexpr const char* kSendAbout =
    "把FILE（默认leddata.txt，原样发送其GB2312字节）或TEXT（UTF-8，\n"
    "两个字符\\n表示换行）作为显示信息发送到COM2上的LED显示屏，\n"
    "COM2打不开时用COM1；字库为当前文件夹中的hg16d.dat。\n"
    "整帧离开串口后输出“ok!”，退出状态为0（rfc2217:表示串口服务器已按顺序读入，\n"
    "tcp:只能确认串口服务器的网络端已收到）；途中停顿可能使显示屏把信息分成两段，\n"
    "这时提示重新发送，退出状态为1；其他消息为1，用法错误为2；Ctrl+C、SIGTERM或\n"
    "SIGHUP中止发送时为130或143（再按一次Ctrl+C立即结束）。";
// korvane --menu (Linux): the desktop menu's entry passes it.
inline constexpr const char* kWindowMenuOption =
    "在每个用户自己的工作文件夹 $XDG_DATA_HOME/korvane\n"
    "（默认 ~/.local/share/korvane，第一次用时建立）中工作，而不是当前文件夹";
// The work folder --menu names could not be made or entered: `folder` and the
// system's reason follow on a line of their own.
inline constexpr const char* kWorkFolderNotMade = "不能进入工作文件夹，改在当前文件夹中工作";
inline constexpr const char* kSendTextOption = "发送TEXT，而不是文件";
inline constexpr const char* kSendQuietOption = "在终端上也不显示发送进度";
inline constexpr const char* kBoardAbout = "伪终端上的虚拟LED显示屏。用 --com2 PATH 启动控制台。";
inline constexpr const char* kBoardLinkOption = "指向显示屏线路的符号链接（默认./board-tty）";
inline constexpr const char* kBoardBaudOption =
    "接收字节不快于N波特的线路，每字节10位\n（默认9600；0表示来多快收多快）";
inline constexpr const char* kBoardFramesOption = "收到N帧后结束";
inline constexpr const char* kBoardGapOption = "线路安静MS毫秒即一帧结束（默认500，与显示屏相同）";
inline constexpr const char* kBoardPngOption = "把最后一个完好的帧画成PNG图片写入FILE";
inline constexpr const char* kBoardDumpOption =
    "把收到的每个字节写入普通文件FILE\n（链接、图片和转储必须是三个不同的文件）";
inline constexpr const char* kBoardQuietOption = "不画显示内容，每帧只输出一行状态";
// korvane-board's own messages, after "korvane-board：". `described` is a
// SystemError's Describe(): the file, our cause, the system's words.
inline constexpr const char* kBoardFileIsFifo = "是FIFO";
inline constexpr const char* kBoardFileIsDevice = "是设备";
inline constexpr const char* kBoardFileIsSocket = "是套接字";
inline constexpr const char* kBoardFileIsSpecial = "是特殊文件";
// A file of another kind (kCauseIsFolder, kBoardFileIsFifo ...) where a
// regular one should be.
std::string NotRegularFileKind(const char* kind);
inline constexpr const char* kBoardNotPtyLink = "已经存在，且不是指向伪终端的链接";
// The link leads to `target`, a pseudo-terminal that a running board serves.
std::string BoardLinkServed(const std::string& target);
// libpng refused the picture; its own words follow.
inline constexpr const char* kBoardPictureNotEncoded = "PNG图片编码失败";
std::string BoardCannotWrite(const std::string& described);
std::string BoardDumpStopped(const std::string& described);
std::string BoardCannotMakePty(const std::string& described);
std::string BoardCannotMakeLink(const std::string& described);
std::string BoardCannotReplaceLink(const std::string& described);
// Something other than the board's own link stands at --link.
std::string BoardLinkTaken(const std::string& described);
std::string BoardReplacedLink(const std::string& link, const std::string& old_target);
// The board's first line: where it is, at what rate (0: as fast as bytes
// come), and how to start the console against it.
std::string BoardIsOn(const std::string& link, const std::string& slave, long baud);
std::string BoardLineFailed(const std::string& described);
// The board's log, a line a frame (board/terminal_view.h), e.g.
// "第3帧：完好，516字节，2块，文字20字节，0.537秒，961字节/秒": the frame's
// number and verdict first, so that "第1帧：完好" finds a good first frame;
// `text_bytes` is left out when negative, and `detail` (what is wrong with
// the frame, or what its header left open) follows after "：" unless empty.
inline constexpr const char* kFrameGood = "完好";
inline constexpr const char* kFramePartial = "不完整";
inline constexpr const char* kFrameDamaged = "损坏";
inline constexpr const char* kFrameNoise = "噪声";
std::string FrameLogLine(long number, const char* verdict, std::size_t bytes, std::size_t blocks,
                         int text_bytes, double seconds, std::string_view detail);
// Why a frame is not good, and what a good one's header left open. `shortest`
// is the block count its header says, which 256 more at a time read alike.
inline constexpr const char* kFrameNoHeader = "不以帧头01 .. .. 0D开始";
std::string FrameHeaderCut(std::size_t received);
std::string FrameLongerThanAny(std::size_t data);
std::string FrameStoppedShort(std::size_t data, std::size_t needed, std::size_t shortest);
std::string FrameCountAmbiguous(std::size_t shortest, std::size_t blocks);
std::string FramesRanTogether(std::size_t blocks, std::size_t shortest);
std::string FrameStoppedBetween(std::size_t data, std::size_t more, std::size_t fewer,
                                std::size_t excess, std::size_t shortest);
std::string FrameLongerThanHeaderAllows(std::size_t data, std::size_t fewer, std::size_t excess,
                                        std::size_t shortest);
std::string UnknownOption(std::string_view option);
std::string OptionNeedsValue(std::string_view option);
std::string OptionTakesNoValue(std::string_view option);
std::string ExtraArgument(std::string_view argument);
// An option that stands for the operand, given beside it or twice.
std::string OptionOrOperandOnce(std::string_view option, std::string_view operand);
std::string EmptyOptionValue(std::string_view option);
std::string NumberOutOfRange(std::string_view option, std::string_view value, long min, long max);
// Two options that would write one file.
std::string SameFileTwice(std::string_view option, std::string_view path,
                          std::string_view other_option, std::string_view other_path);

// The port settings (korvane.ini) and their dialog, as the Qt and the
// Windows window both show them.
inline constexpr const char* kPortSettingsMenu = "串口设置…";
inline constexpr const char* kPortSettingsTitle = "串口设置";
// The device names the platform takes, and no other's, and the network's.
#ifdef _WIN32
inline constexpr const char* kPortSettingsHint =
    "从列表中选择串口，或输入串口名（如COM5；"
    "网络上的串口服务器：tcp:主机:端口或rfc2217:主机:端口）：";
#else
inline constexpr const char* kPortSettingsHint =
    "从列表中选择串口，或输入设备名（如/dev/ttyUSB0、/dev/serial/by-id/...；"
    "网络上的串口服务器：tcp:主机:端口或rfc2217:主机:端口）：";
#endif
// A port of the system's own serial driver, where Windows knows no better name.
inline constexpr const char* kSerialPortWord = "串口";
inline constexpr const char* kPortSettingsCom1 = "Com1";
inline constexpr const char* kPortSettingsCom2 = "Com2";
// The buttons that add a line to a port name's group and remove one.
inline constexpr const char* kPortSettingsAddLine = "添加线路";
inline constexpr const char* kPortSettingsRemoveLine = "删除";
inline constexpr const char* kOkButton = "确定";
inline constexpr const char* kCancelButton = "取消";
// The Windows window's own message boxes' answers: Y and N press them.
inline constexpr const char* kYesButton = "是(&Y)";
inline constexpr const char* kNoButton = "否(&N)";
inline constexpr const char* kPortSettingsWriteFailed = "写入文件korvane.ini失败！";
// After kPortSettingsWriteFailed and its cause: the names are used all the same.
inline constexpr const char* kPortSettingsThisRunOnly = "新的串口设置只在本次运行中使用。";
// What the settings refuse of a device name, for port `number` (1 or 2).
std::string PortNameEmpty(int number);
std::string PortNameControlCharacter(int number);
// A name that starts as a network port's (tcp: or rfc2217:) but is no host
// and port, for port `number`: the name, then the form on a line of its own.
std::string PortNameMalformed(int number, std::string_view name);
// The forms of a network port's name, as a usage error or a refusal shows them.
inline constexpr const char* kNetworkNameForm =
    "网络串口的写法为tcp:主机:端口或rfc2217:主机:端口（主机为名称、IPv4地址或方括号中的"
    "IPv6地址，如[::1]；端口为1到65535）";
// --com1 or --com2 given such a name.
std::string MalformedNetworkOption(std::string_view option, std::string_view name);
// --com1 or --com2 given a group with an empty line name ("a,,b", "a,").
std::string EmptyGroupLineOption(std::string_view option, std::string_view name);
// Why korvane.ini was not rewritten: a name no line of it can hold.
inline constexpr const char* kPortNameUnusable = "设备名为空或含有控制字符";
// Why korvane.ini was not rewritten: larger than any settings file of ours,
// so what it holds would be lost.
std::string PortSettingsTooLarge(std::size_t limit);

// The console window's menu, as the Chinese desktop's window menu names them.
inline constexpr const char* kMenuMinimize = "最小化(&N)";
inline constexpr const char* kMenuClose = "关闭(&C)";
inline constexpr const char* kAboutBoxMenu = "关于Korvane";
// The console window's tooltips: what each control and link does, under the
// board's English captions, which stay as they are. A key that reaches one
// follows its tip in brackets (WithKey).
inline constexpr const char* kTipExit =
    "Exit：退出系统，先问是否确定（在编辑框中按Enter也是Exit，换行请按Ctrl+Enter）";
inline constexpr const char* kTipText =
    "显示信息：要发送到显示屏的文字（换行按Ctrl+Enter，Ctrl+Z撤销修改）";
inline constexpr const char* kTipSend = "Send：把编辑框中的信息发送到显示屏";
inline constexpr const char* kTipStop = "Stop：停止正在进行的发送";
inline constexpr const char* kTipClear = "Clear：清空编辑框（按Ctrl+Z可恢复）";
inline constexpr const char* kTipSave = "Save：把编辑框中的信息保存到leddata.txt";
inline constexpr const char* kTipDisplay = "Display：重新读入已保存的信息（放弃当前修改）";
inline constexpr const char* kTipCom1 = "Com1：关闭当前串口，打开串口1";
inline constexpr const char* kTipCom2 = "Com2：关闭当前串口，打开串口2";
inline constexpr const char* kTipPortSettings =
    "设定Com1和Com2各用哪个串口（USB转串口适配器、串口服务器），保存在korvane.ini中";
inline constexpr const char* kTipAbout = "显示Korvane的版本";
// `tip`, and the key that does what a click does, e.g. "Com1：…（Alt+1）".
std::string WithKey(const char* tip, std::string_view key);

// F1 when the help page beside the program is missing or no viewer shows it.
inline constexpr const char* kHelpNotShown = "打不开帮助文件";
// Why, after the page's path.
inline constexpr const char* kHelpPageMissing = "没有这个文件";
inline constexpr const char* kHelpNoViewer = "没有能打开网页文件的程序";
// kHelpNotShown, then the page's path as the system writes it and why.
std::string HelpNotShown(const std::string& path, const char* why);
// The line under the help page's path when no program opened it; `how` is
// what the opener said.
std::string NoPageOpener(const std::string& how);

}  // namespace korvane::msg
