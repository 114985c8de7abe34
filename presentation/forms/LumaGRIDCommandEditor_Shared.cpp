/*
 * Gives the 3D command editors common choosers, number conversions and control builders. A chooser
 * first asks the function installed for it and turns to the real dialog only when there is none; a
 * cancelled dialog leaves the caller's value alone. The picture and model dialogs are created on
 * first use and kept in globals until FreeLumaGRIDOpenPictureDialog. Colour text becomes bytes
 * through ReadEditNumber and ColorByteOfText, and chosen bytes go back into the edits through
 * FormatColorComponent.
 */
#include "presentation/forms/LumaGRIDCommandEditor_Shared.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QEvent>
#include <QFont>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "foundation/FileTypes.h"
#include "foundation/Globale_Routines.h"
#include "foundation/Program_Log.h"
#include "presentation/LumaGRID_Manager.h"
#include "presentation/forms/LumaGRID_SpurControl.h"
#include "project/forms/Form_CurveEditor.h"
#include "ui/KEL_Components.h"

namespace {

// While set, it takes precedence over the renderer's capabilities.
std::optional<TKEL_DeviceParameterCaps> gTestCaps;
TLumaGRIDColorChooser gColorChooser;
TLumaGRIDFileChooser gCurveChooser, gPictureChooser, gModelChooser;
TLumaGRIDFontChooser gFontChooser;
std::unique_ptr<TKELOpenPictureDialog> gPictureDialog;
std::unique_ptr<TKELOpenDialog> gModelDialog;

// Rounded to `significant` digits, shown with three decimals.
QString ThreeDecimalsAt(int significant, float value) {
  double v = value;
  // Zero and non-finite values have no digits to round and go straight to the output.
  if (v != 0 && std::isfinite(v)) {
    char buf[64];
    // The e format prints one digit before the point, hence significant - 1 after it. At two
    // digits 32 / 255 = 0.12549 becomes 1.3e-01 and is shown as 0.130; 12.345 becomes 1.2e+01 and
    // is shown as 12.000.
    std::snprintf(buf, sizeof buf, "%.*e", significant - 1, v);
    v = std::strtod(buf, nullptr);
  }
  char out[64];
  // The largest float has 39 digits before the point, so sign, point and decimals still fit into
  // 64 characters.
  std::snprintf(out, sizeof out, "%.3f", v);
  return QString::fromLatin1(out);
}

// Gives a widget without a click signal a click handler; it must be installed as event filter on
// the widget and lives as long as its parent.
class TSwatchClick : public QObject {
 public:
  TSwatchClick(QObject* parent, std::function<void()> onClick) : QObject(parent), onClick_(std::move(onClick)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The type is tested before the cast, which is valid only for mouse events.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && onClick_)
      onClick_();
    // The event is passed on, not consumed, so the widget still sees its own mouse release.
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> onClick_;
};

}  // namespace

TKEL_DeviceParameterCaps MarkLumaGRIDOptionRows() {
  TKEL_DeviceParameterCaps caps;
  if (gTestCaps) {
    caps = *gTestCaps;
  } else if (TLumaGRIDManager* manager = EngineLumaGRIDManager()) {
    manager->Renderer().GetDeviceParameterCaps(caps);
  }
  // Runs for default capabilities as well, so the rows are marked even without a manager.
  UpdateParameterCapsFlags(caps);
  return caps;
}

void SetLumaGRIDEditorDeviceCaps(std::optional<TKEL_DeviceParameterCaps> caps) { gTestCaps = caps; }

void SetLumaGRIDColorChooser(TLumaGRIDColorChooser chooser) { gColorChooser = std::move(chooser); }
void SetLumaGRIDCurveFileChooser(TLumaGRIDFileChooser chooser) { gCurveChooser = std::move(chooser); }
void SetLumaGRIDPictureFileChooser(TLumaGRIDFileChooser chooser) { gPictureChooser = std::move(chooser); }
void SetLumaGRID3DModelFileChooser(TLumaGRIDFileChooser chooser) { gModelChooser = std::move(chooser); }
void SetLumaGRIDFontChooser(TLumaGRIDFontChooser chooser) { gFontChooser = std::move(chooser); }

bool ChooseLumaGRID3DModelFile(QWidget* parent, std::string& fileName) {
  if (gModelChooser) return gModelChooser(parent, fileName);
  if (!gModelDialog) {
    gModelDialog = std::make_unique<TKELOpenDialog>();
    QStringList patterns;
    // The filter is built once, with the dialog; an extension ".abc" becomes the pattern "*.abc",
    // and types without an extension are left out.
    for (const TFileTypeDescr& type : ModelFileTypes)
      if (!type.Extension.empty()) patterns << "*" + QString::fromStdString(type.Extension);
    gModelDialog->setNameFilter("3DModel-files (" + patterns.join(' ') + ")");
  }
  // Passing the flags keeps the dialog a window of its own; setParent with the parent alone would
  // turn it into an embedded child.
  gModelDialog->setParent(parent, gModelDialog->windowFlags());
  gModelDialog->SetFileName(fileName);
  const bool chosen = gModelDialog->Execute();
  // A Qt parent deletes its children, but this dialog belongs to gModelDialog, so it is detached
  // before the caller's window can go.
  gModelDialog->setParent(nullptr, gModelDialog->windowFlags());
  if (chosen) fileName = gModelDialog->GetFileName();
  return chosen;
}

bool ChooseLumaGRIDFont(QWidget* parent, QFont& font) {
  if (gFontChooser) return gFontChooser(parent, font);
  TKELFontDialog dialog(font, parent);
  if (!dialog.Execute()) return false;
  font = dialog.selectedFont();
  return true;
}

bool ChooseLumaGRIDColor(QWidget* parent, QColor& color) {
  if (gColorChooser) return gColorChooser(parent, color);
  const QColor chosen = QColorDialog::getColor(color, parent);
  // QColorDialog reports a cancel as an invalid colour.
  if (!chosen.isValid()) return false;
  color = chosen;
  return true;
}

bool ChooseLumaGRIDCurveFile(QWidget* parent, std::string& fileName) {
  if (gCurveChooser) return gCurveChooser(parent, fileName);
  return FormCurveEditor && FormCurveEditor->ChooseCurveFile(parent, fileName);
}

bool ChooseLumaGRIDPictureFile(QWidget* parent, std::string& fileName) {
  if (gPictureChooser) return gPictureChooser(parent, fileName);
  TKELOpenPictureDialog& dialog = LumaGRIDOpenPictureDialog();
  dialog.setParent(parent, dialog.windowFlags());
  dialog.SetFileName(fileName);
  const bool chosen = dialog.Execute();
  // Detached for the same reason as the model dialog: gPictureDialog stays the only owner.
  dialog.setParent(nullptr, dialog.windowFlags());
  if (chosen) fileName = dialog.GetFileName();
  return chosen;
}

TKELOpenPictureDialog& LumaGRIDOpenPictureDialog() {
  if (!gPictureDialog) gPictureDialog = std::make_unique<TKELOpenPictureDialog>();
  return *gPictureDialog;
}

// Frees the model dialog as well. Both are widgets, so this has to run while the QApplication
// still exists; a later chooser call would create them again.
void FreeLumaGRIDOpenPictureDialog() {
  gPictureDialog.reset();
  gModelDialog.reset();
}

bool ReadEditNumber(const QString& text, float& value) {
  const std::string s = text.trimmed().toStdString();
  // Needed because strtod reads nothing from an empty text and leaves end at the terminator, which
  // would pass below as 0.
  if (s.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // The whole text must be used up: "1.5x" stops at the x and is refused. strtod also accepts
  // "inf" and "nan", which the finite test turns away.
  if (!end || *end != '\0' || !std::isfinite(v)) return false;
  value = float(v);
  return true;
}

bool ReadEditNumberOrLog(const QString& text, float& value) {
  if (ReadEditNumber(text, value)) return true;
  WriteEditorLogLine("EConvertError exception ('" + text.toStdString() + "' is not a valid floating point value)");
  return false;
}

uint8_t ColorByteOfText(const QString& text) {
  float v = 0;
  if (!ReadEditNumber(text, v)) return 0;
  // nearbyint under the default rounding mode: halves to even.
  const double byte = std::nearbyint(double(v) * 255.0);
  // Clamped before the narrowing cast: "0.5" gives 127.5 and so 128, "1.5" gives 382 and so 255,
  // "-0.1" gives -26 and so 0.
  return uint8_t(std::clamp(byte, 0.0, 255.0));
}

QString FormatColorComponent(float value) { return ThreeDecimalsAt(2, value); }
QString FormatSpecularPower(float value) { return ThreeDecimalsAt(7, value); }
QString FormatStageValue(float value) { return ThreeDecimalsAt(3, value); }
QString FormatFixed7(float value) { return QString::fromStdString(FormatFloatFixed(false, 7, false, value)); }
QString FormatFixed7Trimmed(float value) { return QString::fromStdString(FormatFloatFixed(true, 7, false, value)); }

TMouseUpDownEdit* MakeValueEdit(QWidget* parent, const char* name) {
  auto* edit = new TMouseUpDownEdit(parent);
  edit->setObjectName(name);
  edit->SetStepsPixel(10);
  // The edit judges its text by the same rule the editors read it with; the number itself is
  // dropped here.
  edit->IsReadable = [](const QString& text) {
    float value = 0;
    return ReadEditNumber(text, value);
  };
  return edit;
}

QSpinBox* MakeSpin(QWidget* parent, const char* name, int minimum, int maximum) {
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(name);
  spin->setRange(minimum, maximum);
  return spin;
}

bool SpinTextValue(const QSpinBox* spin, int32_t& value) {
  if (!spin || !spin->hasAcceptableInput()) return false;
  bool ok = false;
  // Read from the text, since value() can still hold the previous number while the text is
  // incomplete.
  const int v = spin->cleanText().toInt(&ok);
  if (!ok) return false;
  value = v;
  return true;
}

void ShowSpinValue(QSpinBox* spin, int value, bool keepFocused) {
  // Writing into a spin that is being typed in would replace the text under the user's cursor.
  if (!spin || (keepFocused && spin->hasFocus())) return;
  const QSignalBlocker block(spin);
  spin->setValue(value);
}

void SetCheckedQuietly(QAbstractButton* box, bool on) {
  const QSignalBlocker block(box);
  box->setChecked(on);
}

// toggled also fires for changes made by code, so the pair stays exclusive however a box is set.
// Only switching on acts on the other box, which ends the exchange after one step and lets both be
// off.
void MakeExclusivePair(QCheckBox* a, QCheckBox* b) {
  QObject::connect(a, &QCheckBox::toggled, b, [b](bool on) {
    if (on) b->setChecked(false);
  });
  QObject::connect(b, &QCheckBox::toggled, a, [a](bool on) {
    if (on) a->setChecked(false);
  });
}

TKELPanel* MakeSwatch(QWidget* parent, const char* name, std::function<void()> onClick) {
  auto* swatch = new TKELPanel(parent);
  swatch->setObjectName(name);
  swatch->setMinimumSize(40, 22);
  swatch->SetBevelOuter(TPanelBevel::bvLowered);
  // The filter is a child of the swatch and is deleted with it.
  swatch->installEventFilter(new TSwatchClick(swatch, std::move(onClick)));
  return swatch;
}

void ShowSwatchColor(TKELPanel* swatch, uint8_t r, uint8_t g, uint8_t b) {
  if (!swatch) return;
  swatch->SetColor(QColor(r, g, b));
  if (QWidget* parent = swatch->parentWidget()) parent->update();
}

std::array<uint8_t, 4> ShowColorEdits(const TColorEdits& edits, TKELPanel* swatch) {
  std::array<uint8_t, 4> bytes{};
  // All four edits must exist. Alpha is converted and returned, but the swatch shows only the
  // first three bytes.
  for (size_t i = 0; i < 4; ++i) bytes[i] = ColorByteOfText(edits[i]->text());
  ShowSwatchColor(swatch, bytes[0], bytes[1], bytes[2]);
  return bytes;
}

void ChooseColorIntoEdits(QWidget* parent, const TColorEdits& edits) {
  QColor color(ColorByteOfText(edits[0]->text()), ColorByteOfText(edits[1]->text()), ColorByteOfText(edits[2]->text()));
  if (!ChooseLumaGRIDColor(parent, color)) return;
  // The rounded text decides the colour that is read back: a chosen 200 gives 0.784, is written as
  // "0.780" and reads as byte 199.
  edits[0]->SetText(FormatColorComponent(color.red() / 255.0f));
  edits[1]->SetText(FormatColorComponent(color.green() / 255.0f));
  edits[2]->SetText(FormatColorComponent(color.blue() / 255.0f));
}
