#pragma once
// The program's own tool-tip: a small topmost window that never takes the focus, follows
// the mouse and shows the current hint, optionally with a row of images. A long hint is
// shown first in a short form and a second later in full; a hint disappears five seconds
// after its last change. The main window hands it every application hint and ticks it
// from its idle loop.
#include <QList>
#include <QPixmap>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QLabel;

using THintImageList = QList<QPixmap>;

class TFormHintText : public QWidget {
  Q_OBJECT

 public:
  static constexpr uint32_t kUpdateIntervalMs = 500;
  static constexpr uint32_t kFullTextDelayMs = 1000;
  static constexpr uint32_t kHideDelayMs = 5000;

  explicit TFormHintText(QWidget* parent = nullptr);
  ~TFormHintText() override;

  // A new hint; images and indexes are copied. The same text again without images does
  // nothing.
  void SetHint(const std::string& text, const THintImageList* images = nullptr,
               const std::vector<int>* indexes = nullptr);
  // UpdateHint(nowMs, false); the main window's idle loop calls it.
  void Tick(QObject* editor, uint32_t nowMs);
  // Without force nothing happens within 500 ms of the last update.
  void UpdateHint(uint32_t nowMs, bool force);

  bool HintShadow() const { return hintShadow_; }
  // Stored in the settings ("FormHintText", "HintShadow") and applied to the window.
  void SetHintShadow(bool enabled);
  bool KeepVisible() const { return keepVisible_; }
  void SetKeepVisible(bool value) { keepVisible_ = value; }

  std::string DisplayText() const { return displayText_; }
  bool Shown() const { return shown_; }
  bool ImagesShown() const;

  // The engine's hint-window transparency (255 = opaque) once the engine provides it.
  static void SetTransparencyHook(std::function<uint8_t()> hook);

  QWidget* Panel_Base = nullptr;
  QWidget* PaintBox_HintImages = nullptr;
  QLabel* Memo_HintText = nullptr;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ApplyWindowFlags();
  void PaintBox_HintImagesPaint();

  mutable std::recursive_mutex lock_;
  std::string displayText_;
  std::string hintText_;
  bool hintSet_ = false;
  std::vector<int> shownIndexes_, pendingIndexes_;
  std::optional<THintImageList> shownImages_, pendingImages_;
  bool firstShow_ = true;
  bool pending_ = false;
  bool shown_ = false;
  bool wantVisible_ = false;
  bool appliedVisible_ = false;
  uint32_t nextUpdateTick_ = 0;  // 0 = none
  uint32_t fullTextTick_ = 0;
  uint32_t hideTick_ = 0;
  bool hintShadow_ = true;
  bool keepVisible_ = false;
};

// The short form of a long hint: the lines before its first empty line, else its first
// five lines (joined with CR LF). Texts of up to 2 lines are shown whole.
std::string HintShortForm(const std::string& text);
// The lines of a text as a memo counts them (a final line break opens no line).
std::vector<std::string> HintTextLines(const std::string& text);
