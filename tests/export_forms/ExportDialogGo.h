#pragma once
// "GO..." of the export dialog as the operator presses it, offscreen: the main window with a
// marked area on its timeline, the dialog's technique and lists chosen as a user chooses
// them (the list opened, the entry highlighted, Return), and a renderer whose frame k
// carries k (exportclips::DrawFrame's blocks); the show's audio a tone on address 0.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/WaveMixerTestSupport.h"
#include "editor/MainWindowTestSupport.h"
#include "export/KEL_ExportFrameConverter.h"
#include "export/forms/TrackbounceToAVI_DLG.h"
#include "tests/export/ExportClips.h"
#include "SizedOutputWindow.h"

namespace exportgo {

using mainwindowtest::kSecond;

// The renderer as frame-exact mode runs it: each trigger draws the show at its position.
class TDrawingExportDialog : public TForm_TrackbounceToAVI_DLG {
 public:
  using TForm_TrackbounceToAVI_DLG::TForm_TrackbounceToAVI_DLG;
  void SetFrameExactMode(bool on) override {
    if (on) {
      drawn = 0;
      drawnTime = position;
      frameDone = true;
    }
  }
  int64_t RenderedFrameCount() override { return drawn; }
  int64_t RenderedFrameTime() override { return drawnTime; }
  bool WaitForRenderedFrame(uint32_t) override { return std::exchange(frameDone, false); }
  void ResetFrameDoneEvent() override { frameDone = false; }
  void TriggerNextFrame() override {
    ++drawn;
    drawnTime = position;
    frameDone = true;
  }
  // The drawn frame (RGBA, as the renderer reads it back) in the chosen source format.
  bool CaptureFrame(uint32_t format, std::vector<uint8_t>& bits, int32_t& pitch) override {
    int32_t w = 0, h = 0;
    GetFrameSize(w, h);
    const int k = int(std::llround(double(drawnTime - areaFrom) * FramesPerSecond() / double(kSecond)));
    int bgrPitch = 0;
    const std::vector<uint8_t> bgr = exportclips::DrawFrame(k, w, h, bgrPitch);
    rgba.resize(size_t(w) * size_t(h) * 4);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const uint8_t* s = &bgr[size_t(y) * size_t(bgrPitch) + size_t(x) * 3];
        uint8_t* d = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
        d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = 255;
      }
    return converter.Convert(rgba.data(), w, h, format, w, h, bits, pitch);
  }
  void SetShowPosition(int64_t p) override {
    position = p;
    TForm_TrackbounceToAVI_DLG::SetShowPosition(p);
  }

  int64_t drawn = -1, drawnTime = -1, position = 0, areaFrom = 0;
  bool frameDone = false;
  TKEL_ExportFrameConverter converter;
  std::vector<uint8_t> rgba;
};

// The entry that contains text, as a user picks it: the list opened, the entry highlighted
// and Return pressed. False when the list has no such entry.
inline bool Pick(QComboBox* combo, const QString& text) {
  const int index = combo->findText(text, Qt::MatchContains);
  if (index < 0) return false;
  combo->showPopup();
  combo->view()->setCurrentIndex(combo->model()->index(index, combo->modelColumn()));
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(combo->view(), &enter);
  return combo->currentIndex() == index;
}

// The text typed over an edit's own.
inline void Type(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  edit->insert(text);
  emit edit->editingFinished();
}

inline std::string Entries(QComboBox* combo) {
  std::string all;
  for (int i = 0; i < combo->count(); ++i) all += "[" + combo->itemText(i).toStdString() + "] ";
  return all;
}

class ExportDialogGoTest : public mainwindowtest::MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    control_ = OpenTestProject();
    SetMOXOutputWindow(&output_);
    mixer_ = std::make_unique<audiotest::TMixerFixture>();
    audiotest::TWaveContent tone;
    tone.samples = exportclips::Tone(0, 44100 * 3);
    mixer_->Reference(0, mixer_->File("tone.wav", tone), 0, 3 * kSecond);
    control_->SetAreaStart(0);
    control_->SetAreaStop(kSecond);
    dialog_ = std::make_unique<TDrawingExportDialog>(mixer_->mixer.get());
    dialog_->show();
    dialog_->InitializeForm();
    // Small frames at 25 a second.
    Pick(dialog_->ComboBox_VideoSize, "128x96");
    Pick(dialog_->ComboBox_Video_FPS_Presets, "25.00");
  }
  void TearDown() override {
    dialog_.reset();
    mixer_.reset();
    MainWindowTest::TearDown();
  }
  // The file typed, the technique pressed.
  void Choose(QPushButton* technique, const std::string& name) {
    Type(dialog_->Edit_AVI_Filename, QString::fromStdString((env_.Dir("tmp") / name).string()));
    technique->click();
  }
  std::string File() const { return dialog_->Edit_AVI_Filename->text().toStdString(); }
  // "GO..." pressed; the run ends before the click returns.
  void Go() { dialog_->Button_OK->click(); }
  std::string Status() const { return dialog_->Label_EscapeInfo->text().toStdString(); }

  TMehrSpurControl* control_ = nullptr;
  TSizedOutputWindow output_;
  std::unique_ptr<audiotest::TMixerFixture> mixer_;
  std::unique_ptr<TDrawingExportDialog> dialog_;
};

}  // namespace exportgo
