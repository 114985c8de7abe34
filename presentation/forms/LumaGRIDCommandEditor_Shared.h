#pragma once
// What the 3D command editors share: the device capabilities their option lists are marked
// with, the colour, curve and picture choosers (one picture dialog kept for all of them),
// the number texts of their edits and a few control builders.
//
// User-interface thread only.
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "renderer/KEL_D3D_Image_DrawStates.h"

class QAbstractButton;
class QCheckBox;
class QColor;
class QFont;
class QSpinBox;
class QWidget;
class TKELOpenPictureDialog;
class TKELPanel;
class TMouseUpDownEdit;

// ---- Device capabilities ----
// The capabilities the renderer kept from its device (the defaults before it has one, or
// those a test set), after marking the renderer's option rows with them, as a dialog does
// before it fills its lists.
TKEL_DeviceParameterCaps MarkLumaGRIDOptionRows();
// A test's own capabilities; nullopt goes back to the renderer's.
void SetLumaGRIDEditorDeviceCaps(std::optional<TKEL_DeviceParameterCaps> caps);

// ---- Choosers ----
// Each returns true with the chosen value; tests install their own (nullptr: the dialogs).
using TLumaGRIDColorChooser = std::function<bool(QWidget* parent, QColor& color)>;
using TLumaGRIDFileChooser = std::function<bool(QWidget* parent, std::string& fileName)>;
void SetLumaGRIDColorChooser(TLumaGRIDColorChooser chooser);
void SetLumaGRIDCurveFileChooser(TLumaGRIDFileChooser chooser);
void SetLumaGRIDPictureFileChooser(TLumaGRIDFileChooser chooser);
void SetLumaGRID3DModelFileChooser(TLumaGRIDFileChooser chooser);
using TLumaGRIDFontChooser = std::function<bool(QWidget* parent, QFont& font)>;
void SetLumaGRIDFontChooser(TLumaGRIDFontChooser chooser);
bool ChooseLumaGRIDColor(QWidget* parent, QColor& color);
// The curve editor's open dialog for curve files, starting at fileName; false without a
// curve editor.
bool ChooseLumaGRIDCurveFile(QWidget* parent, std::string& fileName);
// The picture dialog of the image-file registry, starting at fileName.
bool ChooseLumaGRIDPictureFile(QWidget* parent, std::string& fileName);
// The open dialog of the 3D model types, starting at fileName (kept like the picture dialog).
bool ChooseLumaGRID3DModelFile(QWidget* parent, std::string& fileName);
// The font dialog on font.
bool ChooseLumaGRIDFont(QWidget* parent, QFont& font);
// The one picture dialog, made on first use and kept until the unit's end.
TKELOpenPictureDialog& LumaGRIDOpenPictureDialog();
void FreeLumaGRIDOpenPictureDialog();

// ---- Numbers ----
// The edit's text as a number; false, value unchanged, for text that is no number.
bool ReadEditNumber(const QString& text, float& value);
// The same, writing what the program's exception handler writes for a conversion error
// into the log when the text is no number.
bool ReadEditNumberOrLog(const QString& text, float& value);
// A colour component typed as 0..1: x 255 rounded (halves to even), 0..255; 0 for no number.
uint8_t ColorByteOfText(const QString& text);
// The editors' number texts.
QString FormatColorComponent(float value);  // three decimals at two significant digits
QString FormatSpecularPower(float value);   // three decimals at seven significant digits
QString FormatStageValue(float value);      // three decimals at three significant digits
QString FormatFixed7(float value);          // 7 decimals, untrimmed ("000.5000000")
QString FormatFixed7Trimmed(float value);   // 7 decimals, trailing zeros trimmed ("1.0")

// ---- Controls ----
// A numeric edit stepped by 10 pixels of mouse movement.
TMouseUpDownEdit* MakeValueEdit(QWidget* parent, const char* name);
QSpinBox* MakeSpin(QWidget* parent, const char* name, int minimum, int maximum);
// The spin's number when its text is a whole one; false for empty or partial text.
bool SpinTextValue(const QSpinBox* spin, int32_t& value);
// Shows value unless the spin has the focus and keepFocused is set.
void ShowSpinValue(QSpinBox* spin, int value, bool keepFocused = true);
// Sets a box or button without running its handlers.
void SetCheckedQuietly(QAbstractButton* box, bool on);
// A relative and an absolute box that exclude each other.
void MakeExclusivePair(QCheckBox* a, QCheckBox* b);
// A colour swatch that runs onClick when clicked.
TKELPanel* MakeSwatch(QWidget* parent, const char* name, std::function<void()> onClick);
// The swatch's colour from three bytes; its parent is repainted.
void ShowSwatchColor(TKELPanel* swatch, uint8_t r, uint8_t g, uint8_t b);

// ---- Colour groups: the R, G, B, A edits of one colour and its swatch ----
using TColorEdits = std::array<TMouseUpDownEdit*, 4>;
// The edits' bytes (ColorByteOfText), shown on the swatch.
std::array<uint8_t, 4> ShowColorEdits(const TColorEdits& edits, TKELPanel* swatch);
// The colour dialog on the edits' R, G, B; the chosen bytes / 255 go into those three edits
// (the alpha stays), whose change handlers store them.
void ChooseColorIntoEdits(QWidget* parent, const TColorEdits& edits);
// A unit's re-entry flag, set for a scope and then as it was.
class TReentryScope {
 public:
  explicit TReentryScope(bool& flag) : flag_(flag), saved_(flag) { flag_ = true; }
  ~TReentryScope() { flag_ = saved_; }
  TReentryScope(const TReentryScope&) = delete;
  TReentryScope& operator=(const TReentryScope&) = delete;

 private:
  bool& flag_;
  bool saved_;
};
