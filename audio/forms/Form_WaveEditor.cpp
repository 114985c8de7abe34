/*
 * Runs the wave editor window, with one sheet per file and a single stream object that plays or
 * records the active sheet. Buttons, menus and shortcuts call small methods that look up the
 * active control, do nothing without one, and then act on the control, its file or the stream. The
 * stream points into the active sheet, so it is stopped and detached before a sheet closes and
 * attached again once the active sheet is settled. IdleUpdate polls stream and control and carries
 * their state back to buttons and panels. Edits stop the streams, change the file and then redraw.
 */
#include "audio/forms/Form_WaveEditor.h"

#include <QAction>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>

#include "audio/GlobalWaveDatei_Manager.h"
#include "audio/WaveDatei.h"
#include "audio/forms/FadeSettings_DLG.h"
#include "audio/forms/SetNewWaveSettings_DLG.h"
#include "audio/forms/WaveEditControl.h"
#include "audio/forms/Wave_SpurControl.h"
#include "editor/Form_MehrspurEditor.h"
#include "editor/MehrspurEditor_Peers.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_FileRoutines.h"
#include "foundation/Globale_Routines.h"
#include "foundation/Program_Log.h"
#include "foundation/UserDialogs.h"
#include "project/GlobalMedia_Manager.h"
#include "ui/KEL_Components.h"
#include "ui/MOX_WindowServices.h"
#include "ui/PhysicalKeys.h"
#include "ui/ScrollZoomBereichBar.h"
#include "ui/WaveAussteuerung_Component.h"

namespace {

constexpr const char* kSection = "FormWaveEditor";

// Rounds by the current floating-point mode, by default halves to the even neighbour: 2.5 becomes
// 2 and 3.5 becomes 4.
int64_t RoundHalfEven(double v) { return int64_t(std::nearbyint(v)); }

QToolButton* MakeButton(QWidget* parent, QHBoxLayout* layout, const char* name, const char* text,
                        const char* hint) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(text);
  b->setToolTip(hint);
  b->setAutoRaise(true);
  layout->addWidget(b);
  return b;
}

}  // namespace

// The order counts: widgets come first because the stream's callbacks and the settings write to
// them, then the stream, then ReadSettings, which passes modes and device values to it. The
// outside hooks are set once the window can serve them.
TFormWaveEditor::TFormWaveEditor(QWidget* parent, TGlobalWaveDateiManager* manager)
    : TForm_Editor(parent, kSection), manager_(manager) {
  Log("Creating Wave editor window");
  SetCaption("WAVE-Editor");
  BuildWindow();
  BuildVerticalZoom();
  BuildTimeEdits();
  BuildOpenDialog();
  BuildMenu();
  Log("Creating Wave editor player...");
  Log("Creating Wave editor recorder...");
  stream_ = std::make_unique<TWaveEditorStream>();
  stream_->ShowLevels = [this](int32_t l, int32_t r) { meter_->SetLevels(l, r); };
  // Goes through SetRecordMode rather than only changing the stream, so that the record button and
  // the locator colours return to playback as well.
  stream_->OnRecordingStoppedByUser = [this] { SetRecordMode(false); };
  stream_->StopIfSoundPlayerBusy = [](uint32_t devID) {
    // The global pointer is read once into a local, so the test and the call use the same object.
    if (TGlobalMediaManager* engine = GlobalMediaManager.load()) engine->StopIfSoundPlayerBusy(int32_t(devID));
  };
  // The media player follows a recording while its "Sync." button is down.
  stream_->OnRecordStartStop = [](bool recording) {
    IMehrspurEditorPeers& peers = MehrspurEditorPeers();
    // The player is left alone while its sync button is up. The play state is tested as well, so
    // it gets no second start or stop.
    if (!peers.MediaPlayerSyncDown()) return;
    if (recording && !peers.MediaPlayerPlaying()) peers.MediaPlayerPlay();
    if (!recording && peers.MediaPlayerPlaying()) peers.MediaPlayerStop();
  };
  Log("Reading Wave editor settings...");
  ReadSettings();
  Log("Creating Wave editor window OK");
  OnSheetHint = [this](QObject*, std::string& extra) {
    TWaveEditControl* c = ActiveControl();
    if (!c) return;
    extra += " (" + std::to_string(c->WaveDatei()->GetSampleRate()) + " Hz)";
    if (c->WaveDatei()->IsReadOnly()) extra += " ReadOnly!";
  };
  // A file made anew asks its format with the new-file dialog.
  InstallNewWaveFormatQuery();
  // A wave track's new reference asks its file with this window's open dialog.
  TWaveSpurControl::SetOpenWaveFileQuery([this](std::string& fileName) {
    // The name goes in as the dialog's preset and comes out as the choice. A cancelled dialog
    // leaves it untouched, and an empty choice counts as no answer.
    OpenDialog_WAV_Files->SetFileName(fileName);
    if (!ExecuteOpenDialog()) return false;
    fileName = OpenDialog_WAV_Files->GetFileName();
    return !fileName.empty();
  });
  SetAcceptFileDrops(true);
  // Every wave file the program opens gets its sheet here.
  if (manager_) manager_->OpenFileSheet = [this](const std::string& name) { return SheetFileFor(name); };
  UpdateControlsEnabled();
}

TFormWaveEditor::~TFormWaveEditor() {
  // The hooks capture this window, so they are cleared before anything is torn down; a later call
  // would reach a destroyed object.
  if (manager_) manager_->OpenFileSheet = nullptr;
  RemoveNewWaveFormatQuery();
  TWaveSpurControl::SetOpenWaveFileQuery(nullptr);
  // The base's destructor closes what is left; the streams must not outlive the sheets.
  StopAndDetach();
  destroying_ = true;
  // Calls the base version by name, which skips this class's refusal to close a file that commands
  // still use. The loop ends when no sheet is left or a close fails.
  while (GetSheetCount() > 0 && TForm_Editor::CloseActiveSheet()) {
  }
  stream_.reset();
}

void TFormWaveEditor::Log(const std::string& text) { WriteLogLine(text, true, LogSource); }

// Lays out the tool bar, the level meter and the info line in the base panel and connects the
// buttons. Enabling and pressed states are not settled here but by UpdateControlsEnabled and
// IdleUpdate.
void TFormWaveEditor::BuildWindow() {
  auto* content = static_cast<QVBoxLayout*>(Panel_EditorBase->layout());
  Panel_Oben = new QWidget(Panel_EditorBase);
  Panel_Oben->setObjectName("Panel_Oben");
  auto* top = new QHBoxLayout(Panel_Oben);
  top->setContentsMargins(2, 2, 2, 2);
  top->setSpacing(2);
  SpeedButton_Menu = MakeButton(Panel_Oben, top, "SpeedButton_Menu", "Menu", "open wave-editor-menu");
  SpeedButton_Start = MakeButton(Panel_Oben, top, "SpeedButton_Start", "Play", "Start");
  SpeedButton_Pause = MakeButton(Panel_Oben, top, "SpeedButton_Pause", "Pause", "Pause");
  SpeedButton_Stop = MakeButton(Panel_Oben, top, "SpeedButton_Stop", "Stop", "Stop");
  SpeedButton_Record = MakeButton(Panel_Oben, top, "SpeedButton_Record", "Rec", "Record");
  for (QToolButton* b : {SpeedButton_Start, SpeedButton_Pause, SpeedButton_Stop, SpeedButton_Record}) {
    // A click toggles these buttons by itself; IdleUpdate then sets them to the real state of the
    // player or recorder.
    b->setCheckable(true);
  }
  DropDownButton_PlayMode = MakeButton(Panel_Oben, top, "DropDownButton_PlayMode", "Normal", "Change playbackmode");
  DropDownButton_ScrollMode = MakeButton(Panel_Oben, top, "DropDownButton_ScrollMode", "None", "Change scrollmode");
  SpeedButton_Darstellungsmethode_umschalten = MakeButton(Panel_Oben, top, "SpeedButton_Darstellungsmethode_umschalten",
                                                          "Lines", "Change display method");
  SpeedButton_ZoomIn = MakeButton(Panel_Oben, top, "RepeatButton_ZoomIn", "<", "Zoom IN (<)");
  SpeedButton_ZoomOut = MakeButton(Panel_Oben, top, "RepeatButton_ZoomOut", ">", "Zoom OUT (>)");
  SpeedButton_Zoom_alles = MakeButton(Panel_Oben, top, "SpeedButton_Zoom_alles", "All", "Display all");
  BuildDropDownToolBars(top);
  Label_ActualEditMode = new QLabel(" Idle", Panel_Oben);
  Label_ActualEditMode->setObjectName("Label_ActualEditMode");
  top->addWidget(Label_ActualEditMode);
  auto* dragPanel = new TPanelDisableGray(Panel_Oben);
  dragPanel->setObjectName("PanelDisableGray_BeginWaveDragging");
  dragPanel->setText("Drag");
  dragPanel->setToolTip(
      "Drag to multitrack-editor wave-track to create a \"wave-reference-command\" playing the actual wave-file "
      "(or marked area)");
  top->addWidget(dragPanel);
  connect(dragPanel, &QToolButton::clicked, this, [this] {
    if (TWaveEditControl* c = ActiveControl()) c->StartFileDrag();
  });
  SpeedButton_CallWindowsMixer =
      MakeButton(Panel_Oben, top, "SpeedButton_CallWindowsMixer", "Mixer", "Open Windows Play/Record Control-panel");
  // The desktop's sound control, started on its own (no shell), when it is installed.
  mixerProgram_ = QStandardPaths::findExecutable("pavucontrol");
  connect(SpeedButton_CallWindowsMixer, &QToolButton::clicked, this, [this] {
    // The path is empty when the program was not found; UpdateControlsEnabled keeps the button
    // disabled in that case.
    if (!mixerProgram_.isEmpty()) QProcess::startDetached(mixerProgram_, {});
  });
  top->addStretch(1);
  content->insertWidget(0, Panel_Oben);

  auto* playModes = new QMenu(DropDownButton_PlayMode);
  const std::pair<const char*, const char*> playTexts[] = {
      {"Normal", "Playmode: Normal"}, {"Loop", "Playmode: Loop area"}, {"Exclude", "Playmode: Exclude area"}};
  for (uint8_t m = 0; m < 3; ++m) {
    // The loop index is the mode number, so the order of these texts has to match the list in
    // SetPlayMode. The scroll modes below depend on SetScrollMode in the same way.
    playModes->addAction(playTexts[m].second, this, [this, m] { SetPlayMode(m); });
  }
  DropDownButton_PlayMode->setMenu(playModes);
  DropDownButton_PlayMode->setPopupMode(QToolButton::InstantPopup);
  auto* scrollModes = new QMenu(DropDownButton_ScrollMode);
  const char* scrollTexts[] = {"Scrollmode: None", "Scrollmode: Pages", "Scrollmode: Soft"};
  for (uint8_t m = 0; m < 3; ++m) {
    scrollModes->addAction(scrollTexts[m], this, [this, m] { SetScrollMode(m); });
  }
  DropDownButton_ScrollMode->setMenu(scrollModes);
  DropDownButton_ScrollMode->setPopupMode(QToolButton::InstantPopup);

  connect(SpeedButton_Start, &QToolButton::clicked, this, [this] { StartClick(); });
  connect(SpeedButton_Pause, &QToolButton::clicked, this, [this] { PauseClick(); });
  connect(SpeedButton_Stop, &QToolButton::clicked, this, [this] { StopClick(true); });
  // Passes on the state the button has just toggled to, so RecordClick can tell entering record
  // mode from leaving it.
  connect(SpeedButton_Record, &QToolButton::clicked, this, [this](bool on) { RecordClick(on); });
  connect(SpeedButton_Darstellungsmethode_umschalten, &QToolButton::clicked, this, [this] { ToggleDisplayMethod(); });
  connect(SpeedButton_ZoomIn, &QToolButton::clicked, this, [this] { ZoomIn(); });
  connect(SpeedButton_ZoomOut, &QToolButton::clicked, this, [this] { ZoomOut(); });
  connect(SpeedButton_Zoom_alles, &QToolButton::clicked, this, [this] { ZoomAll(); });
  SpeedButton_ZoomIn->setAutoRepeat(true);
  SpeedButton_ZoomOut->setAutoRepeat(true);

  auto* meterPanel = new QWidget(Panel_EditorBase);
  meterPanel->setObjectName("Panel_Aussteuerung");
  meterPanel->setFixedHeight(24);
  auto* meterLayout = new QHBoxLayout(meterPanel);
  meterLayout->setContentsMargins(0, 0, 0, 0);
  meter_ = new TWaveAussteuerungControl(meterPanel);
  meterLayout->addWidget(meter_, 1);
  auto* lr = MakeButton(meterPanel, meterLayout, "SpeedButton_LR", "L  R", "Reset maximum values");
  connect(lr, &QToolButton::clicked, this, [this] { meter_->ResetMaxima(); });
  content->addWidget(meterPanel);

  Panel_Unten = new QWidget(Panel_EditorBase);
  Panel_Unten->setObjectName("Panel_Unten");
  auto* bottom = new QHBoxLayout(Panel_Unten);
  bottom->setContentsMargins(2, 0, 2, 0);
  Panel_Info = new QLabel(Panel_Unten);
  Panel_Info->setObjectName("Panel_Info");
  Panel_FileSize = new QLabel(Panel_Unten);
  Panel_FileSize->setObjectName("Panel_FileSize");
  Panel_FreeDiskSpace = new QLabel(Panel_Unten);
  Panel_FreeDiskSpace->setObjectName("Panel_FreeDiskSpace");
  Panel_FreeDiskSpace->setAutoFillBackground(true);
  // Panels of their own size: the free space changes while anything writes to the drive,
  // and a text that resized its panel would lay out and repaint the whole window each pass.
  for (QLabel* panel : {Panel_FileSize, Panel_FreeDiskSpace})
    panel->setFixedSize(panel->fontMetrics().horizontalAdvance(QStringLiteral("000000000000000")) + 8,
                        panel->sizeHint().height());
  bottom->addWidget(Panel_Info, 1);
  bottom->addWidget(Panel_FileSize);
  bottom->addWidget(Panel_FreeDiskSpace);
  content->addWidget(Panel_Unten);
}

// Builds the four drop-down menus from tables, each row giving object name, text, action and
// whether a marked range is needed.
void TFormWaveEditor::BuildDropDownToolBars(QHBoxLayout* top) {
  struct TItem {
    const char* name;
    const char* hint;
    std::function<void()> run;
    bool needsRange;
  };
  const auto dropDown = [&](const char* name, const char* text, const char* hint, std::initializer_list<TItem> items) {
    QToolButton* b = MakeButton(Panel_Oben, top, name, text, hint);
    auto* menu = new QMenu(b);
    menu->setToolTipsVisible(true);
    for (const TItem& item : items) {
      // The function object is copied into the connection, so the action still works after the
      // table that held it is gone.
      QAction* a = menu->addAction(item.hint, this, item.run);
      a->setObjectName(item.name);
      // Collected so that IdleUpdate can switch these entries together as the marked range comes
      // and goes.
      if (item.needsRange) rangeActions_.push_back(a);
    }
    b->setMenu(menu);
    b->setPopupMode(QToolButton::InstantPopup);
    return b;
  };
  DropDownButton_Zoom = dropDown(
      "DropDownButton_Zoom", "Zoom", "Zoom",
      {{"RepeatButton_ZoomIn", "Zoom IN (<)", [this] { ZoomIn(); }, false},
       {"RepeatButton_ZoomOut", "Zoom OUT (>)", [this] { ZoomOut(); }, false},
       {"SpeedButton_Zoom_Bereich", "Show marked area", [this] { ZoomToArea(); }, true},
       {"SpeedButton_Zoom_alles", "Display all", [this] { ZoomAll(); }, false},
       {"SpeedButton_1min", "Zoom to 1 minute", [this] { ZoomToMilliseconds(60000); }, false},
       {"SpeedButton_10s", "Zoom to 10 seconds", [this] { ZoomToMilliseconds(10000); }, false},
       {"SpeedButton_1s", "Zoom to 1 second", [this] { ZoomToMilliseconds(1000); }, false},
       {"SpeedButton_1zs", "Zoom to 0,1 second", [this] { ZoomToMilliseconds(100); }, false},
       {"SpeedButton_1zu10", "Zoom to 1 Sample = 3 Pixel", [this] { ZoomToPixelsPerSample(3); }, false}});
  DropDownButton_Scroll = dropDown(
      "DropDownButton_Scroll", "Scroll", "Scroll",
      {{"SpeedButton_Locator", "Scroll to locator", [this] { ScrollToLocator(); }, false},
       {"SpeedButton_Anfang", "Scroll to start", [this] { ScrollToStart(); }, false},
       {"SpeedButton_Ende", "Scroll to end", [this] { ScrollToEnd(); }, false},
       {"SpeedButton_MarkedSampleStart", "Scroll to area-start", [this] { ScrollToAreaStart(); }, true},
       {"SpeedButton_MarkedSampleStop", "Scroll to area-end", [this] { ScrollToAreaEnd(); }, true}});
  DropDownButton_Area = dropDown(
      "DropDownButton_Area", "Area", "Area",
      {{"SpeedButton_Bereich_unmarkieren", "unmark area", [this] { Unmark(); }, true},
       {"SpeedButton_Bereich_alles", "Mark all", [this] { MarkAll(); }, false},
       {"SpeedButton_Bereich_Neu", "Create a new area with the mouse", [this] { CreateNewArea(); }, false},
       {"SpeedButton_Bereich_Anfang", "Area-start to 0", [this] { AreaStartToZero(); }, false},
       {"SpeedButton_Bereich_Ende", "Area-end to end of file", [this] { AreaEndToEndOfFile(); }, false},
       {"SpeedButton_BereichAnfang_Locator", "Area-start to Locator", [this] { AreaStartToLocator(); }, false},
       {"SpeedButton_BereichEnde_Locator", "Area-end to Locator", [this] { AreaEndToLocator(); }, false}});
  DropDownButton_Edit = dropDown(
      "DropDownButton_Edit", "Edit", "Edit",
      {{"SpeedButton_NormalizeArea", "Normalize marked area", [this] { Normalize(); }, true},
       {"SpeedButton_FadeArea", "Fade marked area", [this] { Fade(); }, true},
       {"SpeedButton_SilenceArea", "Marked area becomes silent", [this] { Silence(); }, true},
       {"SpeedButton_DeleteSamplesInArea", "Delete samples in marked area", [this] { Delete(); }, true}});
}

// Builds the popup menu with its shortcuts. Entries whose state depends on the sheet, the range or
// the clipboard file are kept in members for UpdateMenu.
void TFormWaveEditor::BuildMenu() {
  PopupMenu_WaveEditor = new QMenu(this);
  PopupMenu_WaveEditor->setObjectName("PopupMenu_WaveEditor");
  PopupMenu_WaveEditor->addSection("- Wave editor -");
  const auto add = [this](QMenu* menu, const char* text, QKeySequence key, auto handler) {
    QAction* a = menu->addAction(text, this, handler);
    if (!key.isEmpty()) {
      a->setShortcut(key);
      a->setShortcutContext(Qt::WindowShortcut);
      // A shortcut needs its action on a widget of the window. Adding it to the form as well makes
      // the key work while the popup menu is closed.
      addAction(a);
    }
    return a;
  };
  add(PopupMenu_WaveEditor, "Open / New...", QKeySequence(Qt::Key_F3), [this] { OpenOrNew(); });
  Menu_Close = add(PopupMenu_WaveEditor, "Close", QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { CloseActiveSheet(); });
  Menu_CloseAll = add(PopupMenu_WaveEditor, "Close all", QKeySequence(Qt::CTRL | Qt::Key_F3), [this] { CloseAll(); });
  Menu_Reopen = add(PopupMenu_WaveEditor, "Reopen", {}, [this] { Reopen(); });
  Menu_GraphicRefresh = add(PopupMenu_WaveEditor, "Graphic refresh", {}, [this] { GraphicRefresh(); });
  QMenu* area = PopupMenu_WaveEditor->addMenu("Area");
  Menu_Unmark = add(area, "Unmark", QKeySequence(Qt::CTRL | Qt::Key_Y), [this] { Unmark(); });
  add(area, "Mark all", {}, [this] { MarkAll(); });
  add(area, "Create new...", {}, [this] { CreateNewArea(); });
  add(area, "Start to zero", {}, [this] { AreaStartToZero(); });
  add(area, "End to end of file", {}, [this] { AreaEndToEndOfFile(); });
  add(area, "Start to locator", {}, [this] { AreaStartToLocator(); });
  add(area, "End to locator", {}, [this] { AreaEndToLocator(); });
  Menu_AreaGraphicRefresh = add(area, "Graphic refresh", {}, [this] { AreaGraphicRefresh(); });
  QMenu* edit = PopupMenu_WaveEditor->addMenu("Edit");
  Menu_Normalize = add(edit, "Normalize...", QKeySequence(Qt::CTRL | Qt::Key_N), [this] { Normalize(); });
  Menu_Fade = add(edit, "Fade...", QKeySequence(Qt::CTRL | Qt::Key_F), [this] { Fade(); });
  Menu_Silence = add(edit, "Silence...", QKeySequence(Qt::CTRL | Qt::Key_S), [this] { Silence(); });
  Menu_Delete = add(edit, "Delete", QKeySequence(Qt::Key_Delete), [this] { Delete(); });
  edit->addSeparator();
  Menu_Cut = add(edit, "Cut", QKeySequence(Qt::CTRL | Qt::Key_X), [this] { Cut(); });
  Menu_Copy = add(edit, "Copy", QKeySequence(Qt::CTRL | Qt::Key_C), [this] { Copy(); });
  Menu_PasteInsert = add(edit, "Paste Insert", QKeySequence(Qt::CTRL | Qt::Key_V), [this] { Paste(pkInsert); });
  Menu_PasteOverwrite = add(edit, "Paste Overwrite", {}, [this] { Paste(pkOverwrite); });
  Menu_PasteMix = add(edit, "Paste Mix in", {}, [this] { Paste(pkMix); });
  Menu_Properties = add(PopupMenu_WaveEditor, "Settings...", {}, [this] { Properties(); });
  // Hidden: the space bar starts and stops.
  auto* startStop = new QAction("[Start / Stop]", this);
  startStop->setShortcut(QKeySequence(Qt::Key_Space));
  startStop->setShortcutContext(Qt::WindowShortcut);
  connect(startStop, &QAction::triggered, this, [this] { ToggleStartStop(); });
  addAction(startStop);
  // The state of the entries is brought up to date just before the menu shows. The edit methods
  // test sheet and range again themselves, since a shortcut does not pass through the menu.
  connect(PopupMenu_WaveEditor, &QMenu::aboutToShow, this, [this] { UpdateMenu(); });
  connect(SpeedButton_Menu, &QToolButton::clicked, this, [this] { PopupMenu_WaveEditor->popup(QCursor::pos()); });
}

void TFormWaveEditor::ReadSettings() {
  // The open dialog starts at the last file while it exists, else in the sound folder.
  const std::string last = ReadGlobalString(kSection, "WAV_FileName", "");
  if (!last.empty() && FileExistsOrURL(last)) {
    OpenDialog_WAV_Files->SetFileName(last);
  } else {
    OpenDialog_WAV_Files->SetInitialDir((BasePath / "Sound").string());
  }
  SetVerticalZoomVisible(ReadGlobalBool(kSection, "Panel_VerticalZoom_Visible", VerticalZoomVisible()));
  Panel_LocatorAndArea->setFixedWidth(
      std::max(40, ReadGlobalInteger(kSection, "Panel_LocatorAndArea_Width", Panel_LocatorAndArea->width())));
  // Goes through the setter, so the stream and the button's caption change together; the stream
  // must therefore exist already.
  SetScrollMode(uint8_t(ReadGlobalInteger(kSection, "ScrollMode", 0)));
  SetPlayMode(uint8_t(ReadGlobalInteger(kSection, "PlayMode", 0)));
  // Count, size, milliseconds, device: a stored millisecond value recomputes the size.
  for (auto [object, prefix] : {std::pair<TWaveStreamObject*, const char*>{&stream_->Player(), "WavePlayer_"},
                                {&stream_->Recorder(), "WaveRecorder_"}}) {
    const std::string p = prefix;
    // Each value falls back to what the object already has, so a missing entry changes nothing.
    object->SetBlockAnzahl(ReadGlobalInteger(kSection, p + "BlockAnzahl", object->GetBlockAnzahl()));
    object->SetBlockSize(ReadGlobalInteger(kSection, p + "BlockSize", object->GetBlockSize()));
    object->SetBlockSizeMS(ReadGlobalInteger(kSection, p + "BlockSizeMS", object->GetBlockSizeMS()));
    // The device number is stored as a signed integer: the player's unused device 0xFFFFFFFE is
    // written as -2 and the cast brings it back unchanged.
    object->SetDevID(uint32_t(ReadGlobalInteger(kSection, p + "DevID", int32_t(object->GetDevID()))));
  }
}

// Writes under the same names that ReadSettings reads, so a key renamed in one must be renamed in
// the other. The stream has to exist still, as modes and block values come from it.
void TFormWaveEditor::SaveSettings() {
  WriteGlobalString(kSection, "WAV_FileName", OpenDialog_WAV_Files->GetFileName());
  WriteGlobalBool(kSection, "Panel_VerticalZoom_Visible", VerticalZoomVisible());
  WriteGlobalInteger(kSection, "Panel_LocatorAndArea_Width", Panel_LocatorAndArea->width());
  WriteGlobalInteger(kSection, "ScrollMode", stream_->GetScrollMode());
  WriteGlobalInteger(kSection, "PlayMode", stream_->GetPlayMode());
  for (auto [object, prefix] : {std::pair<TWaveStreamObject*, const char*>{&stream_->Player(), "WavePlayer_"},
                                {&stream_->Recorder(), "WaveRecorder_"}}) {
    const std::string p = prefix;
    WriteGlobalInteger(kSection, p + "BlockAnzahl", object->GetBlockAnzahl());
    WriteGlobalInteger(kSection, p + "BlockSize", object->GetBlockSize());
    WriteGlobalInteger(kSection, p + "BlockSizeMS", object->GetBlockSizeMS());
    WriteGlobalInteger(kSection, p + "DevID", int32_t(object->GetDevID()));
  }
  TForm_Editor::SaveSettings();
}

bool TFormWaveEditor::event(QEvent* e) {
  static constexpr TPhysicalKeyShortcut kZoomKeys[] = {
      {kKeyBesideLeftShift, Qt::NoModifier, "[Zoom in]"},
      {kKeyBesideLeftShift, Qt::ShiftModifier, "[Zoom out]"},
  };
  // Accepting the ShortcutOverride makes Qt deliver the key as a normal key press instead of
  // trying it as a shortcut. Both events arrive for one stroke, so the zoom acts on the press
  // alone; otherwise one stroke would zoom twice.
  if (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(e);
    if (const TPhysicalKeyShortcut* hit = MatchPhysicalKey(*key, kZoomKeys)) {
      e->accept();
      if (e->type() == QEvent::KeyPress) {
        // The match is a pointer into the table, so comparing addresses tells which entry was hit;
        // the first row must stay the zoom-in key.
        if (hit == &kZoomKeys[0]) {
          ZoomIn();
        } else {
          ZoomOut();
        }
      }
      return true;
    }
  }
  return TForm_Editor::event(e);
}

void TFormWaveEditor::keyPressEvent(QKeyEvent* e) {
  TForm_Editor::keyPressEvent(e);
  // Only a key that the base left unused is offered to the main window. When this window is the
  // main window itself, the offer is skipped.
  if (e->isAccepted()) return;
  IMOXMainWindow* main = GetMOXMainWindow();
  if (main && main->MainWindowWidget() != this && main->IsShortCut(*e)) e->accept();
}

// Asks with a time limit. The edits compare the result with their one confirming button, so any
// other result leaves the data unchanged.
int TFormWaveEditor::Ask(const std::string& text, const std::string& caption, uint32_t flags) {
  return TMOXDialogWithTimeOut::MessageBoxWithTimeOut(text, caption, QuestionTimeOutMs, flags);
}

// ---------------------------------------------------------------------------------------
// Sheets

void TFormWaveEditor::StopAndDetach() {
  // Stops first, while the stream still has its control and file, and only then clears both
  // pointers. The null test covers calls made before the stream exists or after it is gone.
  if (!stream_) return;
  StopAll();
  stream_->SetActive(nullptr, nullptr);
}

void TFormWaveEditor::AttachActive() {
  TWaveEditControl* c = ActiveControl();
  // Without an active sheet both pointers become null, so the stream keeps none from a former
  // sheet.
  stream_->SetActive(c, c ? c->WaveDatei() : nullptr);
}

// Opens a file in a new sheet, creating the file if it cannot be loaded. The base makes the sheet;
// this method adds the scroll bar and wave control, links the two and shows the whole file. It
// returns null when the base gives no sheet or the file can be neither opened nor created.
TDateiSheet* TFormWaveEditor::OpenFileSheet(const std::string& fileName) {
  StopAll();
  TDateiSheet* sheet = TForm_Editor::OpenFileSheet(fileName);
  if (sheet) {
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new TScrollZoomBereichBar(sheet);
    auto* control = new TWaveEditControl(sheet, manager_);
    layout->addWidget(bar);
    layout->addWidget(control, 1);
    control->SetDateiName(fileName);
    // An empty name after SetDateiName is the sign that the file was not opened.
    bool opened = !control->GetDateiName().empty();
    if (!opened) {
      // Created new, never over an existing file: a file this editor cannot read stays.
      opened = control->WaveDatei()->CreateNewFile(fileName, 0, false, 0);
    }
    if (opened) {
      // Needed after a creation, because the first call had left the control without a name. The
      // sheet then takes the name the control reports rather than the one passed in.
      control->SetDateiName(fileName);
      sheet->SetDateiName(control->GetDateiName());
      bar->SetSampleRate(int32_t(control->WaveDatei()->GetSampleRate()));
      bar->SetColorBereich(ColorBarArea);
      bar->SetWaveViewControl(control);
      control->SetScrollZoomBar(bar);
      control->SetColor(ColorToRGB(clBtnFace));
      control->SetColorBereich(ColorSheetBereich);
      control->SetSamplePos_links(0);
      control->SetSampleBereich(0);
      control->SetSampleBereich(control->GetSampleCount());
      control->SetPopupMenu(PopupMenu_WaveEditor);
      UpdateVerticalZoomBar(control);
      VerticalZoom_Normal(control);
      OpenDialog_WAV_Files->SetFileName(control->GetDateiName());
    } else {
      // The sheet was made before the file was tried, so a failure has to remove it again.
      TForm_Editor::CloseSheet(sheet);
      sheet = nullptr;
    }
  }
  // Runs after a failure too, since the streams were stopped and the active sheet may have changed
  // in between.
  ActiveSheetChanged();
  UpdateControlsEnabled();
  return sheet;
}

TWaveDatei* TFormWaveEditor::SheetFileFor(const std::string& fileName) {
  // The manager's hook ends here. The sheet is looked up by name after the call, and the caller
  // gets null unless its file is really open.
  OpenFileSheet(fileName);
  TWaveEditControl* c = ControlOfFile(fileName);
  return c && c->WaveDatei()->IsOpen() ? c->WaveDatei() : nullptr;
}

void TFormWaveEditor::CloseFileSheet(const std::string& fileName) {
  // The stream holds pointers to the active control and file, so it lets go of them before a sheet
  // is destroyed. ActiveSheetChanged attaches it to whichever sheet is active afterwards.
  StopAndDetach();
  TForm_Editor::CloseFileSheet(fileName);
  ActiveSheetChanged();
}

bool TFormWaveEditor::CloseActiveSheet() {
  TWaveEditControl* c = ActiveControl();
  // A file that commands still use stays open, except while the program closes. The refusal comes
  // before the streams are touched, so playback goes on.
  if (c && !ProgramClosing.load() && c->FileUsedByCommands()) {
    UpdateControlsEnabled();
    return false;
  }
  StopAndDetach();
  const bool closed = TForm_Editor::CloseActiveSheet();
  ActiveSheetChanged();
  UpdateControlsEnabled();
  return closed;
}

void TFormWaveEditor::CloseAll() {
  // Going backwards keeps the lower indexes valid as pages vanish: with three pages it visits 2, 1
  // and 0. A page that refuses to close is left behind and the loop goes on with the next.
  for (int i = PageControl_Dateien->count() - 1; i >= 0; --i) {
    // Closing a page could remove more than one, so the index is tested again before use.
    if (i >= PageControl_Dateien->count()) continue;
    SetActivePage(PageControl_Dateien->widget(i));
    CloseActiveSheet();
  }
}

// Brings the window in line with the active sheet, or with none: detach the stream, connect the
// control's callbacks, refresh edits and buttons, attach again. Opening and closing sheets end
// here.
void TFormWaveEditor::ActiveSheetChanged() {
  if (!stream_) return;
  StopAndDetach();
  TWaveEditControl* c = ActiveControl();
  if (c) {
    meter_->SetIsStereo(c->WaveDatei()->IsStereo());
    // Moving the locator with the mouse restarts playback from there, and moving a range edge
    // restarts a loop. The OnMove callbacks further down only refresh the time edits.
    c->OnMousemoveLocator = [this](TWaveViewControl*) { stream_->RestartPlaybackAtLocator(); };
    c->OnMouseMoveLocatorRightClick = [this](TWaveViewControl*) { ToggleStartStop(); };
    c->OnMouseMoveMarkedSampleStart = [this](TWaveViewControl*) { stream_->RestartLoopIfPlaying(); };
    c->OnMouseMoveMarkedSampleStop = [this](TWaveViewControl*) { stream_->RestartLoopIfPlaying(); };
    c->OnMoveLocator = [this](TWaveViewControl*) { UpdateTimeEdit(teLocator); };
    c->OnMoveMarkedSampleStart = [this](TWaveViewControl*) { UpdateTimeEdit(teAreaStart); };
    c->OnMoveMarkedSampleStop = [this](TWaveViewControl*) { UpdateTimeEdit(teAreaEnd); };
    c->OnBereichChange = [this](TWaveViewControl*) { UpdateTimeEdit(teBereich); };
    c->OnVerticalZoomChange = [this](TWaveViewControl*) { UpdateVerticalZoomBar(); };
  }
  UpdateTimeEdits();
  UpdateVerticalZoomBar();
  UpdateDisplayMethodButton();
  AttachActive();
  // Comes after the attach, so the stream already has the new sheet when record mode is switched
  // off; a changed sheet thus starts in playback mode.
  SetRecordMode(false);
  UpdateActiveSheetHint();
}

// Gives null when no sheet with a wave control is active. Callers test for that, which lets
// shortcuts arrive at any time.
TWaveEditControl* TFormWaveEditor::ActiveControl() { return FindControlOnActiveSheet<TWaveEditControl>(); }

bool TFormWaveEditor::GetActiveWaveEditControl(TWaveEditControl*& control) {
  control = ActiveControl();
  return control != nullptr;
}

TWaveEditControl* TFormWaveEditor::ControlOfFile(const std::string& fileName) const {
  TDateiSheet* sheet = FindSheetByFileName(fileName);
  if (!sheet) return nullptr;
  TWaveEditControl* found = nullptr;
  for (QObject* child : sheet->children()) {
    // Looks only at direct children of the sheet, where OpenFileSheet puts the control. Null means
    // that the file has no sheet or the sheet no control.
    if (auto* c = qobject_cast<TWaveEditControl*>(child)) found = c;
  }
  return found;
}

// ---------------------------------------------------------------------------------------
// Transport

void TFormWaveEditor::StartClick() {
  if (ActiveControl()) stream_->Start();
}

void TFormWaveEditor::PauseClick() {
  if (ActiveControl()) stream_->Pause();
}

void TFormWaveEditor::StopClick(bool fromControl) {
  if (ActiveControl()) stream_->Stop(fromControl);
}

void TFormWaveEditor::ToggleStartStop() {
  if (ActiveControl()) stream_->ToggleStartStop();
}

void TFormWaveEditor::StopAll() {
  // Also called while the window is built or torn down, hence the test of the stream.
  if (stream_ && ActiveControl()) stream_->StopAll();
}

// Switches the active sheet between playback and recording. The old stream is stopped and the
// recorder's device closed before the mode changes, then the locator colours in the control and
// its bar follow.
void TFormWaveEditor::SetRecordMode(bool on) {
  TWaveEditControl* c = ActiveControl();
  if (c) {
    stream_->Stop(false);
    stream_->Recorder().CloseDevice();
    stream_->SetRecordMode(on);
    c->SetColorLocator(on ? ColorRecordLocator : ColorPlayLocator);
    if (auto* bar = qobject_cast<TScrollZoomBereichBar*>(c->GetScrollZoomBar())) {
      bar->SetColorLocator(on ? ColorRecordLocator : ColorPlayLocator);
    }
  }
  // Without a sheet the button is released whatever was asked. setChecked emits no clicked signal,
  // so RecordClick does not run again.
  SpeedButton_Record->setChecked(c && on);
}

void TFormWaveEditor::RecordClick(bool pressed) {
  if (!pressed) {
    SetRecordMode(false);
    return;
  }
  TWaveEditControl* c = ActiveControl();
  if (!c) {
    // The click has already pressed the button in, so each way out without entering record mode
    // has to release it.
    SpeedButton_Record->setChecked(false);
    return;
  }
  const int answer = Ask("You are now entering the record mode. Place locator at the end of file?",
                         "Confirm action...", MB_YESNOCANCEL | MB_ICONQUESTION);
  if (answer == IDCANCEL) {
    SpeedButton_Record->setChecked(false);
    return;
  }
  SetRecordMode(true);
  // Only a yes moves the locator; a no enters record mode with the locator where it is. The move
  // comes after the mode change, which stops the stream first.
  if (answer == IDYES) c->SetLocator(1073741823);
  // Entering record mode ends with Pause, not Start, so the take is left for the user to begin.
  PauseClick();
}

void TFormWaveEditor::SetPlayMode(uint8_t mode) {
  stream_->SetPlayMode(mode);
  const char* texts[] = {"Normal", "Loop", "Exclude"};
  // The caption changes only for modes 0 to 2, which keeps the index inside the table when a
  // stored setting holds another number.
  if (mode <= 2) DropDownButton_PlayMode->setText(texts[mode]);
}

void TFormWaveEditor::SetScrollMode(uint8_t mode) {
  stream_->SetScrollMode(mode);
  const char* texts[] = {"None", "Pages", "Soft"};
  if (mode <= 2) DropDownButton_ScrollMode->setText(texts[mode]);
}

void TFormWaveEditor::MoveLocatorByMS(int64_t milliseconds) {
  if (ActiveControl()) stream_->MoveLocatorByMS(milliseconds);
}

// Called repeatedly while the program is idle. Position tracking runs on each pass with a visible
// sheet; the state of buttons and panels is refreshed at most every 10 ms. Nothing is done once
// the program is closing and the stream is gone.
void TFormWaveEditor::IdleUpdate(QObject* sender, uint32_t nowMs) {
  if (ProgramClosing.load() && !stream_) return;
  TForm_Editor::IdleUpdate(sender, nowMs);
  // The main window's tool-window lock holds this window too.
  Panel_BaseContent->setEnabled(!ToolsWindowsLocked.load());
  TWaveEditControl* c = ActiveControl();
  if (c && isVisible()) stream_->TrackPosition();
  // The signed difference survives the wrap of the millisecond counter: at 0xFFFFFFFB the next
  // refresh is set to 5, and the difference of -10 still means wait.
  if (int32_t(nowMs - nextRefresh_) < 0 || !isVisible()) return;
  nextRefresh_ = nowMs + 10;
  if (c) {
    if (auto* bar = qobject_cast<TScrollZoomBereichBar*>(c->GetScrollZoomBar())) bar->UpdateHotState();
  }
  const bool active = c != nullptr;
  const bool record = stream_->GetRecordMode();
  // Both states are read once, so the buttons and the mode text of one pass agree with each other.
  const TMediaStatus ps = stream_->Player().GetStatus();
  const TMediaStatus rs = stream_->Recorder().GetStatus();
  for (QToolButton* b : {SpeedButton_Start, SpeedButton_Pause, SpeedButton_Stop, SpeedButton_Record,
                         DropDownButton_PlayMode, DropDownButton_ScrollMode,
                         SpeedButton_Darstellungsmethode_umschalten, DropDownButton_Zoom, DropDownButton_Scroll,
                         DropDownButton_Area, DropDownButton_Edit}) {
    b->setEnabled(active);
  }
  // In record mode the buttons mirror the recorder, otherwise the player. A closed device shows as
  // stopped.
  SpeedButton_Start->setChecked(record ? rs == msRecording : ps == msPlaying);
  SpeedButton_Pause->setChecked(record ? rs == msPaused : ps == msPaused);
  SpeedButton_Stop->setChecked(record ? (rs == msClosed || rs == msStopped) : (ps == msClosed || ps == msStopped));
  // A running recording takes precedence over the mode for creating an area with the mouse.
  const char* mode = rs == msRecording ? " Recording!" : (c && c->GetNewRangeMode()) ? " Create area" : " Idle";
  Label_ActualEditMode->setText(mode);
  const bool range = c && c->HasMarkedRange();
  for (QAction* a : rangeActions_) a->setEnabled(range);
  UpdateInfoPanels();
}

void TFormWaveEditor::FormActivate() {
  TForm_Editor::FormActivate();
  // Requests a redraw over the widest range, so the waveform is fresh whichever part is visible.
  if (TWaveEditControl* c = ActiveControl()) c->InvalidateSampleRange(0, INT_MAX);
}

void TFormWaveEditor::UpdateInfoPanels() {
  TWaveEditControl* c = ActiveControl();
  if (!c) return;
  TWaveDatei* file = c->WaveDatei();
  const int32_t rate = int32_t(file->GetSampleRate());
  // The positions below are formatted by sample rate, so without a valid rate the panels keep
  // their old text.
  if (rate <= 0) return;
  const int fmt = TimeFormat.load();
  // The casts give both branches the common base type, so one reference serves player and
  // recorder.
  TWaveStreamObject& o = stream_->GetRecordMode() ? static_cast<TWaveStreamObject&>(stream_->Recorder())
                                                   : static_cast<TWaveStreamObject&>(stream_->Player());
  // The blocks read as queued, lowest queued and total: "3/1/20" means three blocks are queued
  // now, the number once fell to one, and 20 are in use.
  const std::string info = "Errors: " + std::to_string(o.ErrorCount()) + ", Blocks: " + std::to_string(o.QueuedBlocks()) +
                           "/" + std::to_string(o.MinQueuedBlocks()) + "/" + std::to_string(o.GetBlockAnzahl()) +
                           ", Bufferpos: " + FormatSamplePosition(rate, fmt, true, stream_->GetBufferPos());
  Panel_Info->setText(QString::fromStdString(info));
  Panel_Info->setToolTip(QString::fromStdString("Waveplayer informations:\r\n" + info));
  Panel_FileSize->setText(QString::fromStdString(FormatSamplePosition(rate, fmt, true, file->GetSampleCount())));
  const int64_t free = file->GetFreeDiskFrames();
  // A negative result means the free space is unknown and shows question marks; exactly 0 turns
  // the panel red below.
  Panel_FreeDiskSpace->setText(free < 0 ? "? ? ?" : QString::fromStdString(FormatSamplePosition(rate, fmt, true, free)));
  QPalette pal = Panel_FreeDiskSpace->palette();
  pal.setColor(QPalette::Window, free == 0 ? QColor(Qt::red) : palette().color(QPalette::Button));
  Panel_FreeDiskSpace->setPalette(pal);
}

void TFormWaveEditor::UpdateControlsEnabled() {
  if (IsProgramBusy()) return;
  const bool active = ActiveControl() != nullptr;
  // Enables or disables the direct children of the tool bar in one pass. The menu button is left
  // out, because a first file has to be opened through it.
  for (QObject* child : Panel_Oben->children()) {
    if (auto* w = qobject_cast<QWidget*>(child); w && w != SpeedButton_Menu) w->setEnabled(active);
  }
  Panel_Unten->setEnabled(active);
  // Comes after the loop, which had enabled the mixer button by the sheet alone.
  SpeedButton_CallWindowsMixer->setEnabled(active && !mixerProgram_.isEmpty());
}

void TFormWaveEditor::UpdateMenu() {
  TWaveEditControl* c = ActiveControl();
  const bool range = c && c->HasMarkedRange();
  // Pasting depends on the clipboard file being present, not on a marked range, so it has its own
  // condition.
  const bool clip = c && FileExistsOrURL(GetWaveClipboardFileName());
  Menu_Close->setEnabled(c && !c->FileUsedByCommands());
  Menu_CloseAll->setEnabled(c);
  Menu_GraphicRefresh->setEnabled(c);
  Menu_Reopen->setEnabled(c);
  for (QAction* a : {Menu_Cut, Menu_Copy, Menu_Unmark, Menu_AreaGraphicRefresh, Menu_Normalize, Menu_Fade, Menu_Silence,
                     Menu_Delete}) {
    a->setEnabled(range);
  }
  for (QAction* a : {Menu_PasteInsert, Menu_PasteOverwrite, Menu_PasteMix}) a->setEnabled(clip);
}

void TFormWaveEditor::ToggleDisplayMethod() {
  TWaveEditControl* c = ActiveControl();
  if (!c) return;
  c->ToggleWaveDarstellung();
  UpdateDisplayMethodButton();
}

void TFormWaveEditor::UpdateDisplayMethodButton() {
  TWaveEditControl* active = ActiveControl();
  // Without a sheet the caption falls back to lines.
  const TWaveDarstellung mode = active ? active->GetWaveDarstellung() : Linie;
  SpeedButton_Darstellungsmethode_umschalten->setText(mode == Linie ? "Lines" : "Bars");
  // Every sheet shows the way the active one does.
  for (int i = 0; i < PageControl_Dateien->count(); ++i) {
    for (TWaveEditControl* c : PageControl_Dateien->widget(i)->findChildren<TWaveEditControl*>()) {
      // Only controls that differ are set, so sheets already in this mode are left alone.
      if (c->GetWaveDarstellung() != mode) c->SetWaveDarstellung(mode);
    }
  }
}

// ---------------------------------------------------------------------------------------
// Zoom and scroll

void TFormWaveEditor::ZoomToSamples(int64_t n) {
  // Shows n samples around a centre: the locator if visible, else the visible start of the marked
  // range, else its visible end, else the middle of the view. With n 1000 and the locator at 1500,
  // the view starts at 1000.
  TWaveEditControl* c = ActiveControl();
  if (!c) return;
  const int64_t p = c->GetSamplePos_links();
  const int64_t b = c->GetSampleBereich();
  if (n == b) return;
  const int64_t l = c->GetLocator();
  const int64_t s = c->GetMarkedSampleStart();
  const int64_t e = c->GetMarkedSampleStop();
  int64_t centre = p + b / 2;
  if (p <= l && l <= p + b) {
    centre = l;
  } else if (c->HasMarkedRange() && p <= s && s <= p + b) {
    centre = s;
  } else if (c->HasMarkedRange() && p <= e && e <= p + b) {
    centre = e;
  }
  const int64_t first = centre - n / 2;
  c->SetSamplePos_links(first);
  c->SetSampleBereich(n);
  // Set once more after the width changed, so the final position is asked for with the new width
  // in force.
  c->SetSamplePos_links(first);
}

void TFormWaveEditor::ZoomIn() {
  // Each step shows 80 percent of the samples, so 1000 becomes 800. At 2 samples the product 1.6
  // rounds back to 2, and ZoomToSamples then returns without a change.
  if (TWaveEditControl* c = ActiveControl()) ZoomToSamples(RoundHalfEven(double(c->GetSampleBereich()) * 0.8));
}

void TFormWaveEditor::ZoomOut() {
  // A step out multiplies by 1.2, so it does not exactly undo a step in: 1000 becomes 800 and then
  // 960.
  if (TWaveEditControl* c = ActiveControl()) ZoomToSamples(RoundHalfEven(double(c->GetSampleBereich()) * 1.2));
}

void TFormWaveEditor::ZoomToMilliseconds(int64_t ms) {
  if (TWaveEditControl* c = ActiveControl()) {
    // Turns time into samples by the file's rate: 100 ms at 44100 Hz give 4410 samples.
    ZoomToSamples(RoundHalfEven(double(c->WaveDatei()->GetSampleRate()) / 1000.0 * double(ms)));
  }
}

void TFormWaveEditor::ZoomToPixelsPerSample(int k) {
  TWaveEditControl* c = ActiveControl();
  if (!c) return;
  // Keeps the division below valid for zero or negative input. A 900 pixel wide view at 3 pixels
  // per sample then shows 300 samples, and the outer max keeps at least one.
  k = std::max(1, k);
  const int64_t n = std::max(1, c->ClientWidth() / k);
  const int64_t p = c->GetSamplePos_links();
  const int64_t b = c->GetSampleBereich();
  const int64_t l = c->GetLocator();
  const int64_t s = c->GetMarkedSampleStart();
  const int64_t e = c->GetMarkedSampleStop();
  // Without a visible mark the left edge stays where it is, unlike ZoomToSamples, which keeps the
  // middle. The tests are strict, so a mark exactly on an edge does not move the view.
  int64_t first = p;
  if (p < l && l < p + b) {
    first = l - n / 2;
  } else if (c->HasMarkedRange() && p < s && s < p + b) {
    first = s - n / 2;
  } else if (c->HasMarkedRange() && p < e && e < p + b) {
    first = e - n / 2;
  }
  c->SetSamplePos_links(first);
  c->SetSampleBereich(n);
  c->SetSamplePos_links(first);
}

void TFormWaveEditor::ZoomToArea() {
  TWaveEditControl* c = ActiveControl();
  if (!c || !c->HasMarkedRange()) return;
  const double f = c->GetScrollFaktor();
  // Leaves the fraction f of the view free on each side of the range, so f has to be below one
  // half. With f 0.1, a range of 8000 samples gives a view of 10000 that starts 1000 before the
  // range.
  const int64_t b = RoundHalfEven(double(c->GetMarkedSampleStop() - c->GetMarkedSampleStart()) / (1 - 2 * f));
  c->SetSampleBereich(b);
  // Reads the width back from the control, so the margin fits the width it really took.
  c->SetSamplePos_links(c->GetMarkedSampleStart() - RoundHalfEven(double(c->GetSampleBereich()) * f));
}

void TFormWaveEditor::ZoomAll() {
  if (TWaveEditControl* c = ActiveControl()) {
    c->SetSamplePos_links(0);
    // Asks for the widest possible view instead of looking up the file's length.
    c->SetSampleBereich(INT_MAX);
  }
}

void TFormWaveEditor::ScrollToLocator() {
  // Puts the locator in the middle: at 5000 with 2000 samples visible, the view starts at 4000.
  if (TWaveEditControl* c = ActiveControl()) c->SetSamplePos_links(c->GetLocator() - c->GetSampleBereich() / 2);
}

void TFormWaveEditor::ScrollToStart() {
  if (TWaveEditControl* c = ActiveControl()) {
    c->SetSamplePos_links(0);
    // Unlike ScrollToLocator, this and the following scroll commands move the locator along with
    // the view.
    c->SetLocator(0);
  }
}

void TFormWaveEditor::ScrollToEnd() {
  if (TWaveEditControl* c = ActiveControl()) {
    c->SetSamplePos_links(INT_MAX);
    c->SetLocator(INT_MAX);
  }
}

void TFormWaveEditor::ScrollToAreaStart() {
  TWaveEditControl* c = ActiveControl();
  if (!c || !c->HasMarkedRange()) return;
  c->SetSamplePos_links(c->GetMarkedSampleStart() - c->GetSampleBereich() / 2);
  c->SetLocator(c->GetMarkedSampleStart());
}

void TFormWaveEditor::ScrollToAreaEnd() {
  TWaveEditControl* c = ActiveControl();
  if (!c || !c->HasMarkedRange()) return;
  c->SetSamplePos_links(c->GetMarkedSampleStop() - c->GetSampleBereich() / 2);
  c->SetLocator(c->GetMarkedSampleStop());
}

// ---------------------------------------------------------------------------------------
// Range

void TFormWaveEditor::Unmark() {
  if (TWaveEditControl* c = ActiveControl()) {
    // Equal start and stop mean that nothing is marked. A running loop is then restarted, so that
    // it follows the change at once.
    c->SetMarkedSampleStop(c->GetMarkedSampleStart());
    stream_->RestartLoopIfPlaying();
  }
}

void TFormWaveEditor::MarkAll() {
  if (TWaveEditControl* c = ActiveControl()) {
    c->SetMarkedSampleStart(0);
    c->SetMarkedSampleStop(c->GetSampleCount());
    stream_->RestartLoopIfPlaying();
    c->update();
  }
}

void TFormWaveEditor::CreateNewArea() {
  // Only arms the mode; the mouse then draws the range in the control, and IdleUpdate shows
  // "Create area" meanwhile.
  if (TWaveEditControl* c = ActiveControl()) c->SetNewRangeMode(true);
}

void TFormWaveEditor::AreaStartToZero() {
  if (TWaveEditControl* c = ActiveControl()) {
    c->SetMarkedSampleStart(0);
    stream_->RestartLoopIfPlaying();
  }
}

void TFormWaveEditor::AreaEndToEndOfFile() {
  if (TWaveEditControl* c = ActiveControl()) {
    c->SetMarkedSampleStop(c->GetSampleCount());
    stream_->RestartLoopIfPlaying();
  }
}

void TFormWaveEditor::AreaStartToLocator() {
  if (TWaveEditControl* c = ActiveControl()) {
    // With nothing marked, the other end is first put at the end of the file, so one command
    // yields a usable range: a locator at 30000 in 100000 samples marks 30000 to 100000.
    if (!c->HasMarkedRange()) c->SetMarkedSampleStop(c->GetSampleCount());
    c->SetMarkedSampleStart(c->GetLocator());
    stream_->RestartLoopIfPlaying();
  }
}

void TFormWaveEditor::AreaEndToLocator() {
  if (TWaveEditControl* c = ActiveControl()) {
    // The counterpart for the end: with nothing marked, the start goes to 0, so a locator at 30000
    // marks 0 to 30000.
    if (!c->HasMarkedRange()) c->SetMarkedSampleStart(0);
    c->SetMarkedSampleStop(c->GetLocator());
    stream_->RestartLoopIfPlaying();
  }
}

// ---------------------------------------------------------------------------------------
// Edits. Each stops the streams first: none may read or write samples that move.

void TFormWaveEditor::Normalize() {
  // The dialog runs before the streams stop, so a cancel leaves playback undisturbed. The launcher
  // is null outside the first instance and is therefore tested before use.
  TWaveEditControl* c = ActiveControl();
  if (!c || !c->HasMarkedRange() || !NormalizeSettingsDialog || !NormalizeSettingsDialog->Execute()) return;
  StopAll();
  // A relative normalise finds no peak: the locator stays where it is.
  int32_t peak = int32_t(c->GetLocator());
  const TNormalizeSettingsDialog& d = *NormalizeSettingsDialog;
  // The file method takes one number and a flag for its meaning. The peak goes by reference with
  // the locator as its start value, and on success the locator moves to what it holds.
  if (c->WaveDatei()->Normalize(int32_t(c->GetMarkedSampleStart()), int32_t(c->GetMarkedSampleStop()),
                                d.Absolute ? d.MaxValue : d.Permille, d.Absolute, peak)) {
    c->SetLocator(peak);
  }
  c->InvalidateSampleRange(0, INT_MAX);
}

void TFormWaveEditor::Fade() {
  TWaveEditControl* c = ActiveControl();
  if (!c || !c->HasMarkedRange() || !FadeSettingsDialog || !FadeSettingsDialog->Execute()) return;
  StopAll();
  // The values come from the launcher, which Execute has just filled; they are promille, where
  // 1000 keeps the level.
  c->WaveDatei()->Fade(int32_t(c->GetMarkedSampleStart()), int32_t(c->GetMarkedSampleStop()),
                       FadeSettingsDialog->FromPromille, FadeSettingsDialog->ToPromille);
  c->InvalidateSampleRange(0, INT_MAX);
}

void TFormWaveEditor::Silence() {
  TWaveEditControl* c = ActiveControl();
  if (!c || !c->HasMarkedRange()) return;
  if (Ask("Overwriting WAVE data in marked area with silence", "Are you sure?", MB_OKCANCEL | MB_ICONQUESTION) != IDOK) {
    return;
  }
  // Reached only after the confirmation, so a refusal also leaves the streams running.
  StopAll();
  c->SilenceMarkedRange();
}

void TFormWaveEditor::Delete() {
  TWaveEditControl* c = ActiveControl();
  if (!c || !c->HasMarkedRange()) return;
  if (Ask("Deleting WAVE data in marked area", "Are you sure?", MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
  // Deleting moves the samples behind the range, so the streams must have let go of their
  // positions before.
  StopAll();
  c->DeleteMarkedRange();
}

// Refuses when the clipboard file is the one being edited, or is open in a sheet and used by
// commands, because copying has to close and rewrite it. The name is handed back even on refusal.
bool TFormWaveEditor::ClipboardWritable(TWaveEditControl& edited, std::string& clipboard) {
  clipboard = GetWaveClipboardFileName();
  TWaveEditControl* owner = ControlOfFile(clipboard);
  // Two tests for the same file: by its sheet and by comparing names.
  const bool isEdited = owner == &edited || SameTextLocked(edited.GetDateiName(), clipboard);
  if (isEdited || (owner && owner->FileUsedByCommands())) {
    TMOXDialogWithTimeOut::MessageBoxWithTimeOut("The file [" + clipboard + "] must be closed for copying", "WARNING",
                                                 QuestionTimeOutMs, MB_OK);
    return false;
  }
  return true;
}

void TFormWaveEditor::CopyOrCut(bool cut) {
  TWaveEditControl* c = ActiveControl();
  if (!c || !c->HasMarkedRange()) return;
  std::string clipboard;
  if (!ClipboardWritable(*c, clipboard)) return;
  StopAll();
  // The name is kept because closing the clipboard's sheet changes the active sheet; the control
  // is then looked up again by name instead of trusting the old pointer.
  const std::string edited = c->GetDateiName();
  const bool hadSheet = IsFileOpen(clipboard);
  // The clipboard's own file object goes with its sheet, so the copy writes a closed file.
  if (hadSheet) CloseFileSheet(clipboard);
  c = ControlOfFile(edited);
  if (!c) return;
  if (cut) {
    c->WaveDatei()->CutRangeToFile(int32_t(c->GetMarkedSampleStart()), int32_t(c->GetMarkedSampleStop()), clipboard);
    // The cut samples are gone, so the range is collapsed onto its start.
    c->SetMarkedSampleStop(c->GetMarkedSampleStart());
    // Asks for a width different from the present one, so the setter does not receive an unchanged
    // value after the file became shorter.
    c->SetSampleBereich(c->GetSampleBereich() + 1);
    c->InvalidateSampleRange(0, INT_MAX);
  } else {
    c->WaveDatei()->CopyRangeToFile(int32_t(c->GetMarkedSampleStart()), int32_t(c->GetMarkedSampleStop()), clipboard);
  }
  // Only a clipboard sheet that was open before is opened again. That makes it the active one, so
  // the edited file is brought back to the front.
  if (hadSheet) {
    OpenFileSheet(clipboard);
    ActivateSheetByFileName(edited);
  }
}

void TFormWaveEditor::Copy() { CopyOrCut(false); }
void TFormWaveEditor::Cut() { CopyOrCut(true); }

void TFormWaveEditor::Paste(TPasteKind kind) {
  TWaveEditControl* c = ActiveControl();
  if (!c) return;
  const std::string clipboard = GetWaveClipboardFileName();
  // A paste of the file into itself would read what it writes: it changes nothing.
  if (SameTextLocked(c->GetDateiName(), clipboard) || !c->WaveDatei()->IsCompatibleFile(clipboard)) return;
  // Indexed by the paste kind, so the texts have to stay in the order insert, overwrite, mix.
  static const char* const questions[] = {"Pasting clipboard-data to locator position.",
                                          "Overwriting wave-data at locator position with clipboard-data.",
                                          "Mixing in clipboard-data at locator position."};
  if (Ask(questions[kind], "Are you sure ?", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  StopAll();
  // Locator and view are read before the edit, which may move them.
  const int64_t l = c->GetLocator();
  const int64_t p = c->GetSamplePos_links();
  const int64_t b = c->GetSampleBereich();
  c->SetMarkedSampleStart(l);
  c->SetMarkedSampleStop(l);
  TWaveDatei* file = c->WaveDatei();
  int32_t n = 0;
  switch (kind) {
    case pkInsert: n = file->InsertFile(int32_t(l), clipboard); break;
    case pkOverwrite: n = file->PasteOverwrite(int32_t(l), clipboard); break;
    case pkMix: n = file->PasteMix(int32_t(l), clipboard); break;
  }
  // Leaves the pasted part marked: 500 samples at locator 1000 mark 1000 to 1500. A result of 0
  // leaves the range empty.
  c->SetMarkedSampleStop(c->GetMarkedSampleStart() + n);
  c->InvalidateSampleRange(0, INT_MAX);
  // Both values differ by one from the saved ones, so the setters get a change while the view
  // stays practically in place.
  c->SetSamplePos_links(p + 1);
  c->SetSampleBereich(b + 1);
}

void TFormWaveEditor::AreaGraphicRefresh() {
  TWaveEditControl* c = ActiveControl();
  if (!c || !c->HasMarkedRange()) return;
  const int64_t start = c->GetMarkedSampleStart();
  const int64_t stop = c->GetMarkedSampleStop();
  // The file method takes 32-bit positions, so the end is limited before the cast.
  c->WaveDatei()->RebuildWaveformCache(int32_t(start), int32_t(std::min<int64_t>(stop, INT32_MAX)), true);
  c->InvalidateSampleRange(start, stop);
}

void TFormWaveEditor::GraphicRefresh() {
  TWaveEditControl* c = ActiveControl();
  if (!c) return;
  StopAll();
  // Rebuilds the waveform cache for the whole file. The streams are stopped first, so a recording
  // does not add samples meanwhile.
  c->WaveDatei()->RebuildWaveformCache(0, int32_t(c->GetSampleCount()), true);
  c->InvalidateSampleRange(0, c->GetSampleCount());
  c->update();
}
