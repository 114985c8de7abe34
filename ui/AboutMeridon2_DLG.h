#pragma once
// One borderless, stay-on-top window that is both the start-up splash and the About box:
// a picture with alpha, the version, the build date and a progress line that the units
// fill with their "initializing ..." texts while the program starts (those texts reach
// it through WriteLogLine, whose splash display it installs). Before the program has
// started a click does not close it; afterwards a click, Enter, Escape or Space fades it
// out and closes it. Dragging with the left button moves it.
#include <QImage>
#include <QPoint>
#include <cstdint>
#include <string>

#include "ui/Form_MOX.h"

class QLabel;
class QTimer;

class TForm_AboutDialog_Meridon2 : public TFormMOXDialog {
  Q_OBJECT

 public:
  static constexpr int kWidth = 650;
  static constexpr int kHeight = 444;
  static constexpr int kFadeInStep = 10;
  static constexpr int kFadeOutStep = 15;
  static constexpr int kFadeIntervalMs = 10;

  explicit TForm_AboutDialog_Meridon2(QWidget* parent = nullptr);
  ~TForm_AboutDialog_Meridon2() override;

  QWidget* Panel_Background = nullptr;
  QLabel* Label_Version = nullptr;
  QLabel* Label_Compilation = nullptr;
  QLabel* Label_HintText = nullptr;
  QLabel* Label_WebLink = nullptr;  // hidden while no web address is set
  QTimer* Timer_FreeDLG = nullptr;
  QTimer* Timer_FadeIn = nullptr;

  int Alpha() const { return alpha_; }
  bool Dragging() const { return dragging_; }
  bool Fading() const;
  // Full alpha at once (the splash: the program is still starting, no loop runs yet).
  void ShowAtFullAlpha();
  // Fades in to the target in steps of 10 every 10 ms (nothing when already above 0).
  void FadeIn(int target);
  // Fades out in steps of 15 every 10 ms, then hides and ends with OK.
  void FadeOut();
  // One step of the running fade (the fade timer's handler).
  void FadeStep();
  // Fades out and closes, only once the program has started, while showing and not dragged.
  void ExitAboutDialog();
  void Timer_FreeDLGTimer();
  void Timer_FadeInTimer();
  // The web address that the link label opens ("Global Settings", "ProductWebPage").
  static std::string WebPageAddress();

 public slots:
  void reject() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void ApplyAlpha();
  void FinishFadeOut();

  QImage picture_;
  QTimer* fadeTimer_ = nullptr;
  int alpha_ = 0;
  int fadeTarget_ = 255;
  int fadeDirection_ = 0;  // +1 in, -1 out, 0 none
  bool dragging_ = false;
  bool leftDown_ = false;
  QPoint lastCursor_;
};

class TAboutMeridon2Dialog {
 public:
  TAboutMeridon2Dialog();
  ~TAboutMeridon2Dialog();
  TAboutMeridon2Dialog(const TAboutMeridon2Dialog&) = delete;
  TAboutMeridon2Dialog& operator=(const TAboutMeridon2Dialog&) = delete;

  // Shows the form modeless as the splash at full alpha and starts Timer_FreeDLG.
  void ShowSplash();
  void CloseSplash();
  // The About box: shown modally, fading in. True.
  bool ShowAboutModal();
  bool IsShowing() const;
  // Only while showing; any thread (others' texts are queued to the user-interface thread).
  void SetProgressText(const std::string& text);
  bool ShownAsSplash() const { return shownAsSplash_; }
  TForm_AboutDialog_Meridon2* Form() const { return form_; }

 private:
  TForm_AboutDialog_Meridon2* form_;
  bool shownAsSplash_ = false;
};

// The one dialog from CreateSplashScreen to FreeSplashScreen (user-interface thread).
extern TAboutMeridon2Dialog* AboutMeridon2Dialog;
// Creates the dialog when there is none, shows it as the splash and makes it the
// display of WriteLogLine's lines until the program has started.
void CreateSplashScreen();
void FreeSplashScreen();
bool IsSplashVisible();

// The picture of the form (the product's title on a translucent card), 650 x 444.
QImage MakeApplicationInfoPicture();

void InitUnit_AboutMeridon2_DLG();
void FinalizeUnit_AboutMeridon2_DLG();
