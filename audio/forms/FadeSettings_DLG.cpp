/*
 * Builds two modal dialogs, one for the start and end level of a fade and one for a normalise by
 * factor or to a fixed value. A launcher object fills a form through Prepare, shows it and takes
 * the values over only on OK, so they serve as the next start values. Both forms use the same
 * preset buttons, whose signals lead to the form's own load and save methods and from there to one
 * INI file with a section per dialog. Prepare has to run before the presets work, because it opens
 * that file.
 */
#include "audio/forms/FadeSettings_DLG.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

#include "audio/forms/FixedDialog.h"
#include "editor/SelectTrackName_DLG.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Definitionen.h"

std::unique_ptr<TFadeSettingsDialog> FadeSettingsDialog;
std::unique_ptr<TNormalizeSettingsDialog> NormalizeSettingsDialog;

namespace {

constexpr const char* kFadeSection = "User_Fade-Settings";
constexpr const char* kNormalizeSection = "User_Normalize-Settings";
constexpr const char* kPresetHint = "Leftclick = activate Settings, right-click = save settings";

// Builds the INI key of one preset value: Key(3, "From") gives "User_3_From". Captioning, loading
// and saving share it, so a change here loses the presets already stored.
std::string Key(int32_t number, const char* what) { return "User_" + std::to_string(number) + "_" + what; }

// The box itself keeps values within 0..maximum, so a larger number from a preset or launcher is
// cut to the maximum.
QSpinBox* MakeSpin(QWidget* parent, const char* name, int32_t maximum) {
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(name);
  spin->setRange(0, maximum);
  spin->setSingleStep(100);
  return spin;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* text) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  return button;
}

// The preset buttons in a group, columns to a row, wired to the form's load and save.
template <typename TForm, size_t N>
QGroupBox* MakePresetGroup(TForm* form, const char* caption, std::array<TPresetButton*, N>& buttons, int columns,
                           void (TForm::*load)(int32_t), void (TForm::*save)(int32_t)) {
  auto* group = new QGroupBox(caption, form);
  auto* grid = new QGridLayout(group);
  for (int32_t n = 1; n <= int32_t(N); ++n) {
    auto* button = new TPresetButton(n, group);
    button->setObjectName(QString("Button_User%1").arg(n));
    buttons[size_t(n - 1)] = button;
    // Numbers count from 1 while array and grid count from 0. With three columns, button 5 lands
    // in row 1, column 1.
    grid->addWidget(button, (n - 1) / columns, (n - 1) % columns);
    // The form is the context object of the connection, so the call ends with the form's life. The
    // member pointers let one template serve both dialogs.
    QObject::connect(button, &TPresetButton::Load, form, [form, load](int32_t number) { (form->*load)(number); });
    QObject::connect(button, &TPresetButton::Save, form, [form, save](int32_t number) { (form->*save)(number); });
  }
  return group;
}

// "OK" and "CANCEL" at the bottom right.
void AddOkCancel(TFormMOXDialog* form, QVBoxLayout* layout, QPushButton*& ok, QPushButton*& cancel) {
  auto* buttons = new QHBoxLayout;
  ok = MakeButton(form, "Button_OK", "OK");
  cancel = MakeButton(form, "Button_Cancel", "CANCEL");
  ok->setDefault(true);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  QObject::connect(ok, &QPushButton::clicked, form, [form] { form->SetModalResult(mrOk); });
  QObject::connect(cancel, &QPushButton::clicked, form, [form] { form->SetModalResult(mrCancel); });
}

}  // namespace

std::filesystem::path FadeSettingsFileName() { return ConfigurationPath / "FadeSettings.INI"; }

TPresetButton::TPresetButton(int32_t number, QWidget* parent)
    : QPushButton(QString::number(number), parent), number_(number) {
  setToolTip(kPresetHint);
  // Loading hangs on clicked, so it also works from the keyboard and happens on release of the
  // mouse button.
  connect(this, &QPushButton::clicked, this, [this] { emit Load(number_); });
}

void TPresetButton::mousePressEvent(QMouseEvent* event) {
  // The right button is handled here and not passed on, so the press neither sinks the button nor
  // leads to a click that would load the preset just saved.
  if (event->button() == Qt::RightButton) {
    emit Save(number_);
    event->accept();
    return;
  }
  QPushButton::mousePressEvent(event);
}

// ---------------------------------------------------------------------------------------
// Fade

TForm_FadeSettingsDialog::TForm_FadeSettingsDialog(QWidget* parent) : TFormMOXDialog(parent) {
  setObjectName("Form_FadeSettingsDialog");
  setWindowTitle("Fade-settings");
  auto* layout = new QVBoxLayout(this);
  auto* values = new QGridLayout;
  SpinEdit_FromPromille = MakeSpin(this, "SpinEdit_FromPromille", 10000);
  SpinEdit_ToPromille = MakeSpin(this, "SpinEdit_ToPromille", 10000);
  values->addWidget(new QLabel("Start", this), 0, 0);
  values->addWidget(SpinEdit_FromPromille, 0, 1);
  values->addWidget(new QLabel("Promille (1000 = 1 to 1)", this), 0, 2);
  values->addWidget(new QLabel("End", this), 1, 0);
  values->addWidget(SpinEdit_ToPromille, 1, 1);
  values->addWidget(new QLabel("Promille", this), 1, 2);
  layout->addLayout(values);
  auto* quick = new QGridLayout;
  Button_FadeUp = MakeButton(this, "Button_FadeUp", "Fade up");
  Button_FadeDown = MakeButton(this, "Button_FadeDown", "Fade down");
  Button_FadeDown50 = MakeButton(this, "Button_FadeDown50", "Fade down to 50%");
  Button_FadeUp50 = MakeButton(this, "Button_FadeUp50", "Fade up form 50%");
  Button_Swap = MakeButton(this, "Button_Swap", "Swap");
  quick->addWidget(Button_FadeUp, 0, 0);
  quick->addWidget(Button_FadeDown, 0, 1);
  quick->addWidget(Button_FadeUp50, 1, 0);
  quick->addWidget(Button_FadeDown50, 1, 1);
  quick->addWidget(Button_Swap, 2, 0, 1, 2);
  layout->addLayout(quick);
  // The quick buttons only fill the two boxes; nothing reaches the launcher before OK.
  connect(Button_FadeUp, &QPushButton::clicked, this, [this] { SetValues(0, 1000); });
  connect(Button_FadeDown, &QPushButton::clicked, this, [this] { SetValues(1000, 0); });
  connect(Button_FadeDown50, &QPushButton::clicked, this, [this] { SetValues(1000, 500); });
  connect(Button_FadeUp50, &QPushButton::clicked, this, [this] { SetValues(500, 1000); });
  connect(Button_Swap, &QPushButton::clicked, this,
          [this] { SetValues(SpinEdit_ToPromille->value(), SpinEdit_FromPromille->value()); });
  layout->addWidget(MakePresetGroup(this, "user settings", PresetButtons, 3, &TForm_FadeSettingsDialog::LoadPreset,
                                    &TForm_FadeSettingsDialog::SavePreset));
  AddOkCancel(this, layout, Button_OK, Button_Cancel);
}

// Opens the preset file first, since CaptionPreset returns early without it. The window is placed
// last because its size is fixed there and has to fit the finished captions.
void TForm_FadeSettingsDialog::Prepare(int32_t fromPromille, int32_t toPromille) {
  presets_ = std::make_unique<TKELIniFile>(FadeSettingsFileName());
  SetValues(fromPromille, toPromille);
  for (int32_t n = 1; n <= PresetCount; ++n) CaptionPreset(n);
  PlaceFixedDialogCentred(*this);
}

void TForm_FadeSettingsDialog::SetValues(int32_t from, int32_t to) {
  SpinEdit_FromPromille->setValue(from);
  SpinEdit_ToPromille->setValue(to);
}

void TForm_FadeSettingsDialog::CaptionPreset(int32_t number) {
  if (!presets_) return;
  // A preset never saved reads as 1000 for both ends and shows "1000 -> 1000"; LoadPreset uses the
  // same defaults, so caption and effect agree.
  const int32_t from = presets_->ReadInteger(kFadeSection, Key(number, "From"), 1000);
  const int32_t to = presets_->ReadInteger(kFadeSection, Key(number, "To"), 1000);
  PresetButtons[size_t(number - 1)]->setText(QString("%1 -> %2").arg(from).arg(to));
}

void TForm_FadeSettingsDialog::LoadPreset(int32_t number) {
  if (!presets_) return;
  SetValues(presets_->ReadInteger(kFadeSection, Key(number, "From"), 1000),
            presets_->ReadInteger(kFadeSection, Key(number, "To"), 1000));
}

void TForm_FadeSettingsDialog::SavePreset(int32_t number) {
  if (!presets_) return;
  presets_->WriteInteger(kFadeSection, Key(number, "From"), SpinEdit_FromPromille->value());
  presets_->WriteInteger(kFadeSection, Key(number, "To"), SpinEdit_ToPromille->value());
  // The caption is read back from the INI object, so the button shows what was stored.
  CaptionPreset(number);
}

// The form lives on the stack and is still intact after ShowModal, so its boxes can be read. Any
// result other than OK leaves the stored values as they were.
bool TFadeSettingsDialog::Execute() {
  TForm_FadeSettingsDialog form;
  form.Prepare(FromPromille, ToPromille);
  if (form.ShowModal() != mrOk) return false;
  FromPromille = form.SpinEdit_FromPromille->value();
  ToPromille = form.SpinEdit_ToPromille->value();
  return true;
}

// ---------------------------------------------------------------------------------------
// Normalise

TForm_NormalizeSettingsDialog::TForm_NormalizeSettingsDialog(QWidget* parent) : TFormMOXDialog(parent) {
  setObjectName("Form_NormalizeSettingsDialog");
  setWindowTitle("Normalize-settings");
  // No title-bar buttons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  auto* layout = new QVBoxLayout(this);
  auto* relative = new QGroupBox("Normalize relative (permille)", this);
  auto* relativeRow = new QHBoxLayout(relative);
  RadioButton_Permille = new QRadioButton(relative);
  RadioButton_Permille->setObjectName("RadioButton_Permille");
  SpinEdit_Permille = MakeSpin(relative, "SpinEdit_Permille", 20000);
  relativeRow->addWidget(RadioButton_Permille);
  relativeRow->addWidget(SpinEdit_Permille, 1);
  layout->addWidget(relative);
  auto* absolute = new QGroupBox("to absolute value", this);
  auto* absoluteRow = new QHBoxLayout(absolute);
  RadioButton_MaxValue = new QRadioButton(absolute);
  RadioButton_MaxValue->setObjectName("RadioButton_MaxValue");
  SpinEdit_MaxValue = MakeSpin(absolute, "SpinEdit_MaxValue", 32768);
  absoluteRow->addWidget(RadioButton_MaxValue);
  absoluteRow->addWidget(SpinEdit_MaxValue, 1);
  layout->addWidget(absolute);
  // In two group boxes the buttons would not exclude each other by themselves.
  RadioButton_Permille->setAutoExclusive(false);
  RadioButton_MaxValue->setAutoExclusive(false);
  // With automatic exclusion off, a click on the checked button unchecks it. Each handler
  // therefore sets both buttons from the new state, and the other one takes over, so one of the
  // two stays checked.
  connect(RadioButton_Permille, &QRadioButton::clicked, this, [this](bool on) { CheckAbsolute(!on); });
  connect(RadioButton_MaxValue, &QRadioButton::clicked, this, [this](bool on) { CheckAbsolute(on); });
  // Fires for changes made by code as well as by the user, which matters for the order of steps in
  // Prepare and LoadPreset.
  connect(SpinEdit_Permille, &QSpinBox::valueChanged, this, [this] { CheckAbsolute(false); });
  connect(SpinEdit_MaxValue, &QSpinBox::valueChanged, this, [this] { CheckAbsolute(true); });
  // Entering a spin edit checks its radio button, as changing it does.
  SpinEdit_Permille->installEventFilter(this);
  SpinEdit_MaxValue->installEventFilter(this);
  layout->addWidget(MakePresetGroup(this, "User settings", PresetButtons, 3, &TForm_NormalizeSettingsDialog::LoadPreset,
                                    &TForm_NormalizeSettingsDialog::SavePreset));
  AddOkCancel(this, layout, Button_OK, Button_Cancel);
  ApplyDialogTransparency(this);
}

bool TForm_NormalizeSettingsDialog::eventFilter(QObject* watched, QEvent* event) {
  // Only watches the focus and then passes the event on, so the spin box still handles it
  // normally.
  if (event->type() == QEvent::FocusIn && (watched == SpinEdit_Permille || watched == SpinEdit_MaxValue))
    CheckAbsolute(watched == SpinEdit_MaxValue);
  return TFormMOXDialog::eventFilter(watched, event);
}

// Setting both buttons together keeps them opposite. setChecked does not emit clicked, so the
// click handlers do not run again from here.
void TForm_NormalizeSettingsDialog::CheckAbsolute(bool absolute) {
  RadioButton_MaxValue->setChecked(absolute);
  RadioButton_Permille->setChecked(!absolute);
}

void TForm_NormalizeSettingsDialog::Prepare(bool absolute, int32_t permille, int32_t maxValue) {
  presets_ = std::make_unique<TKELIniFile>(FadeSettingsFileName());
  SpinEdit_Permille->setValue(permille);
  SpinEdit_MaxValue->setValue(maxValue);
  // Has to follow the two setValue calls: each change of a box selects its own mode, so the last
  // box changed would otherwise win over the mode passed in.
  CheckAbsolute(absolute);
  for (int32_t n = 1; n <= PresetCount; ++n) CaptionPreset(n);
  PlaceFixedDialogCentred(*this);
}

void TForm_NormalizeSettingsDialog::CaptionPreset(int32_t number) {
  if (!presets_) return;
  const int32_t value = presets_->ReadInteger(kNormalizeSection, Key(number, "Value"), 1000);
  const bool absolute = presets_->ReadBool(kNormalizeSection, Key(number, "Absolute"), false);
  // A preset holds one number and a flag for its meaning, shown for example as "1500 permille" or
  // "20000 maximum".
  PresetButtons[size_t(number - 1)]->setText(QString::number(value) + (absolute ? " maximum" : " permille"));
}

void TForm_NormalizeSettingsDialog::LoadPreset(int32_t number) {
  if (!presets_) return;
  const bool absolute = presets_->ReadBool(kNormalizeSection, Key(number, "Absolute"), false);
  CheckAbsolute(absolute);
  // The preset's number goes only into the box of its mode; the other box keeps its value. Filling
  // the box selects the same mode again, so the choice made above stands. Without a stored number
  // the box keeps what it has.
  QSpinBox* spin = absolute ? SpinEdit_MaxValue : SpinEdit_Permille;
  spin->setValue(presets_->ReadInteger(kNormalizeSection, Key(number, "Value"), spin->value()));
}

void TForm_NormalizeSettingsDialog::SavePreset(int32_t number) {
  if (!presets_) return;
  const bool absolute = !RadioButton_Permille->isChecked();
  // Stores only the number of the chosen mode, together with the flag that LoadPreset needs to
  // pick the box.
  presets_->WriteInteger(kNormalizeSection, Key(number, "Value"),
                         absolute ? SpinEdit_MaxValue->value() : SpinEdit_Permille->value());
  presets_->WriteBool(kNormalizeSection, Key(number, "Absolute"), absolute);
  CaptionPreset(number);
}

bool TNormalizeSettingsDialog::Execute() {
  TForm_NormalizeSettingsDialog form;
  form.Prepare(Absolute, Permille, MaxValue);
  if (form.ShowModal() != mrOk) return false;
  Absolute = form.RadioButton_MaxValue->isChecked();
  Permille = form.SpinEdit_Permille->value();
  MaxValue = form.SpinEdit_MaxValue->value();
  // Value repeats the number that applies to the chosen mode: with Absolute false, Permille 1500
  // and MaxValue 32767 it becomes 1500. Both separate numbers are kept for the next call.
  Value = Absolute ? MaxValue : Permille;
  return true;
}

void InitUnit_FadeSettings_DLG() {
  StartupManager_InitUnit("FadeSettings_DLG");
  // Other instances get no launchers, so users of these pointers have to test them for null, as
  // the wave editor does.
  if (!IsFirstApplicationInstance()) return;
  FadeSettingsDialog = std::make_unique<TFadeSettingsDialog>();
  NormalizeSettingsDialog = std::make_unique<TNormalizeSettingsDialog>();
}

void FinalizeUnit_FadeSettings_DLG() {
  FadeSettingsDialog.reset();
  NormalizeSettingsDialog.reset();
  StartupManager_FinalizeUnit("FadeSettings_DLG");
}
