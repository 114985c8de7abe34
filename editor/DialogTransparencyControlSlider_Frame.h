#pragma once
// The track bar in a settings dialog's button panel that sets the program-wide transparency
// of dialogs while the operator moves it.
#include <QFrame>

class QSlider;

class TFrame_TransparencyControl : public QFrame {
  Q_OBJECT

 public:
  static constexpr int kMinimum = 32;
  static constexpr int kMaximum = 255;

  explicit TFrame_TransparencyControl(QWidget* parent = nullptr);

  // The host dialog; when given, it and the track bar take the engine's dialog
  // transparency. Null detaches.
  void AttachDialog(QWidget* dialog);
  QWidget* Dialog() const { return dialog_; }

  // Runs on every change of the track bar; only an operator's change (keyboard, mouse,
  // wheel) sets the engine's dialog transparency and the host's alpha blending.
  void TrackBar_TransparencyChange();

  QSlider* TrackBar_Transparency = nullptr;  // 32 .. 255, hint "Adjust transparency of dialog"

 private:
  QWidget* dialog_ = nullptr;
  int operatorTarget_ = -1;  // the position an operator's action moves to
};
