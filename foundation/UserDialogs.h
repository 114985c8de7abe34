#pragma once
// How lower layers ask the user a question or report a failure. The window layer
// installs the self-closing message box; until then (and with no user present) the
// text goes to the log and the call answers as if the time ran out.
#include <cstdint>
#include <memory>
#include <string>

// Message-box flags and results as the callers use them.
inline constexpr uint32_t MB_OK = 0x00;
inline constexpr uint32_t MB_OKCANCEL = 0x01;
inline constexpr uint32_t MB_YESNOCANCEL = 0x03;
inline constexpr uint32_t MB_YESNO = 0x04;
inline constexpr uint32_t MB_ICONERROR = 0x10;
inline constexpr uint32_t MB_ICONQUESTION = 0x20;
inline constexpr uint32_t MB_ICONWARNING = 0x30;
inline constexpr uint32_t MB_ICONINFORMATION = 0x40;
// Makes the second button the default, which a time-out answers with.
inline constexpr uint32_t MB_DEFBUTTON2 = 0x100;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDTIMEOUT = 32000;

class IUserDialogs {
 public:
  virtual ~IUserDialogs() = default;
  virtual int MessageBoxWithTimeOut(const std::string& text, const std::string& caption,
                                    uint32_t timeOutMs, uint32_t flags) = 0;
  virtual int ExecuteDialogWithTimeOut(const std::string& caption, const std::string& text,
                                       uint32_t timeOutMs, bool defaultIsYes, bool yesNo) = 0;
};

// Installs the dialogs (nullptr restores the logging stand-in); returns the previous one.
IUserDialogs* SetUserDialogs(IUserDialogs* dialogs);

struct TMOXDialogWithTimeOut {
  static int MessageBoxWithTimeOut(const std::string& text, const std::string& caption,
                                   uint32_t timeOutMs, uint32_t flags);
  static int ExecuteDialogWithTimeOut(const std::string& caption, const std::string& text,
                                      uint32_t timeOutMs, bool defaultIsYes, bool yesNo);
};
