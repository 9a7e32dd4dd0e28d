// The console: the one object that owns the serial port, the font, the message
// text and the board image, and carries out every operator command.
//
// It is large (its buffers alone take over half a megabyte): make it once, on
// the heap, and never copy it. Every command runs to completion through the
// operator surface before the next one is taken.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "core/operator_surface.h"
#include "core/text_buffer.h"
#include "link/board_frame.h"
#include "link/port_names.h"
#include "link/serial_port.h"
#include "render/board_image.h"

namespace korvane {

// m_nPort: the port opened at start-up.
inline constexpr int PORT_COM1 = 0;
inline constexpr int PORT_COM2 = 1;
inline constexpr int PORT_NONE = 2;

// The files the console reads and writes; by default in the current folder.
struct ConsoleFiles {
  std::string font = "hg16d.dat";
  std::string message = "leddata.txt";
};

class CKorvaneDlg : private SendObserver {
 public:
  // Runs the start-up: opens COM2, else COM1, and configures it at 9600 8N1,
  // then loads the font whatever became of the port. Every problem is shown on
  // `surface`; construction always completes. `surface` must outlive the console.
  CKorvaneDlg(OperatorSurface& surface, PortNames ports = {}, ConsoleFiles files = {});
  CKorvaneDlg(const CKorvaneDlg&) = delete;
  CKorvaneDlg& operator=(const CKorvaneDlg&) = delete;
  ~CKorvaneDlg() override = default;

  // The commands, one per window event. While a Send writes its frame no
  // other command starts: Stop ends the frame after the byte being written,
  // Exit and Cancel stop it first and then do what they do, and the others
  // are ignored.
  void OnSend();
  void OnStop();
  void OnClear();
  void OnCom1();
  void OnCom2();
  void OnDisplay();  // reload the saved message, discarding the edits
  void OnSave();     // write the edit text over the saved message, after a question
  void OnOK();       // Exit: asks, closes the port, ends the run
  void OnCancel();   // ends the run at once
  // Loads the saved message into the edit box as the window opens.
  void OnInitDialog();

  int Port() const { return m_nPort; }
  bool PortOpen() const { return m_hComm.IsOpen(); }
  bool FontLoaded() const { return m_bFontLoaded; }
  bool Sending() const { return m_bSending; }
  const ConsoleFiles& Files() const { return m_files; }
  const FontBuffer& Font() const { return m_abFont; }
  const ImageBuffer& Image() const { return m_abImage; }
  const char* Text() const { return m_szText.data(); }
  int TextLength() const { return m_nTextLen; }

 private:
  void SwitchPort(const std::string& device, const char* open_failed_message);
  void LoadFontAtStartUp();
  void Transmit();
  void OnProgress(std::size_t written, std::size_t total) override;
  bool StopRequested() override { return m_bStopRequested; }

  OperatorSurface& m_surface;
  PortNames m_ports;
  ConsoleFiles m_files;

  SerialPort m_hComm;
  PortSettings m_dcb{};
  TextBuffer m_szText{};
  int m_nTextLen = 0;
  FontBuffer m_abFont{};
  ImageBuffer m_abImage{};
  int m_nPort = PORT_NONE;
  bool m_bFontLoaded = false;
  bool m_bSending = false;
  bool m_bStopRequested = false;
  int m_nAfterSend = 0;  // IDOK or IDCANCEL asked for during a Send, run once it stopped
};

}  // namespace korvane
