// The operator's texts as written. Every text the console, korvane-send and
// korvane-board can show is spelled out here once more, letter for letter, so
// that a constant or a composed message that drifts from its wording fails
// here, and not only in an operator's eyes: the other tests compare with the
// same constants they would check.
#include "text/messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane {
namespace {

// One wording check. The row pairs what messages.h produces with the text it must produce, and
// carries a label, so that one vector can hold constants and composed messages alike.
struct Row {
  // Shown by SCOPED_TRACE when the row fails. Every row fails on the same EXPECT_EQ line, so this
  // label is the only way to tell which text drifted. By convention it is the constant's or
  // function's name, with a short note on the case when one function has several rows.
  const char* name;
  // Holding both sides as std::string makes EXPECT_EQ compare contents. Two const char* values
  // would be compared as pointers, and a msg:: constant would then never equal a literal with the
  // same letters.
  std::string actual;
  // The expected text, letter for letter. Full-width punctuation such as "：" and "（" is distinct
  // from its ASCII look-alike, and so is "…" from "...". The triple "!!!" is ASCII and must stay
  // so.
  std::string expected;
};

// Checks every row, in order. An empty vector passes without checking anything.
void ExpectRows(const std::vector<Row>& rows) {
  // The loop uses EXPECT and not ASSERT, so a drifted text does not hide the ones after it. One
  // run reports every row that differs.
  for (const Row& row : rows) {
    // The trace lasts only for this iteration, so a failure names exactly the row that produced
    // it.
    SCOPED_TRACE(row.name);
    // A byte-for-byte comparison. A changed space, newline or character width fails the test as
    // surely as a changed word. Any tolerance here would let wording drift through unnoticed.
    EXPECT_EQ(row.actual, row.expected);
  }
}

// How a network port is written, which two composed messages end with.
constexpr const char* kNameForm =
    "网络串口的写法为tcp:主机:端口或rfc2217:主机:端口（主机为名称、IPv4地址或方括号中的"
    "IPv6地址，如[::1]；端口为1到65535）";

// The board's established wording, which its operators know by sight: the
// start-up's and the port switch's faults, the Send's "ok!", the two
// questions, the message file's faults, and the About item of the window menu.
TEST(MessagesTest, TheEstablishedTextsAreWordForWord) {
  // The board's established wording. These rows carry no platform branch, so every build must show
  // exactly these texts. A change to any of them belongs in messages.h and here together, or the
  // test fails.
  ExpectRows({
      {"kNeitherPortOpens", msg::kNeitherPortOpens, "串行口1,2均打不开!!!"},
      {"kReadSettingsFault", msg::kReadSettingsFault, "获取串口数据有故障!!!"},
      {"kWriteSettingsFault", msg::kWriteSettingsFault, "写串口数据有故障!!!"},
      {"kFontNotFound", msg::kFontNotFound, "找不到字库文件hg16d.dat"},
      {"kCom1DoesNotOpen", msg::kCom1DoesNotOpen, "串行口1打不开!!!"},
      {"kCom2DoesNotOpen", msg::kCom2DoesNotOpen, "串行口2打不开!!!"},
      {"kOk", msg::kOk, "ok!"},
      {"kConfirmExit", msg::kConfirmExit, "是否确定退出系统？"},
      {"kMessageNotFound", msg::kMessageNotFound, "找不到文件leddata.txt"},
      {"kConfirmOverwrite", msg::kConfirmOverwrite, "真的想用当前的显示信息覆盖旧的显示信息吗？"},
      {"kMessageWriteFailed", msg::kMessageWriteFailed, "写入文件leddata.txt失败！"},
      {"kAboutBoxMenu", msg::kAboutBoxMenu, "关于Korvane"},
  });
}

// The console's own fixed texts, in the order messages.h keeps them; those
// that name the platform's ports and menus, for the platform built.
TEST(MessagesTest, TheConsolesOwnFixedTexts) {
  // The console's fixed texts. Some of these rows sit inside #ifdef _WIN32 branches within the
  // initializer list, so a Windows build checks only the Windows wording of the port hints, the
  // choose-port texts and the port settings hint. Every other build checks the /dev/ttyUSB0 and
  // dialout wording instead; neither build ever compares the other's variant. kNetworkNameForm is
  // compared with the file's kNameForm rather than a second literal, because two composed messages
  // below end with that same text.
  ExpectRows({
      {"kFontReadFault", msg::kFontReadFault, "读取字库文件hg16d.dat失败!!!"},
#ifdef _WIN32
      {"kPortDeniedHint", msg::kPortDeniedHint,
       "没有权限打开这个串口，或串口正在使用中：请在“串口设置…”中选择其他串口"},
      {"kPortBusyHint", msg::kPortBusyHint,
       "串口被另一个程序（如终端程序、厂商的工具）占用：请关闭那个程序，"
       "或在“串口设置…”中选择其他串口"},
#else
      {"kPortDeniedHint", msg::kPortDeniedHint,
       "使用串口的用户必须属于dialout组：执行 sudo adduser $USER dialout，然后重新登录"},
      {"kPortBusyHint", msg::kPortBusyHint,
       "串口正被另一个程序使用：请关闭那个程序，或在“串口设置…”中选择其他串口"},
#endif
#ifdef _WIN32
      {"kChoosePortInWindow", msg::kChoosePortInWindow,
       "请单击窗口中的“串口设置…”（或按Alt+P）选择串口，如USB转串口适配器的COM5；"
       "也可以用 --com1、--com2 选项或korvane.ini指定"},
      {"kChoosePortOnCommandLine", msg::kChoosePortOnCommandLine,
       "请用 --com1 或 --com2 选项指定串口（如 --com2 COM5），"
       "或写在当前文件夹的korvane.ini中（窗口中的“串口设置…”就写这个文件）"},
#else
      {"kChoosePortInWindow", msg::kChoosePortInWindow,
       "请单击窗口中的“串口设置…”（或按Alt+P）选择串口，"
       "如USB转串口适配器的/dev/ttyUSB0；也可以用 --com1、--com2 选项或korvane.ini指定"},
      {"kChoosePortOnCommandLine", msg::kChoosePortOnCommandLine,
       "请用 --com1 或 --com2 选项指定串口（如 --com2 /dev/ttyUSB0），"
       "或写在当前文件夹的korvane.ini中（窗口中的“串口设置…”就写这个文件）"},
#endif
      {"kNoPortNotSent", msg::kNoPortNotSent, "串行口没有打开，信息没有发送!!!"},
      {"kWriteFailedNothingSent", msg::kWriteFailedNothingSent,
       "串行口写数据失败，信息没有发送!!!"},
      {"kWriteFailedPartSent", msg::kWriteFailedPartSent,
       "串行口写数据失败，显示屏只收到部分信息!!!"},
      {"kOkNotWritten", msg::kOkNotWritten, "信息已全部发送，但“ok!”写不到标准输出!!!"},
      {"kSendStopped", msg::kSendStopped, "发送已停止，显示屏只收到部分信息!!!"},
      {"kLineHeldUp", msg::kLineHeldUp, "串行口发送超时，显示屏可能没有收到全部信息!!!"},
      {"kLinePaused", msg::kLinePaused,
       "串行口发送中途停顿，显示屏可能把信息分成了两段，请重新发送!!!"},
      {"kLineStalled", msg::kLineStalled, "串行口发送受阻，2秒没有进展，发送已中止!!!"},
      {"kStopLeavesServerData", msg::kStopLeavesServerData,
       "串口服务器（原始TCP方式）已收到的数据仍会发送到显示屏"},
      {"kHeldUpStatus", msg::kHeldUpStatus, "发送超时：显示屏可能没有收到全部信息"},
      {"kPausedStatus", msg::kPausedStatus, "发送中途停顿：显示屏可能把信息分成了两段，请重新发送"},
      {"kRawTcpSentNote", msg::kRawTcpSentNote,
       "（原始TCP方式：只能确认串口服务器的网络端已收到）"},
      {"kBoardSent", msg::kBoardSent, "已收到全部信息"},
      {"kNotEveryBoardSent", msg::kNotEveryBoardSent, "不是每块显示屏都收到了全部信息!!!"},
      {"kSendEnded", msg::kSendEnded, "发送结束："},
      {"kPortOpen", msg::kPortOpen, "已打开"},
      {"kPortNotOpen", msg::kPortNotOpen, "未打开"},
      {"kPortNotChosen", msg::kPortNotChosen, "没有选择串口"},
      {"kPortNotConfigured", msg::kPortNotConfigured, "串口参数没有设置好"},
      {"kMessageReadFault", msg::kMessageReadFault, "读取文件leddata.txt失败!!!"},
      {"kCauseDeviceMissing", msg::kCauseDeviceMissing, "串口的设备不存在"},
      {"kCauseNotSerialPort", msg::kCauseNotSerialPort, "不是串口"},
      {"kCausePtyMaster", msg::kCausePtyMaster, "是伪终端的主设备端，不通向显示屏"},
      {"kCauseOwnTerminal", msg::kCauseOwnTerminal, "是本程序自己的终端，不通向显示屏"},
      {"kCauseNotRegularFile", msg::kCauseNotRegularFile, "不是普通文件"},
      {"kCauseReadOnlyFile", msg::kCauseReadOnlyFile, "文件是只读的"},
      {"kCauseSaveUnfinished", msg::kCauseSaveUnfinished, "这个文件的另一次保存没有结束"},
      {"kCauseUnreadable", msg::kCauseUnreadable, "无法读取"},
      {"kCauseNoSuchFile", msg::kCauseNoSuchFile, "找不到文件或设备"},
      {"kCauseNoSuchPath", msg::kCauseNoSuchPath, "找不到路径"},
      {"kCauseNoSuchDevice", msg::kCauseNoSuchDevice, "没有这个设备"},
      {"kCausePermission", msg::kCausePermission, "没有权限"},
      {"kCauseBusy", msg::kCauseBusy, "正被另一个程序使用"},
      {"kCauseNoSpace", msg::kCauseNoSpace, "磁盘空间不足"},
      {"kCauseIoError", msg::kCauseIoError, "输入输出错误"},
      {"kCauseNotTty", msg::kCauseNotTty, "不是终端设备"},
      {"kCauseTimedOut", msg::kCauseTimedOut, "超时"},
      {"kCauseRefused", msg::kCauseRefused, "连接被拒绝"},
      {"kCauseConnectionReset", msg::kCauseConnectionReset, "连接被对方断开"},
      {"kCauseUnreachable", msg::kCauseUnreachable, "网络或主机不可达"},
      {"kCauseNoSuchHost", msg::kCauseNoSuchHost, "找不到这个主机"},
      {"kCauseNameServerSilent", msg::kCauseNameServerSilent,
       "域名服务器没有及时应答，查不到主机的地址"},
      {"kCauseServerClosed", msg::kCauseServerClosed, "串口服务器关闭了连接"},
      {"kCauseServerPortBusy", msg::kCauseServerPortBusy,
       "显示屏的串口正被串口服务器的另一个客户端使用，串口服务器关闭了连接"},
      {"kCauseServerRefused", msg::kCauseServerRefused,
       "串口服务器不支持远程设置串口（RFC 2217）或二进制传输"},
      {"kCauseServerSilent", msg::kCauseServerSilent, "串口服务器没有及时应答"},
      {"kCauseServerOtherwise", msg::kCauseServerOtherwise, "串口服务器确认的串口参数与设置的不同"},
      {"kCauseAddressInUse", msg::kCauseAddressInUse, "地址已被占用"},
      {"kCauseIsFolder", msg::kCauseIsFolder, "是文件夹"},
      {"kCauseNotFolder", msg::kCauseNotFolder, "路径中有一项不是文件夹"},
      {"kCauseReadOnlyDisk", msg::kCauseReadOnlyDisk, "磁盘或文件系统是只读的"},
      {"kCauseExists", msg::kCauseExists, "已经存在"},
      {"kCauseNotOpen", msg::kCauseNotOpen, "没有打开"},
      {"kCauseInvalid", msg::kCauseInvalid, "参数无效"},
      {"kCauseTooManyOpen", msg::kCauseTooManyOpen, "打开的文件太多"},
      {"kCauseNameTooLong", msg::kCauseNameTooLong, "文件名太长"},
      {"kCauseBadName", msg::kCauseBadName, "名称不正确"},
      {"kCauseLinkLoop", msg::kCauseLinkLoop, "是符号链接，或链接层数太多"},
      {"kCauseNoMemory", msg::kCauseNoMemory, "内存不足"},
      {"kCauseLineBroken", msg::kCauseLineBroken, "线路已断开"},
      {"kCauseTryAgain", msg::kCauseTryAgain, "暂时不可用"},
      {"kCauseNotSupported", msg::kCauseNotSupported, "不支持这个操作"},
      {"kCauseFileTooLarge", msg::kCauseFileTooLarge, "文件太大"},
      {"kCauseOtherDisk", msg::kCauseOtherDisk, "不在同一个磁盘上"},
      {"kCauseNotReady", msg::kCauseNotReady, "设备没有准备好"},
      {"kCauseAborted", msg::kCauseAborted, "操作已中止"},
      {"kCauseUnknown", msg::kCauseUnknown, "系统错误"},
      {"kUsageHeading", msg::kUsageHeading, "用法："},
      {"kHelpOption", msg::kHelpOption, "显示本帮助后退出"},
      {"kVersionOption", msg::kVersionOption, "显示版本后退出"},
      {"kWindowAbout", msg::kWindowAbout,
       "LED显示屏控制台。打开COM2，打不开时打开COM1；\n"
       "从当前文件夹载入字库hg16d.dat和保存的显示信息leddata.txt。"},
      {"kSendAbout", msg::kSendAbout,
       "把FILE（默认leddata.txt，原样发送其GB2312字节）或TEXT（UTF-8，\n"
       "两个字符\\n表示换行）作为显示信息发送到COM2上的LED显示屏，\n"
       "COM2打不开时用COM1；字库为当前文件夹中的hg16d.dat。\n"
       "整帧离开串口后输出“ok!”，退出状态为0（rfc2217:表示串口服务器已按顺序读入，\n"
       "tcp:只能确认串口服务器的网络端已收到）；途中停顿可能使显示屏把信息分成两段，\n"
       "这时提示重新发送，退出状态为1；其他消息为1，用法错误为2；Ctrl+C、SIGTERM或\n"
       "SIGHUP中止发送时为130或143（再按一次Ctrl+C立即结束）。"},
      {"kWindowMenuOption", msg::kWindowMenuOption,
       "在每个用户自己的工作文件夹 $XDG_DATA_HOME/korvane\n"
       "（默认 ~/.local/share/korvane，第一次用时建立）中工作，而不是当前文件夹"},
      {"kWorkFolderNotMade", msg::kWorkFolderNotMade, "不能进入工作文件夹，改在当前文件夹中工作"},
      {"kSendTextOption", msg::kSendTextOption, "发送TEXT，而不是文件"},
      {"kSendQuietOption", msg::kSendQuietOption, "在终端上也不显示发送进度"},
      {"kBoardAbout", msg::kBoardAbout, "伪终端上的虚拟LED显示屏。用 --com2 PATH 启动控制台。"},
      {"kBoardLinkOption", msg::kBoardLinkOption, "指向显示屏线路的符号链接（默认./board-tty）"},
      {"kBoardBaudOption", msg::kBoardBaudOption,
       "接收字节不快于N波特的线路，每字节10位\n（默认9600；0表示来多快收多快）"},
      {"kBoardFramesOption", msg::kBoardFramesOption, "收到N帧后结束"},
      {"kBoardGapOption", msg::kBoardGapOption,
       "线路安静MS毫秒即一帧结束（默认500，与显示屏相同）"},
      {"kBoardPngOption", msg::kBoardPngOption, "把最后一个完好的帧画成PNG图片写入FILE"},
      {"kBoardDumpOption", msg::kBoardDumpOption,
       "把收到的每个字节写入普通文件FILE\n（链接、图片和转储必须是三个不同的文件）"},
      {"kBoardQuietOption", msg::kBoardQuietOption, "不画显示内容，每帧只输出一行状态"},
      {"kBoardFileIsFifo", msg::kBoardFileIsFifo, "是FIFO"},
      {"kBoardFileIsDevice", msg::kBoardFileIsDevice, "是设备"},
      {"kBoardFileIsSocket", msg::kBoardFileIsSocket, "是套接字"},
      {"kBoardFileIsSpecial", msg::kBoardFileIsSpecial, "是特殊文件"},
      {"kBoardNotPtyLink", msg::kBoardNotPtyLink, "已经存在，且不是指向伪终端的链接"},
      {"kBoardPictureNotEncoded", msg::kBoardPictureNotEncoded, "PNG图片编码失败"},
      {"kFrameGood", msg::kFrameGood, "完好"},
      {"kFramePartial", msg::kFramePartial, "不完整"},
      {"kFrameDamaged", msg::kFrameDamaged, "损坏"},
      {"kFrameNoise", msg::kFrameNoise, "噪声"},
      {"kFrameNoHeader", msg::kFrameNoHeader, "不以帧头01 .. .. 0D开始"},
      {"kPortSettingsMenu", msg::kPortSettingsMenu, "串口设置…"},
      {"kPortSettingsTitle", msg::kPortSettingsTitle, "串口设置"},
#ifdef _WIN32
      {"kPortSettingsHint", msg::kPortSettingsHint,
       "从列表中选择串口，或输入串口名（如COM5；"
       "网络上的串口服务器：tcp:主机:端口或rfc2217:主机:端口）："},
#else
      {"kPortSettingsHint", msg::kPortSettingsHint,
       "从列表中选择串口，或输入设备名（如/dev/ttyUSB0、/dev/serial/by-id/...；"
       "网络上的串口服务器：tcp:主机:端口或rfc2217:主机:端口）："},
#endif
      {"kSerialPortWord", msg::kSerialPortWord, "串口"},
      {"kPortSettingsCom1", msg::kPortSettingsCom1, "Com1"},
      {"kPortSettingsCom2", msg::kPortSettingsCom2, "Com2"},
      {"kPortSettingsAddLine", msg::kPortSettingsAddLine, "添加线路"},
      {"kPortSettingsRemoveLine", msg::kPortSettingsRemoveLine, "删除"},
      {"kOkButton", msg::kOkButton, "确定"},
      {"kCancelButton", msg::kCancelButton, "取消"},
      {"kYesButton", msg::kYesButton, "是(&Y)"},
      {"kNoButton", msg::kNoButton, "否(&N)"},
      {"kPortSettingsWriteFailed", msg::kPortSettingsWriteFailed, "写入文件korvane.ini失败！"},
      {"kPortSettingsThisRunOnly", msg::kPortSettingsThisRunOnly,
       "新的串口设置只在本次运行中使用。"},
      {"kNetworkNameForm", msg::kNetworkNameForm, kNameForm},
      {"kPortNameUnusable", msg::kPortNameUnusable, "设备名为空或含有控制字符"},
      {"kMenuMinimize", msg::kMenuMinimize, "最小化(&N)"},
      {"kMenuClose", msg::kMenuClose, "关闭(&C)"},
      {"kTipExit", msg::kTipExit,
       "Exit：退出系统，先问是否确定（在编辑框中按Enter也是Exit，换行请按Ctrl+Enter）"},
      {"kTipText", msg::kTipText,
       "显示信息：要发送到显示屏的文字（换行按Ctrl+Enter，Ctrl+Z撤销修改）"},
      {"kTipSend", msg::kTipSend, "Send：把编辑框中的信息发送到显示屏"},
      {"kTipStop", msg::kTipStop, "Stop：停止正在进行的发送"},
      {"kTipClear", msg::kTipClear, "Clear：清空编辑框（按Ctrl+Z可恢复）"},
      {"kTipSave", msg::kTipSave, "Save：把编辑框中的信息保存到leddata.txt"},
      {"kTipDisplay", msg::kTipDisplay, "Display：重新读入已保存的信息（放弃当前修改）"},
      {"kTipCom1", msg::kTipCom1, "Com1：关闭当前串口，打开串口1"},
      {"kTipCom2", msg::kTipCom2, "Com2：关闭当前串口，打开串口2"},
      {"kTipPortSettings", msg::kTipPortSettings,
       "设定Com1和Com2各用哪个串口（USB转串口适配器、串口服务器），保存在korvane.ini中"},
      {"kTipAbout", msg::kTipAbout, "显示Korvane的版本"},
      {"kHelpNotShown", msg::kHelpNotShown, "打不开帮助文件"},
      {"kHelpPageMissing", msg::kHelpPageMissing, "没有这个文件"},
      {"kHelpNoViewer", msg::kHelpNoViewer, "没有能打开网页文件的程序"},
      {"kFontNotFoundNotSent", msg::kFontNotFoundNotSent, "找不到字库文件hg16d.dat，不能发送!!!"},
      {"kMessageWasUtf8", msg::kMessageWasUtf8,
       "文件leddata.txt是UTF-8编码的，已转换为GB2312显示；保存后文件将是GB2312编码"},

  });
}

// Composed messages. Each row calls one msg:: function with fixed arguments, and its expected text
// shows how those arguments are formatted.
TEST(MessagesTest, TheComposedTextsForGivenArguments) {
  // The rows fix how times are written. Elapsed time keeps tenths and drops the rest: 2.45 s shows
  // as 0:02.4, 2.75 s as 0:02.7, and 75.06 s as 1:15.0. Time still needed is rounded up to whole
  // seconds: 0.2 s shows as 0:01 and 61.2 s as 1:02; the preview's 0.54 s shows as 0:01 and 333.4
  // s as 5:34. Negative times show as zero, as 0:00.0 and 0:00. UnmappableCharacter leaves out the
  // quoted character when it is a control character; only U+000D is shown for "\r". NotInFont with
  // an empty character shows the code instead, as (编码FE41). kNameForm follows a newline in
  // PortNameMalformed, but follows "：" in MalformedNetworkOption further down. WithCause with an
  // empty cause returns the message alone, with no trailing newline.
  ExpectRows({
      // The Send: its progress, how it ended, and the group's boards.
      {"SendProgress", msg::SendProgress(3, 10, 770, 2564, 2.45, 0.2),
       "正在发送：第3块/共10块，770/2564字节，已用0:02.4，还需0:01"},
      {"SendProgress past a minute", msg::SendProgress(1, 2, 0, 516, 75.06, 61.2),
       "正在发送：第1块/共2块，0/516字节，已用1:15.0，还需1:02"},
      {"SendProgress before the clock starts", msg::SendProgress(1, 1, 0, 260, -0.5, -1.0),
       "正在发送：第1块/共1块，0/260字节，已用0:00.0，还需0:00"},
      {"SentStatus", msg::SentStatus(2564, 2.75), "已发送：2564字节，用时0:02.7"},
      {"SendStopped", msg::SendStopped(770, 2564),
       "发送已停止，显示屏只收到部分信息!!!\n显示屏最多收到770/2564字节"},
      {"LineStalled", msg::LineStalled(1024, 2564),
       "串行口发送受阻，2秒没有进展，发送已中止!!!\n显示屏最多收到1024/2564字节"},
      {"StoppedStatus", msg::StoppedStatus(770, 2564), "发送已停止：显示屏最多收到770/2564字节"},
      {"StalledStatus", msg::StalledStatus(770, 2564),
       "发送受阻已中止：显示屏最多收到770/2564字节"},
      {"WriteFailedStatus", msg::WriteFailedStatus(0, 260), "发送失败：显示屏最多收到0/260字节"},
      {"OnBoardLine", msg::OnBoardLine("COM5", "已收到全部信息"), "COM5：已收到全部信息"},
      {"BoardsReceived", msg::BoardsReceived(3, 5), "5块显示屏中3块已收到"},
      {"PortState", msg::PortState(msg::kPortNotOpen, "连接被拒绝"), "未打开：连接被拒绝"},
      {"PortState, no cause", msg::PortState(msg::kPortOpen, ""), "已打开"},
      {"BoardsOpen", msg::BoardsOpen(2, 3), "3块显示屏中2块已打开"},
      // The preview, and a text the board or the file cannot take.
      {"PreviewFigures", msg::PreviewFigures(20, 2, 0.54), "共20个字节，2块，发送约需0:01"},
      {"PreviewFigures, empty", msg::PreviewFigures(0, 1, 0.0), "共0个字节，1块，发送约需0:00"},
      {"PreviewFigures, the longest", msg::PreviewFigures(19999, 1250, 333.4),
       "共19999个字节，1250块，发送约需5:34"},
      {"PreviewTooLong", msg::PreviewTooLong(20001, 19999),
       "显示信息太长：显示屏最多19999个字节，当前信息20001个字节，不能发送!!!"},
      {"TooLongForBoard", msg::TooLongForBoard(20001, 19999),
       "显示信息太长，显示屏最多19999个字节，当前信息20001个字节，没有发送!!!"},
      {"TooLongToSave", msg::TooLongToSave(20001, 19999),
       "显示信息太长，文件leddata.txt最多存19999个字节，当前信息20001个字节，没有保存!!!"},
      {"UnmappableCharacter, Send", msg::UnmappableCharacter("們", 0x5011, 3, msg::Refusing::kSend),
       "显示信息第3个字符“們”(U+5011)不是GB2312字符，不能发送!!!"},
      {"UnmappableCharacter, Save",
       msg::UnmappableCharacter("😀", 0x1F600, 12, msg::Refusing::kSave),
       "显示信息第12个字符“😀”(U+1F600)不是GB2312字符，不能保存!!!"},
      {"UnmappableCharacter, a control character",
       msg::UnmappableCharacter("\r", 0x0D, 2, msg::Refusing::kSend),
       "显示信息第2个字符U+000D不是GB2312字符，不能发送!!!"},
      {"InvalidUtf8", msg::InvalidUtf8(5, msg::Refusing::kSave),
       "显示信息第5个字符不是有效的UTF-8编码，不能保存!!!"},
      {"NotInFont", msg::NotInFont("啊", 0x554A, 1, 1000),
       "字库文件hg16d.dat只有1000个字节，没有显示信息第1个字符“啊”(U+554A)的字形，不能发送!!!"},
      {"NotInFont, no GB2312 character", msg::NotInFont("", 0xFE41, 7, 261696),
       "字库文件hg16d.dat只有261696个字节，没有显示信息第7个字符(编码FE41)的字形，不能发送!!!"},
      {"InvalidGb2312", msg::InvalidGb2312(2, 5),
       "显示信息中有2个字节不是GB2312字符（第一个是第5个字节，单独的回车或换行也算），"
       "已显示为“�”；改正以前不能发送或保存!!!"},
      {"ZeroByteEndsText", msg::ZeroByteEndsText(12, 2),
       "文件第2行（第12个字节）是零字节，显示信息到此为止：后面的内容不显示也不发送，"
       "保存时将被丢掉!!!"},
      // korvane-send's file.
      {"FileNotFound", msg::FileNotFound("notes.txt"), "找不到文件notes.txt"},
      {"FileReadFault", msg::FileReadFault("notes.txt"), "读取文件notes.txt失败!!!"},
      // A failure's cause.
      {"ErrorCode", msg::ErrorCode(1167), "错误代码1167"},
      {"ErrorCode, negative", msg::ErrorCode(-1), "错误代码-1"},
      {"WithCause",
       msg::WithCause(msg::kCom2DoesNotOpen, "/dev/ttyUSB0：没有权限（Permission denied）"),
       "串行口2打不开!!!\n/dev/ttyUSB0：没有权限（Permission denied）"},
      {"WithCause, none", msg::WithCause(msg::kCom2DoesNotOpen, ""), "串行口2打不开!!!"},
      // The port settings.
      {"PortNameEmpty", msg::PortNameEmpty(1), "串行口1的设备名不能为空!!!"},
      {"PortNameControlCharacter", msg::PortNameControlCharacter(2),
       "串行口2的设备名含有控制字符，不能使用!!!"},
      {"PortNameMalformed", msg::PortNameMalformed(2, "tcp:board"),
       std::string("串行口2的设备名“tcp:board”不是正确的网络串口名!!!\n") + kNameForm},
      {"PortSettingsTooLarge", msg::PortSettingsTooLarge(65536),
       "文件大于65536字节，不是串口设置文件，没有改写"},
      // The window's tooltips.
      {"WithKey", msg::WithKey(msg::kTipCom2, "Alt+2"), "Com2：关闭当前串口，打开串口2（Alt+2）"},
      // Where the font was looked for.
      {"FontNotFoundIn", msg::FontNotFoundIn({"/home/li/board", "/usr/share/korvane"}),
       "找不到字库文件hg16d.dat\n已在这些文件夹中查找：\n/home/li/board\n/usr/share/korvane"},
      // The window's help page.
      {"HelpNotShown", msg::HelpNotShown("C:\\Korvane\\korvane.html", msg::kHelpPageMissing),
       "打不开帮助文件\nC:\\Korvane\\korvane.html：没有这个文件"},
      {"NoPageOpener", msg::NoPageOpener("xdg-open：没有找到"),
       "没有能打开网页的程序：请安装一个网页浏览器（Debian：xdg-utils和firefox-esr等），"
       "或用浏览器直接打开这个文件（xdg-open：没有找到）"},
  });
}

// The programs' command lines: --help's lines and the usage errors.
TEST(MessagesTest, TheCommandLinesTexts) {
  // The command lines' texts. PortOptionHelp(2, ...) turns the number into COM2 and Com2, names
  // the settings file twice, and gives the default device after "否则为". Option names and values are
  // quoted exactly as passed. SameFileTwice prints "a.png" and "./a.png" unchanged, so it is up to
  // the caller to decide that they are the same file.
  ExpectRows({
      {"MoreHelp", msg::MoreHelp("korvane-send"), "详见 korvane-send --help"},
      {"PortOptionHelp", msg::PortOptionHelp(2, "korvane.ini", "/dev/ttyS1"),
       "本次运行作为COM2打开的设备（默认korvane.ini：\n"
       "当前文件夹中korvane.ini的Com2，否则为/dev/ttyS1）"},
      {"UnknownOption", msg::UnknownOption("--colour"), "未知选项 --colour"},
      {"OptionNeedsValue", msg::OptionNeedsValue("--com1"), "选项 --com1 需要一个值"},
      {"OptionTakesNoValue", msg::OptionTakesNoValue("--quiet"), "选项 --quiet 不带值"},
      {"ExtraArgument", msg::ExtraArgument("b.txt"), "多余的参数“b.txt”"},
      {"OptionOrOperandOnce", msg::OptionOrOperandOnce("--text", "FILE"),
       "--text 和 FILE 只能给出其一，且只能给一次"},
      {"EmptyOptionValue", msg::EmptyOptionValue("--com2"), "选项 --com2 的值不能为空"},
      {"NumberOutOfRange", msg::NumberOutOfRange("--baud", "9600x", 0, 4000000),
       "选项 --baud 的值“9600x”不是0到4000000之间的整数"},
      {"SameFileTwice", msg::SameFileTwice("--png", "a.png", "--dump", "./a.png"),
       "--png “a.png”和 --dump “./a.png”是同一个文件"},
      {"MalformedNetworkOption", msg::MalformedNetworkOption("--com2", "tcp:board"),
       std::string("选项 --com2 的值“tcp:board”不是正确的网络串口名：") + kNameForm},
      {"EmptyGroupLineOption", msg::EmptyGroupLineOption("--com2", "a,,b"),
       "选项 --com2 的值“a,,b”中有空的设备名：一组串口的各个设备名以逗号分开，每个都不能为空"},
  });
}

// korvane-board's own messages and its log, a line a frame.
TEST(MessagesTest, TheVirtualBoardsTexts) {
  // One sample cause shared by several rows. Each composed message must pass it through verbatim,
  // with its own words placed before it and sometimes after it.
  const std::string denied = "board.png：没有权限（Permission denied）";
  // The virtual board's rows. FrameLogLine computes bytes per second and rounds it: 516 bytes in
  // 0.537 s is about 960.9, which shows as 961, and 100 bytes in 0.1 s shows as 1000. A time of
  // 0.0 s shows as 0字节/秒, not as a division by zero. A text length of -1 leaves out the 文字 field.
  // A non-empty detail follows "：" at the end of the line. Seconds are always shown with three
  // decimals. The FrameStoppedShort, FramesRanTogether and related rows show that a header's block
  // count is read modulo 256, hence the note "或再多256块、512块……".
  ExpectRows({
      {"NotRegularFileKind", msg::NotRegularFileKind(msg::kBoardFileIsFifo),
       "是FIFO，不是普通文件"},
      {"BoardCannotWrite", msg::BoardCannotWrite(denied),
       "不能写入board.png：没有权限（Permission denied）"},
      {"BoardDumpStopped", msg::BoardDumpStopped(denied),
       "不能写入board.png：没有权限（Permission denied），之后收到的字节不再转储"},
      {"BoardCannotMakePty", msg::BoardCannotMakePty("/dev/ptmx：没有这个设备（No such device）"),
       "不能建立伪终端：/dev/ptmx：没有这个设备（No such device）"},
      {"BoardCannotMakeLink", msg::BoardCannotMakeLink(denied),
       "不能建立链接board.png：没有权限（Permission denied）"},
      {"BoardCannotReplaceLink", msg::BoardCannotReplaceLink(denied),
       "不能替换链接board.png：没有权限（Permission denied）"},
      {"BoardLinkTaken", msg::BoardLinkTaken("./board-tty：不是普通文件"),
       "./board-tty：不是普通文件，没有替换它（请用 --link 选项另给一个路径）"},
      {"BoardLinkServed", msg::BoardLinkServed("/dev/pts/3"),
       "指向/dev/pts/3，另一个虚拟显示屏正在使用这个伪终端"},
      {"BoardReplacedLink", msg::BoardReplacedLink("./board-tty", "/dev/pts/3"),
       "已替换旧链接./board-tty（原来指向/dev/pts/3）"},
      {"BoardIsOn", msg::BoardIsOn("./board-tty", "/dev/pts/4", 9600),
       "显示屏在./board-tty（/dev/pts/4）上，9600波特；请用 --com2 ./board-tty 启动控制台"},
      {"BoardIsOn, as fast as bytes come", msg::BoardIsOn("./board-tty", "/dev/pts/4", 0),
       "显示屏在./board-tty（/dev/pts/4）上，来多快收多快；请用 --com2 ./board-tty 启动控制台"},
      {"BoardLineFailed", msg::BoardLineFailed("/dev/pts/4：输入输出错误（Input/output error）"),
       "线路出错：/dev/pts/4：输入输出错误（Input/output error）"},
      {"FrameLogLine, good", msg::FrameLogLine(3, msg::kFrameGood, 516, 2, 20, 0.537, ""),
       "第3帧：完好，516字节，2块，文字20字节，0.537秒，961字节/秒"},
      {"FrameLogLine, with no text length and a detail",
       msg::FrameLogLine(4, msg::kFrameDamaged, 100, 0, -1, 0.1, msg::kFrameNoHeader),
       "第4帧：损坏，100字节，0块，0.100秒，1000字节/秒：不以帧头01 .. .. 0D开始"},
      {"FrameLogLine, in no time", msg::FrameLogLine(1, msg::kFrameNoise, 3, 0, -1, 0.0, ""),
       "第1帧：噪声，3字节，0块，0.000秒，0字节/秒"},
      {"FrameHeaderCut", msg::FrameHeaderCut(2), "帧头的4个字节只收到2个"},
      {"FrameLongerThanAny", msg::FrameLongerThanAny(320001),
       "320001个数据字节，比任何显示屏帧都长"},
      {"FrameStoppedShort", msg::FrameStoppedShort(300, 512, 2),
       "收到300个数据字节后中断，至少应有512个；帧头表示2块（或再多256块、512块……）"},
      {"FrameCountAmbiguous", msg::FrameCountAmbiguous(1, 257),
       "帧头的块数有歧义（1、257……）：线路在257块后安静下来"},
      {"FramesRanTogether", msg::FramesRanTogether(2, 2),
       "2块之后是另一帧的帧头：不停顿发送的几帧连在了一起；帧头表示2块（或再多256块、512块……）"},
      {"FrameStoppedBetween", msg::FrameStoppedBetween(336, 257, 1, 80, 1),
       "收到336个数据字节后中断，不足257块（或者1块后多了80个字节）；"
       "帧头表示1块（或再多256块、512块……）"},
      {"FrameLongerThanHeaderAllows", msg::FrameLongerThanHeaderAllows(600, 2, 88, 2),
       "600个数据字节，即2块又88个字节：比帧头允许的任何帧都长；"
       "帧头表示2块（或再多256块、512块……）"},
  });
}

}  // namespace
}  // namespace korvane
