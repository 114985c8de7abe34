// The level meters and the wave player selection dialog.
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "UiScreenshots.h"
#include "audio/forms/SelectWaveplayer_DLG.h"
#include "ui/WaveAussteuerung_Component.h"

std::unique_ptr<QWidget> MakeSampleLevelMeters() {
  auto window = std::make_unique<QWidget>();
  window->setObjectName("SampleLevelMeters");
  auto* layout = new QHBoxLayout(window.get());
  auto* left = new QVBoxLayout;
  layout->addLayout(left);
  // The timeline's master meter: held peaks beyond the falling bars.
  auto* master = new TWaveAussteuerungControl(window.get());
  master->SetHorizontal(true);
  master->SetIsStereo(true);
  master->SetBereich(36408);
  master->SetLowArea(30000);
  master->SetHighArea(32768);
  master->SetColor(clBtnFace);
  master->SetColorLowArea(TWaveAussteuerungControl::kYellow);
  master->SetColorNormalArea(TWaveAussteuerungControl::kRed);
  master->SetColorHighArea(TWaveAussteuerungControl::kWhite);
  master->SetLevels(31500, 24000);
  master->SetL(22000);
  master->SetR(12000);
  master->setFixedSize(152, 22);
  left->addWidget(new QLabel("Timeline master meter", window.get()));
  left->addWidget(master);
  // The default colours and zones, mono and stereo.
  auto* mono = new TWaveAussteuerungControl(window.get());
  mono->SetHorizontal(true);
  mono->SetColor(0x00202020);
  mono->SetLevels(32767, 0);
  mono->SetL(3000);
  mono->setFixedSize(152, 14);
  left->addWidget(new QLabel("Mono, full scale held", window.get()));
  left->addWidget(mono);
  left->addStretch();
  auto* vertical = new TWaveAussteuerungControl(window.get());
  vertical->SetIsStereo(true);
  vertical->SetColor(0x00202020);
  vertical->SetLevels(30500, 16000);
  vertical->SetL(26000);
  vertical->SetR(4000);
  vertical->setFixedSize(24, 120);
  layout->addWidget(vertical);
  window->resize(220, 140);
  return window;
}

std::unique_ptr<QWidget> MakeSampleSelectWaveplayer() {
  auto form = std::make_unique<TForm_SelectWaveplayerDLG>();
  const char* statuses[] = {" 0: Null output", " 1: WAV file output", "-1: OFF", "-1: OFF"};
  form->FillList(1, [&](int32_t n) { return std::string(statuses[n]); });
  return form;
}
