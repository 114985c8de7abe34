#pragma once
// The wave editor: one sheet per open wave file, each a waveform edit control under a range
// bar, with the transport (play, loop or skip the marked range, record into the file), the
// scroll modes, a level meter, and the zoom, range and edit commands on the marked range
// and the wave clipboard.
//
// Every open wave file has its sheet here: the wave file manager asks OpenFileSheet and
// uses the sheet's file object. Streams stop before a sheet closes and before any command
// that changes samples, so no stream reads or writes a file that is going or changing.
#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/WaveEditorStream.h"
#include "foundation/Globale_ProgramState.h"  // TColor
#include "ui/Form_Editor.h"

class QHBoxLayout;
class QLabel;
class QMenu;
class QAction;
class QScrollBar;
class QToolButton;
class TKELOpenDialog;
class TMouseUpDownEdit;
class TGlobalWaveDateiManager;
class TWaveAussteuerungControl;
class TWaveDatei;
class TWaveEditControl;
class TScrollZoomBereichBar;

class TFormWaveEditor : public TForm_Editor {
  Q_OBJECT

 public:
  static constexpr const char* LogSource = "MOX Wave-Editor";
  static constexpr uint32_t QuestionTimeOutMs = 20000;
  // 0xRRGGBB.
  static constexpr TColor ColorSheetBereich = 0xDCB4E6;
  static constexpr TColor ColorBarArea = 0xFF00FF;
  static constexpr TColor ColorRecordLocator = 0xFF0000;
  static constexpr TColor ColorPlayLocator = 0x00FF00;

  explicit TFormWaveEditor(QWidget* parent = nullptr, TGlobalWaveDateiManager* manager = nullptr);
  ~TFormWaveEditor() override;

  // ---- Sheets ----
  TDateiSheet* OpenFileSheet(const std::string& fileName) override;
  void CloseFileSheet(const std::string& fileName) override;
  bool CloseActiveSheet() override;
  void ActiveSheetChanged() override;
  bool GetActiveWaveEditControl(TWaveEditControl*& control);
  TWaveEditControl* ActiveControl();
  // The edit control of a file's sheet; null without one.
  TWaveEditControl* ControlOfFile(const std::string& fileName) const;
  void CloseAll();
  // The file object of a file's sheet, made when there is none; null when it would not open.
  TWaveDatei* SheetFileFor(const std::string& fileName);

  // ---- Files ----
  // "Open / New...": the open dialog, then the chosen name through the wave file manager.
  void OpenOrNew();
  // Opens a name as a file the user has just chosen (a new one asks its format); true
  // when it has a sheet.
  bool OpenChosenFile(const std::string& fileName);
  // Closes and opens the active file again; a file in use rebuilds its level files.
  void Reopen();
  // "Settings...": the settings dialog; on OK the streams stop.
  void Properties();
  // The open dialog ("Open a wave file..."), also lent to other windows; true when a file
  // was chosen (the dialog's GetFileName).
  TKELOpenDialog& OpenDialog() const { return *OpenDialog_WAV_Files; }
  bool ExecuteOpenDialog();
  // The missing-file question's "Select another file" for a wave file: the open dialog at
  // folder/name; the chosen name, empty when cancelled.
  std::string SelectMissingFile(const std::string& folder, const std::string& name);
  // Runs the open dialog instead of its modal loop (tests).
  std::function<bool(TKELOpenDialog& dialog)> RunOpenDialog;
  // A file written anew in its place (the WAVE export): its sheet builds the levels again
  // and shows the whole file, or closes when asked.
  void FileRewritten(const std::string& fileName, bool close);
  // Only every name a ".WAV" (any case): each is opened as a chosen file.
  void FilesDropped(const std::vector<std::string>& files, QPoint dropPoint) override;
  // An explorer drag with at least one ".WAV" is taken; the drop opens its ".WAV" files.
  bool AcceptsExplorerDrag(QObject* source) const;
  bool DropExplorerFiles(QObject* source);

  // ---- Vertical zoom ----
  bool VerticalZoomVisible() const;
  void SetVerticalZoomVisible(bool visible);
  QScrollBar* VerticalZoomBar() const { return TrackBar_VerticalZoom; }
  QMenu* VerticalZoomMenu() const { return PopupMenu_VerticalZoom; }
  // Of the active control, or of the one given.
  void UpdateVerticalZoomBar(TWaveEditControl* control = nullptr);
  void VerticalZoom_Maximum();
  void VerticalZoom_FitToDisplay();
  void VerticalZoom_Normal(TWaveEditControl* control = nullptr);

  // ---- Time edits: locator, shown area, area start, area end ----
  enum TTimeEdit : uint8_t { teLocator = 0, teBereich = 1, teAreaStart = 2, teAreaEnd = 3 };
  TMouseUpDownEdit* TimeEdit(TTimeEdit which) const { return timeEdits_[which]; }
  void UpdateTimeEdits();
  void UpdateTimeEdit(TTimeEdit which);
  // A time edit left (or the mouse let go over it): a valid value is taken.
  void TimeEditExit(TTimeEdit which);

  // ---- Transport ----
  TWaveEditorStream& Stream() { return *stream_; }
  void StartClick();
  void PauseClick();
  // fromControl: the operator's stop.
  void StopClick(bool fromControl);
  // The record button pressed (after the question) or released.
  void RecordClick(bool pressed);
  void ToggleStartStop();
  void StopAll();
  void SetRecordMode(bool on);
  void SetPlayMode(uint8_t mode);
  void SetScrollMode(uint8_t mode);
  // "Change display method": the active sheet's lines or bars, then every sheet's.
  void ToggleDisplayMethod();
  void UpdateDisplayMethodButton();
  void MoveLocatorByMS(int64_t milliseconds);
  void IdleUpdate(QObject* sender, uint32_t nowMs) override;
  // Every column is drawn anew when the window comes to the front.
  void FormActivate() override;

  // ---- Zoom and scroll ----
  void ZoomToSamples(int64_t n);
  void ZoomIn();
  void ZoomOut();
  void ZoomToMilliseconds(int64_t ms);
  void ZoomToPixelsPerSample(int k);
  void ZoomToArea();
  void ZoomAll();
  void ScrollToLocator();
  void ScrollToStart();
  void ScrollToEnd();
  void ScrollToAreaStart();
  void ScrollToAreaEnd();

  // ---- Range ----
  void Unmark();
  void MarkAll();
  void CreateNewArea();
  void AreaStartToZero();
  void AreaEndToEndOfFile();
  void AreaStartToLocator();
  void AreaEndToLocator();

  // ---- Edits on the marked range and the clipboard ----
  void Normalize();
  void Fade();
  void Silence();
  void Delete();
  void Copy();
  void Cut();
  enum TPasteKind : uint8_t { pkInsert = 0, pkOverwrite = 1, pkMix = 2 };
  void Paste(TPasteKind kind);
  void GraphicRefresh();
  void AreaGraphicRefresh();

  QMenu* PopupMenu() const { return PopupMenu_WaveEditor; }
  QAction* SettingsAction() const { return Menu_Properties; }
  TWaveAussteuerungControl* LevelMeter() const { return meter_; }
  QLabel* InfoPanel() const { return Panel_Info; }
  QLabel* EditModeLabel() const { return Label_ActualEditMode; }

  void SaveSettings() override;

 protected:
  // The hidden zoom items' key beside the left Shift, bound where it lies.
  bool event(QEvent* e) override;
  // A key nothing here takes is offered to the main window's shortcuts (F7 hides this
  // window again, the position keys step the locator).
  void keyPressEvent(QKeyEvent* e) override;
  // A double click on a time edit changes the program-wide time format.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildWindow();
  void BuildMenu();
  void BuildVerticalZoom();
  // Zoom, Scroll, Area and Edit: each a button whose menu holds its tool bar's commands.
  void BuildDropDownToolBars(QHBoxLayout* top);
  void BuildTimeEdits();
  void BuildOpenDialog();
  void LayoutTimeEdits();
  void ZoomChange(int position);
  void ReadSettings();
  // Stops the streams and takes the view from them: a sheet goes or its samples change.
  void StopAndDetach();
  void AttachActive();
  void UpdateControlsEnabled();
  void UpdateInfoPanels();
  void UpdateMenu();
  // The clipboard file, when a copy or cut may write it: neither the edited file nor one
  // that commands use.
  bool ClipboardWritable(TWaveEditControl& edited, std::string& clipboard);
  void CopyOrCut(bool cut);
  int Ask(const std::string& text, const std::string& caption, uint32_t flags);
  void Log(const std::string& text);

  TGlobalWaveDateiManager* manager_;
  std::unique_ptr<TWaveEditorStream> stream_;
  TWaveAussteuerungControl* meter_ = nullptr;
  uint32_t nextRefresh_ = 0;

  QWidget* Panel_Oben = nullptr;
  QWidget* Panel_Unten = nullptr;
  QToolButton* SpeedButton_Menu = nullptr;
  QToolButton* SpeedButton_Start = nullptr;
  QToolButton* SpeedButton_Pause = nullptr;
  QToolButton* SpeedButton_Stop = nullptr;
  QToolButton* SpeedButton_Record = nullptr;
  QToolButton* DropDownButton_PlayMode = nullptr;
  QToolButton* DropDownButton_ScrollMode = nullptr;
  QToolButton* SpeedButton_Darstellungsmethode_umschalten = nullptr;
  QToolButton* DropDownButton_Zoom = nullptr;
  QToolButton* DropDownButton_Scroll = nullptr;
  QToolButton* DropDownButton_Area = nullptr;
  QToolButton* DropDownButton_Edit = nullptr;
  std::vector<QAction*> rangeActions_;  // enabled only with a marked range
  QToolButton* SpeedButton_ZoomIn = nullptr;
  QToolButton* SpeedButton_ZoomOut = nullptr;
  QToolButton* SpeedButton_Zoom_alles = nullptr;
  QToolButton* SpeedButton_CallWindowsMixer = nullptr;
  QString mixerProgram_;
  QLabel* Label_ActualEditMode = nullptr;
  QLabel* Panel_Info = nullptr;
  QLabel* Panel_FileSize = nullptr;
  QLabel* Panel_FreeDiskSpace = nullptr;
  QMenu* PopupMenu_WaveEditor = nullptr;
  QMenu* PopupMenu_VerticalZoom = nullptr;
  QWidget* Panel_VerticalZoom = nullptr;
  QScrollBar* TrackBar_VerticalZoom = nullptr;
  QWidget* Panel_LocatorAndArea = nullptr;
  std::array<TMouseUpDownEdit*, 4> timeEdits_{};
  TKELOpenDialog* OpenDialog_WAV_Files = nullptr;
  QAction* Menu_Properties = nullptr;
  QAction* Menu_Reopen = nullptr;
  bool updatingZoomBar_ = false;
  QAction* Menu_Close = nullptr;
  QAction* Menu_CloseAll = nullptr;
  QAction* Menu_GraphicRefresh = nullptr;
  QAction* Menu_AreaGraphicRefresh = nullptr;
  QAction* Menu_Cut = nullptr;
  QAction* Menu_Copy = nullptr;
  QAction* Menu_PasteInsert = nullptr;
  QAction* Menu_PasteOverwrite = nullptr;
  QAction* Menu_PasteMix = nullptr;
  QAction* Menu_Unmark = nullptr;
  QAction* Menu_Normalize = nullptr;
  QAction* Menu_Fade = nullptr;
  QAction* Menu_Silence = nullptr;
  QAction* Menu_Delete = nullptr;
};
