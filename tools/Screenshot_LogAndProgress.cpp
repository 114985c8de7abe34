// Sample instances of the log window, the splash, the progress window and the
// self-closing message box.
#include <QLabel>
#include <QProgressBar>

#include "UiScreenshots.h"
#include "foundation/Program_Log.h"
#include "ui/AboutMeridon2_DLG.h"
#include "ui/Form_Info.h"
#include "ui/MOXDialogWithTimeOut.h"
#include "ui/Progress_Dlg.h"

// Creates four program windows filled with fixed sample content, so their pictures look the same
// without a project being loaded or saved. The functions are independent of each other and hand
// the finished widget to the caller.
std::unique_ptr<QWidget> MakeSampleLogWindow() {
  auto window = std::make_unique<TFormInfos>();
  for (const char* line : {"Creating Tools window", "Creating Tools window OK", "Project loaded: Show.MOX_Project_ORVEL",
                           "Wavemixer: 4 players started", "Play"})
    WriteLogLine(line, true, "MOX Multitrack-Editor");
  // Puts the waiting entries into the window now, so they are there when the picture is taken.
  window->FlushPendingEntries();
  return window;
}

std::unique_ptr<QWidget> MakeSampleSplash() {
  auto form = std::make_unique<TForm_AboutDialog_Meridon2>();
  form->ShowAtFullAlpha();
  form->Label_HintText->setText("initializing Progress_Dlg...");
  return form;
}

std::unique_ptr<QWidget> MakeSampleProgressWindow() {
  auto form = std::make_unique<TForm_Progress_Dialog>();
  form->setWindowTitle("Reading: Show.MOX_Project_ORVEL");
  form->Panel1->setText("Reading section: [Track_12]");
  form->Panel2->setText("Press ESC to stop");
  form->Progressbar->setRange(0, 1000);
  // 420 of 1000 matches the 42.00% text, which is set separately. After 3 seconds at 42% about 4
  // remain, as the time line says.
  form->Progressbar->setValue(420);
  form->Label_Progress->setText("42.00%");
  form->Panel_TimeCalc->setText("Time elapsed: 0:00:03   Remaining: 0:00:04");
  return form;
}

std::unique_ptr<QWidget> MakeSampleMessageBox() {
  auto box = std::make_unique<TFormMOXDialogWithTimeOut>();
  box->SetupMessageBox("Saving failed for: \r\n/home/show/Projects/Show.MOX_Project_ORVEL\r\nTry again?",
                       "Program error", MB_YESNOCANCEL, 20000);
  // Runs the timer's handler once by hand instead of waiting for its first tick.
  box->Timer_TimOutTimer();
  return box;
}
