#pragma once
// The editor of Z-LNK fade commands: TZLNKFadeCommandEditor (registered for
// TZLNKLampCommand) and its dialog "Edit fade-command" with the target brightness and the
// fade curve, each with its "all selected" box. The flash editor builds on both. Curve
// names are taken when they are empty or name an existing file; the edits take files
// dragged from the explorer. User-interface thread only.
#include <QString>
#include <cstdint>
#include <functional>
#include <string>

#include "ui/CustomCommandEditor_DLG.h"

class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLineEdit;
class QPushButton;

class TZLNKFadeCommandEditor : public TCustomCommandEditor {
 public:
  TCommandEditorFormClass GetFormClass() const override;
  void LoadFromCommand() override;
  void ApplyToCommand(TCustomCommand* command) override;
};

class TForm_ZLNKFadeCommandEditor : public TForm_CustomCommandEditor {
  Q_OBJECT

 public:
  explicit TForm_ZLNKFadeCommandEditor(QWidget* parent = nullptr);

  void UpdateControls(QObject* sender) override;

  // ---- Handlers ----
  void Edit_BrightnessExit();
  void Edit_CurveExit();
  void Button_BrowseCurveClick();

  // ---- Working values ----
  int32_t Brightness = 100;
  std::string CurveName;

  // ---- Controls ----
  QWidget* TabSheet_Parameters = nullptr;
  QGroupBox* GroupBox_Brightness = nullptr;
  QLineEdit* Edit_Brightness = nullptr;
  QCheckBox* CheckBox_Selected_Brightness = nullptr;
  QGroupBox* GroupBox_Curve = nullptr;
  QLineEdit* Edit_Curve = nullptr;
  QPushButton* Button_BrowseCurve = nullptr;
  QCheckBox* CheckBox_Selected_CurveName = nullptr;

 protected:
  // A curve group (edit, "browse", "all selected") in the next row of the page.
  QGroupBox* AddCurveGroup(const char* groupName, const char* caption, const char* editName, QLineEdit*& edit,
                           const char* buttonName, QPushButton*& button, const char* boxName, QCheckBox*& box);
  // The typed name is taken when it is empty or names an existing file, else the edit
  // shows the working name again.
  void CurveEditExit(QLineEdit* edit, std::string& name);
  // A dropped file becomes the working name at once.
  void TakeDroppedCurve(QLineEdit* edit, std::string& name);
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The curve edits show names without running their change handler.
  static void SetTextQuietly(QLineEdit* edit, const std::string& text);

  QGridLayout* PageGrid = nullptr;
  int NextRow = 0;
};

// The curve editor's open dialog for curve files (".CRV"), preset with fileName; true with
// the chosen name, false without a curve editor. Tests install a stand-in; nullptr returns
// to the curve editor's dialog.
using TCurveFileChooser = std::function<bool(QWidget* parent, std::string& fileName)>;
void SetCurveFileChooser(TCurveFileChooser chooser);
bool ChooseCurveFile(QWidget* parent, std::string& fileName);

// The text of the brightness edit without its first "%" and trailing blanks as a number;
// false when it is none.
bool ParseBrightnessText(const QString& text, int32_t& value);

// The one editor object of fade commands; nullptr before the unit's start.
extern TZLNKFadeCommandEditor* ZLNKFadeCommandEditor;

// Unit start and end ("ZLNKLampCommandEditor_DLG").
void InitUnit_ZLNKLampCommandEditor_DLG();
void FinalizeUnit_ZLNKLampCommandEditor_DLG();
