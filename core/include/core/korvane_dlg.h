// The console: the one object that owns the serial line, the font, the message
// text and the board image, and carries out every operator command.
//
// Principles of operation. The console is made once, and its start-up (the
// port, then the font, with their messages) runs when its owner calls
// StartUp: before any window is shown, but once whatever shows the messages
// exists. A window (through its model, core/window_model.h), korvane-send or a
// test then calls one command per operator event. Every command runs to completion
// through the operator surface before the next one is taken, and says what
// came of it. The console alone converts between the surface's Unicode and the
// GB2312 bytes of the board, the font and leddata.txt, and words every
// message.
//
// A port name leads to one board or to a group of them (store/port_names.h),
// each reached by a link of its own (link/board_set.h): one path opens,
// configures and sends to them all. Each board is opened and configured as
// one port is, the name counts as configured while one of them is, and a
// Send puts the same frame on each at once. One board's problems are told as
// a single port's always were; a group's in one message that names every
// board that failed and how. It is large (its buffers alone take over half a
// megabyte): make it once, on the heap, and never copy it.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/composed_text.h"
#include "core/operator_surface.h"
#include "link/board_frame.h"
#include "link/board_set.h"
#include "link/line_board_link.h"
#include "render/board_image.h"
#include "store/port_settings.h"
#include "text/message_text.h"
#include "text/messages.h"

namespace korvane {

// m_nPort: the port opened at start-up.
inline constexpr int PORT_COM1 = 0;
inline constexpr int PORT_COM2 = 1;
inline constexpr int PORT_NONE = 2;

// How often a caller with nothing else to do polls a frame going out: the
// progress a window or korvane-send shows moves no faster.
inline constexpr std::chrono::milliseconds SEND_POLL{10};

// The path of `name` in the installed data folder (<prefix>/share/korvane),
// found relative to the running program and written as the system writes it
// (no ".."); empty when the program's folder is unknown.
std::string InstalledDataFile(std::string_view name);

// The files the console reads and writes: in the current folder, and the font
// from the installed data folder when the current folder has none.
struct ConsoleFiles {
  std::string font = "hg16d.dat";
  std::string installed_font = InstalledDataFile("hg16d.dat");  // empty: none
  std::string message = "leddata.txt";
  std::string settings = PORT_SETTINGS_FILE;  // written by ApplyPortSettings only
};

// What came of a command. Every outcome but the first of each has been shown
// to the operator.
enum class SendOutcome {
  kStarted,      // the frame is going out: PollSend tells how it ends
  kSent,         // the whole frame left the driver: "ok!"
  kStopped,      // Stop (or Exit, Cancel) ended it; the board has part of it
  kHeldUp,       // the port took it all but did not send it in time
  kStalled,      // the port took nothing for a while: the frame was cut there
  kPaused,       // the frame went out whole, but the line may have paused on the way
                 // long enough for the board to split it
  kBusy,         // a Send was already writing its frame
  kUnmappable,   // the text holds a character GB2312 lacks
  kNotInFont,    // the text holds a character whose glyph lies past the font's end
  kTooLong,      // more than the board's image holds
  kNoPort,       // no port is open
  kWriteFailed,  // the line failed at a byte
  kNotAllSent,   // a group: not every line had the whole frame (each is named)
};
enum class PortOutcome {
  kConfigured,
  kBusy,
  kOpenFailed,
  kReadSettingsFailed,
  kWriteSettingsFailed
};
enum class LoadOutcome { kLoaded, kBusy, kNotFound, kReadFailed };
enum class SaveOutcome { kSaved, kBusy, kDeclined, kUnmappable, kTooLong, kWriteFailed };
enum class PortSettingsOutcome {
  kSaved,     // korvane.ini holds the names, and they are in use
  kNotSaved,  // korvane.ini could not be written: the names are in use for this run only
  kBusy,      // a Send was writing its frame: nothing changed
  kRefused,   // a name was empty or held a control character: nothing changed
};
struct PortSettingsResult {
  PortSettingsOutcome outcome = PortSettingsOutcome::kSaved;
  // Set when the port in use was given another device and opened anew, as
  // its radio button's command opens it, or, with no port in use, the port
  // named was opened so: how that went.
  std::optional<PortOutcome> reopened;
};

class CKorvaneDlg {
 public:
  // Opens nothing yet: StartUp does. `surface` must outlive the console.
  // `links` makes the link of each board a port name leads to.
  CKorvaneDlg(OperatorSurface& surface, PortNames ports = {}, ConsoleFiles files = {},
              LinkMaker links = SystemLinks());
  CKorvaneDlg(const CKorvaneDlg&) = delete;
  CKorvaneDlg& operator=(const CKorvaneDlg&) = delete;
  ~CKorvaneDlg();  // a frame still going out is stopped

  // The start-up, once: opens COM2, else COM1, and configures it at 9600 8N1,
  // then loads the font whatever became of the port. Every problem is shown
  // on the surface, in that order; it always completes. The font is read on
  // a thread of its own from the start, so the port's open and its messages
  // never wait for it; StartUp returns once it has been read.
  void StartUp();
  // How this program's operator chooses a port, said when neither port opens
  // at start-up: msg::kChoosePortInWindow unless set before StartUp.
  void SetPortChoice(const char* how) { m_portChoice = how; }
  // The same start-up for a window, which is made meanwhile: it returns once
  // the port is done, and the font's read goes on until AwaitFont, which
  // OnInitDialog, OnSend and SendMessageBytes run first, so its message
  // still comes after the port's and before the saved message's.
  void StartUpReadingFont();
  // Waits for the font's read begun at start-up, if one is pending, and
  // shows its problem; nothing otherwise.
  void AwaitFont();

  // The commands, one per window event. A Send starts its frame on a writer
  // of its own and returns kStarted at once; the caller then polls PollSend
  // (a window on a timer) until it tells the outcome. While the frame goes
  // out no other command starts: Stop ends the frame after the byte being
  // written and cuts the line, Exit and Cancel stop it first and then do what
  // they do, and the others are refused (kBusy).
  // A Send on a port in use that is closed (its open or a reopen failed)
  // opens and configures it first, once, without a word; when it does not
  // open, msg::kNoPortNotSent with why (of a group, a line a board), and
  // kNoPort. With no port in use, msg::kNoPortNotSent alone.
  SendOutcome OnSend();
  void OnStop();
  void OnClear();
  PortOutcome OnCom1();
  PortOutcome OnCom2();
  LoadOutcome OnDisplay();  // reload the saved message, discarding the edits
  SaveOutcome OnSave();     // write the edit text over the saved message, after a question
  void OnOK();              // Exit: asks, closes the port, ends the run
  void OnCancel();          // ends the run at once
  // Loads the saved message into the edit box as the window opens.
  LoadOutcome OnInitDialog();
  // The port settings dialog's OK: takes `ports` (blanks around the names
  // dropped) as the devices of Com1 and Com2, writes them to korvane.ini, and
  // when the port in use (PortInUse) now names another device, opens that at
  // once as OnCom1 or OnCom2 would, with the same messages; when no port is
  // in use, the one whose name changed is opened so (COM2 when both did) and
  // becomes the port in use; otherwise nothing is reopened. An empty name, one with a control
  // character or a malformed network name (tcp: or rfc2217: without a host and port) is refused
  // with a message, and the dialog is to stay open; a korvane.ini that cannot
  // be written is shown with its cause, and the names serve this run.
  PortSettingsResult ApplyPortSettings(const PortNames& ports);

  // The times kept on the line from the next Send on: the writer's stall
  // limit and drain deadline, and the board's gap that the line stays quiet
  // for before a frame (counted from the open or the last frame, so a port
  // opened long before a Send costs it nothing; link/line_board_link.h). The
  // defaults are a board's; a test sets short ones.
  void SetLineTimes(const LineTimes& times) { m_lineTimes = times; }

  // Send with `bytes`, GB2312 as they are, in place of the edit text: what a
  // script sends from a file (at most TEXT_BUF_SIZE - 1 bytes are taken).
  SendOutcome SendMessageBytes(std::string_view bytes);

  // While a frame goes out: shows its progress and returns nothing. Once it
  // has ended: shows the outcome, runs an Exit or Cancel asked for meanwhile,
  // and returns the outcome. Nothing when no frame goes out.
  std::optional<SendOutcome> PollSend();
  // Polls until the frame has ended, every SEND_POLL, for callers with
  // nothing else to do.
  SendOutcome FinishSend();

  int Port() const { return m_nPort; }
  // The port the operator uses now: the start-up's, then the last one chosen
  // with Com1 or Com2 (whether it opened or not); PORT_NONE until then when
  // neither opened at start-up.
  int PortInUse() const { return m_nPortInUse; }
  // The devices Com1 and Com2 open now: what the port settings dialog shows.
  const PortNames& Ports() const { return m_ports; }
  // Some board of the port in use is open; of a group, one that is configured.
  bool PortOpen() const { return m_hComm.AnyOpen(); }
  bool PortConfigured() const { return m_hComm.AnyConfigured(); }
  // What the window shows of the port in use: msg::kPortOpen (with
  // msg::kPortNotConfigured when a lone board's settings failed), of a group
  // how many of its boards are open, else msg::kPortNotOpen with the short
  // cause of its last failure (msg::kPortNotChosen when no port is in use).
  std::string PortState() const;
  bool FontLoaded() const { return m_bFontLoaded; }  // once AwaitFont has run
  bool Sending() const { return m_hComm.Sending(); }
  // The boards of the name opened last, as named (one for a name of one board).
  std::vector<std::string> LineNames() const;
  // How the frame going out stands (of a group, its slowest board); zero when
  // none does.
  FrameProgress SendProgress() const;
  const ConsoleFiles& Files() const { return m_files; }
  const FontBuffer& Font() const;  // waits for a pending read
  const ImageBuffer& Image() const { return m_abImage; }
  const char* Text() const { return m_szText.data(); }
  int TextLength() const { return m_nTextLen; }

 private:
  // Closes the port in use and opens every board of the port name `name`:
  // true when one of them opened.
  bool OpenBoards(const std::string& name);
  PortOutcome SwitchPort(const std::string& name, const char* open_failed_message);
  // Configures every board that opened and tells in one message every board
  // that failed to open or to be configured, and how.
  PortOutcome Configure(const char* open_failed_message);
  // The message that tells of the boards `told` selects, with what each
  // says: one board's as a message of its own, a group's a line a board.
  struct BoardWords {
    std::string text;
    std::optional<SystemError> cause;
  };
  std::string BoardsMessage(
      const std::function<std::optional<BoardWords>(const Board& board)>& told) const;
  // The port name leads to one board: its messages are a single port's, with
  // no board named; otherwise they name each board of the group.
  bool OneBoard() const { return m_hComm.size() == 1; }
  // The device name of the port in use (not PORT_NONE).
  const std::string& NameInUse() const;
  // The open-failed message of the port in use.
  const char* OpenFailedMessage() const;
  void RunAfterSend();
  // Reads hg16d.dat, else the installed one, into m_abFont; touches nothing
  // else, so that it can run beside the port's open.
  FontLoad ReadFontFiles();
  // Keeps what came of the font's read and tells the operator of a fault.
  void TellFontLoad(FontLoad load);
  // The edit box's text, composed over the board image as a Send takes it.
  ComposedText ComposeEdit() const;
  // Keeps `bytes` (at most TEXT_BUF_SIZE - 1) in m_szText; the length is the
  // caller's to keep or not.
  void KeepText(std::string_view bytes);
  SendOutcome SendComposed(ComposedText composed);
  // The frame on every open board, as one port takes it.
  SendOutcome Transmit();
  void EndRun(ModalResult result);
  SendOutcome EndTransmission();
  void ShowProgress(const FrameProgress& progress);
  LoadOutcome LoadMessage();
  SaveOutcome SaveMessage();

  OperatorSurface& m_surface;
  PortNames m_ports;
  ConsoleFiles m_files;
  const char* m_portChoice = msg::kChoosePortInWindow;

  // The port in use: every board its name leads to, each on a link of its
  // own that keeps the driver's settings record itself (the DCB or termios),
  // so no system type reaches the console.
  BoardSet m_hComm;
  TextBuffer m_szText{};
  int m_nTextLen = 0;
  FontBuffer m_abFont{};
  ImageBuffer m_abImage{};
  int m_nPort = PORT_NONE;
  int m_nPortInUse = PORT_NONE;
  bool m_bFontLoaded = false;
  std::chrono::steady_clock::time_point m_sendStart;
  LineTimes m_lineTimes;
  // Exit or Cancel asked for during a Send, run once it stopped.
  enum class AfterSend { kNothing, kExit, kCancel } m_nAfterSend = AfterSend::kNothing;
  // The font's read at start-up, until AwaitFont takes its outcome; last, so
  // that its end is waited for before the buffer it writes goes.
  std::future<FontLoad> m_fontRead;
};

}  // namespace korvane
