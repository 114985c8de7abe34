/*
 * Lets the operator set the engine's dialog transparency and shows it on the host dialog at once.
 * The slider's actionTriggered signal comes before its value changes and notes the target in
 * operatorTarget_; valueChanged then compares the new value with that note, so a move made by the
 * program is shown but not written back. AttachDialog names the host and loads the engine's value.
 */
#include "editor/DialogTransparencyControlSlider_Frame.h"

#include <QHBoxLayout>
#include <QSlider>

#include "project/GlobalMedia_Manager.h"
#include "ui/Form_MOX.h"

TFrame_TransparencyControl::TFrame_TransparencyControl(QWidget* parent) : QFrame(parent) {
  setObjectName("Frame_TransparencyControl");
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  TrackBar_Transparency = new QSlider(Qt::Horizontal, this);
  TrackBar_Transparency->setObjectName("TrackBar_Transparency");
  TrackBar_Transparency->setToolTip("Adjust transparency of dialog");
  TrackBar_Transparency->setRange(kMinimum, kMaximum);
  TrackBar_Transparency->setValue(kMaximum);
  TrackBar_Transparency->setSingleStep(16);
  TrackBar_Transparency->setPageStep(32);
  TrackBar_Transparency->setTickInterval(128);
  TrackBar_Transparency->setTickPosition(QSlider::TicksBothSides);
  TrackBar_Transparency->setMinimumWidth(80);
  layout->addWidget(TrackBar_Transparency);
  // Keys, clicks, drags and the wheel announce the position they move to just before the
  // value follows; the program's own moves do not.
  connect(TrackBar_Transparency, &QSlider::actionTriggered, this,
          [this](int) { operatorTarget_ = TrackBar_Transparency->sliderPosition(); });
  connect(TrackBar_Transparency, &QSlider::valueChanged, this, [this](int) { TrackBar_TransparencyChange(); });
}

void TFrame_TransparencyControl::AttachDialog(QWidget* dialog) {
  dialog_ = dialog;
  if (!dialog) return;
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  const int value = engine ? engine->GlobalBlock.TransparencyByte_Dialogs : kMaximum;
  // Forgets a noted operator move, so the value the track bar takes from the next call can't pass
  // for one and be written back to the engine.
  operatorTarget_ = -1;
  SetFormAlphaBlend(dialog, value, TrackBar_Transparency);
}

void TFrame_TransparencyControl::TrackBar_TransparencyChange() {
  const int value = TrackBar_Transparency->value();
  const bool byOperator = value == operatorTarget_;
  // A note covers one change. The slider starts at 32, so -1 matches no position.
  operatorTarget_ = -1;
  if (!byOperator) return;
  if (TGlobalMediaManager* engine = GlobalMediaManager.load()) engine->GlobalBlock.TransparencyByte_Dialogs = value;
  SetFormAlphaBlend(dialog_, value, nullptr);
}
