// The main window's "Screen" menu and toolbars of the 3D output, and its warp preset menu.
// The output window runs these entries and keeps their states (its periodic update).
#include <QAction>
#include <QMenu>
#include <QProgressBar>
#include <QToolBar>
#include <QToolButton>

#include "editor/Form_MehrspurEditor.h"
#include "foundation/Globale_Routines.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "output/warp/KEL_WarpConfiguration_Manager.h"
#include "ui/KEL_Components.h"

namespace {

// The menu's own items (no action of their own elsewhere) and the actions that show a check.
struct TScreenMenuItem {
  // Doubles as the object name under which the entry is looked up later, so it must match the
  // names used in the shortcut table and the menu lists of BuildScreenMenu.
  const char* Name;
  const char* Caption;
  // Makes the entry able to show a check; whether it is checked is not decided here.
  bool Checkable;
};
// Order does not matter here: the position in the menu comes from the lists in BuildScreenMenu. A
// new row also needs its name in one of those lists, or it exists without being shown.
constexpr TScreenMenuItem kScreenMenuItems[] = {
    {"MI_lumaGRID_ReloadObjects", "Reload-objects", false},
    {"MI_lumaGRID_Maximized", "Maximized", true},
    {"MI_lumaGRID_NoBordersWhenMaximized", "No borders when maximized", true},
    {"MI_lumaGRID_NoBordersWhenWindowed", "No borders when windowed", true},
    {"MI_lumaGRID_Keep_Aspectratio", "Keep aspectratio", true},
    {"MI_lumaGRID_StretchToScreen", "Stretch to screen", true},
    {"MI_lumaGRID_ToggleBlackScreen", "Black screen", true},
    {"MI_lumaGRID_SoftedgeMasks_DefaultBrightness", "Masks to default brightness", false},
    {"MI_lumaGRID_SoftedgeMasks_Brighter", "Masks brighter", false},
    {"MI_lumaGRID_SoftedgeMasks_Darker", "Masks darker", false},
    {"MI_lumaGRID_Softedge_Nonoverlappedareatodefaultbrightness", "Non-overlapped area to default brightness", false},
    {"MI_lumaGRID_Softedge_Nonoverlappedareabrighter", "Non-overlapped area brighter", false},
    {"MI_lumaGRID_Softedge_Nonoverlappedareadarker", "Non-overlapped area darker", false},
};
// These actions are created elsewhere and are only switched to checkable here. They must exist
// before BuildScreenMenu runs, because the result of the lookup is used without a null test.
constexpr const char* kCheckedScreenActions[] = {
    "Action_lumaGRID_EnableDisable", "Action_lumaGRID_Fullscreen", "Action_lumaGRID_StayonTop",
    "Action_lumaGRID_Informations", "Action_lumaGRID_MaximizeToDesktop",
    "Action_lumaGRID_ActualCamera_EnabledSyncronizedToProject", "Action_lumaGRID_ActuaCamera_ToInitialPosition",
    "Action_Screen_FreezeScreenBegin", "Action_lumaGRID_Toggle_BlackScreen", "Action_lumaGRID_Toggle_FreezeScreen",
    "Action_lumaGRID_Multihead", "Action_lumaGRID_ToggleWindowedMultihead", "Action_Screen_GlobalWarp_Enabled",
    "Action_ScreenOnly"};

}  // namespace

// Works in a fixed order: create the menu's own entries, make the shared actions checkable, assign
// the shortcuts, then build the branches and the menu itself. The entries come first because the
// later steps find them by name. Returns null when the whole menu is unavailable, so the caller
// has to test the result.
QMenu* TFormMehrspurEditor::BuildScreenMenu() {
  if (!IsActionAvailable("MI_Main_lumaGRID")) return nullptr;
  const auto S = Qt::ShiftModifier;
  const auto C = Qt::ControlModifier;
  const auto A = Qt::AltModifier;
  const auto Pad = Qt::KeypadModifier;
  for (const TScreenMenuItem& item : kScreenMenuItems) {
    QAction* entry = AddAction(item.Name, item.Caption);
    entry->setCheckable(item.Checkable);
    // Qt only runs the shortcut of an action that is attached to a widget. Attaching the entry to
    // the main window as well keeps its key working independently of the menu.
    addAction(entry);
  }
  for (const char* name : kCheckedScreenActions) Action(name)->setCheckable(true);
  // Names from both groups appear here, the entries created above and the shared actions. The Pad
  // modifier ties plus and minus to the numeric keypad, so Shift with the plus key of the main
  // block does not match.
  const std::pair<const char*, QKeySequence> keys[] = {
      {"Action_lumaGRID_Fullscreen", QKeySequence(Qt::Key_F)},
      {"Action_ToggleFullscreen", QKeySequence(A | Qt::Key_Return)},
      {"Action_lumaGRID_ReInitialize", QKeySequence(C | Qt::Key_R)},
      {"Action_lumaGRID_Informations", QKeySequence(Qt::Key_I)},
      {"Action_lumaGRID_Screenshot", QKeySequence(C | Qt::Key_S)},
      {"Action_lumaGRID_ActualCamera_EnabledSyncronizedToProject", QKeySequence(Qt::Key_End)},
      {"Action_lumaGRID_ActuaCamera_ToInitialPosition", QKeySequence(Qt::Key_Home)},
      {"Action_lumaGRID_StayonTop", QKeySequence(C | Qt::Key_O)},
      {"MI_lumaGRID_ReloadObjects", QKeySequence(Qt::Key_R)},
      {"Action_Screen_FreezeScreenBegin", QKeySequence(C | Qt::Key_F)},
      {"Action_ScreenOnly", QKeySequence(C | Qt::Key_F4)},
      {"MI_lumaGRID_SoftedgeMasks_DefaultBrightness", QKeySequence(S | Qt::Key_Return)},
      {"MI_lumaGRID_SoftedgeMasks_Brighter", QKeySequence(S | Pad | Qt::Key_Plus)},
      {"MI_lumaGRID_SoftedgeMasks_Darker", QKeySequence(S | Pad | Qt::Key_Minus)},
      {"MI_lumaGRID_Softedge_Nonoverlappedareatodefaultbrightness", QKeySequence(S | C | Qt::Key_Return)},
      {"MI_lumaGRID_Softedge_Nonoverlappedareabrighter", QKeySequence(S | C | Pad | Qt::Key_Plus)},
      {"MI_lumaGRID_Softedge_Nonoverlappedareadarker", QKeySequence(S | C | Pad | Qt::Key_Minus)},
  };
  // setShortcut replaces the keys an action had before, so this table wins over a shortcut set
  // earlier.
  for (const auto& [name, key] : keys) Action(name)->setShortcut(key);

  // Translates a list of names into menu content. Names of unavailable actions are skipped
  // silently, so one list serves setups with different features. The separators are added
  // regardless of what follows them.
  const auto add = [this](QMenu* menu, std::initializer_list<const char*> names) {
    for (const char* name : names) {
      // Wrapped in a string_view to compare the characters; comparing the bare pointers with ==
      // would compare addresses.
      if (std::string_view(name) == "-") {
        menu->addSeparator();
      } else if (std::string_view(name).rfind("N_", 0) == 0) {
        // rfind with start 0 can only match at the beginning, which makes it a prefix test.
        // "N_lumaGRID_Multihead" therefore becomes a separator with that object name, so other
        // code can find this place in the menu.
        menu->addSeparator()->setObjectName(name);
      } else if (IsActionAvailable(name)) {
        menu->addAction(Action(name));
      }
    }
  };
  // An entry whose action opens a branch of its own (the output fills the lists as they open).
  const auto branch = [this, &add](const char* actionName, const char* menuName,
                                   std::initializer_list<const char*> names) {
    // The branch takes its title from the action's current text, so the action needs its caption
    // before this runs.
    QMenu* sub = AddMenu(nullptr, menuName, Action(actionName)->text().toStdString());
    add(sub, names);
    // From now on the action carries the submenu. Listing its name in the screen menu below is
    // enough to show the branch there, and it vanishes along with the action when that is
    // unavailable.
    Action(actionName)->setMenu(sub);
  };
  branch("Action_lumaGRID_BrightnessFullscreen", "MI_lumaGRID_BrightnessFullscreen",
         {"Action_lumaGRID_BrightnessFullscreen_Default", "Action_lumaGRID_BrightnessFullscreen_Increase",
          "Action_lumaGRID_BrightnessFullscreen_Decrease"});
  branch("Action_lumaGRID_ActualCamera", "MI_lumaGRID_ActualCamera",
         {"Action_lumaGRID_ActualCamera_EnabledSyncronizedToProject", "Action_lumaGRID_ActuaCamera_ToInitialPosition"});
  QMenu* screen = AddMenu(nullptr, "MI_Main_lumaGRID", "Screen");
  add(screen, {"Action_lumaGRID_EnableDisable", "Action_lumaGRID_Fullscreen", "Action_lumaGRID_FullscreenResolution",
               "Action_FullscreenRefreshrate", "Action_Screen_AnitAliasing", "Action_lumaGRID_Settings", "-",
               "Action_lumaGRID_ReInitialize", "MI_lumaGRID_ReloadObjects", "Action_lumaGRID_Informations",
               "Action_lumaGRID_Screenshot", "Action_lumaGRID_BrightnessFullscreen", "-", "Action_lumaGRID_ActualCamera",
               "Action_lumaGRID_EnableAllCameras", "-", "Action_lumaGRID_StayonTop", "Action_lumaGRID_MaximizeToDesktop",
               "MI_lumaGRID_Maximized", "MI_lumaGRID_NoBordersWhenMaximized", "MI_lumaGRID_NoBordersWhenWindowed",
               "MI_lumaGRID_Keep_Aspectratio", "MI_lumaGRID_StretchToScreen", "-", "MI_lumaGRID_ToggleBlackScreen",
               "Action_Screen_FreezeScreenBegin", "N_lumaGRID_Multihead", "Action_lumaGRID_Multihead",
               "Action_lumaGRID_ToggleWindowedMultihead", "Action_Multihead_HeadsToShow",
               "Action_lumaGRID_MultiheadPreset", "Action_lumaGRID_Managepresets"});
  // Created between the two add calls for the screen menu and given that menu as its parent. The
  // title is borrowed from the settings action, whose own entry is not listed here.
  QMenu* softedge = AddMenu(screen, "MI_lumaGRID_Softedge", Action("Action_lumaGRID_SoftedgeSettings")->text().toStdString());
  add(softedge, {"MI_lumaGRID_SoftedgeMasks_DefaultBrightness", "MI_lumaGRID_SoftedgeMasks_Brighter",
                 "MI_lumaGRID_SoftedgeMasks_Darker", "-", "MI_lumaGRID_Softedge_Nonoverlappedareatodefaultbrightness",
                 "MI_lumaGRID_Softedge_Nonoverlappedareabrighter", "MI_lumaGRID_Softedge_Nonoverlappedareadarker"});
  // Entries are appended, so this second call has to follow the first one to keep the warp block
  // and "Action_ScreenOnly" at the end.
  add(screen, {"N_lumaGRID_GlobalWarp", "Action_Screen_GlobalWarp_Enabled", "Action_Screen_GlobalWarp_Name",
               "Action_Screen_GlobalWarp_Edit", "-", "Action_ScreenOnly"});
  return screen;
}

// Fills two toolbars owned by the caller. When the screen menu is unavailable it returns before
// creating anything, so the button, the edits and the bars stored in members below are not set by
// this call.
void TFormMehrspurEditor::BuildScreenToolbars(QToolBar* screen, QToolBar* blackFreeze) {
  if (!IsActionAvailable("MI_Main_lumaGRID")) return;
  AddToolbarActions(screen, {"Action_lumaGRID_EnableDisable"});
  // The full-screen button drops down the modes, copied from the mode entry's list as it opens.
  QMenu* modes = AddMenu(nullptr, "PopupMenu_lumaGRID_FullscreenResolutions", "");
  // Rebuilt on every opening, so the list follows the current modes. The copied actions belong to
  // the other menu; clear() only takes them out of this one, since Qt deletes just the actions a
  // menu owns itself.
  connect(modes, &QMenu::aboutToShow, this, [this, modes] {
    modes->clear();
    if (QMenu* list = Action("Action_lumaGRID_FullscreenResolution")->menu()) {
      // The source list is filled when it is about to show. Emitting its signal by hand triggers
      // that filling without opening it; without this line the copy could be empty or out of date.
      emit list->aboutToShow();
      modes->addActions(list->actions());
    }
  });
  ToolButton_Screen_Fullscreen =
      AddMenuButton(screen, "ToolButton_Screen_Fullscreen", modes, Action("Action_lumaGRID_Fullscreen"));
  AddToolbarActions(screen, {"Action_lumaGRID_Reload", "Action_lumaGRID_Settings"});

  // The edit is a child of the toolbar, which therefore owns it; the returned pointer is for
  // access only. The text "2000" is the value shown until something else sets it.
  const auto fadeTime = [blackFreeze](const char* name) {
    auto* edit = new TMouseUpDownEdit(blackFreeze);
    edit->setObjectName(name);
    edit->SetText("2000");
    edit->setFixedWidth(44);
    blackFreeze->addWidget(edit);
    return edit;
  };
  // The range 0 to 100 means callers have to set a percentage: 50 fills half of the 40 pixel wide
  // bar. Like the edits, the bar is owned by the toolbar.
  const auto level = [blackFreeze](const char* name) {
    auto* bar = new QProgressBar(blackFreeze);
    bar->setObjectName(name);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setFixedSize(40, 12);
    blackFreeze->addWidget(bar);
    return bar;
  };
  // Widgets appear in the order of these calls, so each button is followed by its own fade time
  // and its own level bar.
  AddToolbarActions(blackFreeze, {"Action_lumaGRID_Toggle_BlackScreen"});
  MouseUpDownEdit_BlackScreen_FadeTime = fadeTime("MouseUpDownEdit_BlackScreen_FadeTime");
  ProgressBar_BlackScreen = level("ProgressBar_BlackScreen");
  AddToolbarActions(blackFreeze, {"Action_lumaGRID_Toggle_FreezeScreen"});
  MouseUpDownEdit_FreezeScreen_FadeTime = fadeTime("MouseUpDownEdit_FreezeScreen_FadeTime");
  ProgressBar_FreezeScreen = level("ProgressBar_FreezeScreen");
}

// Rebuilds the whole menu from the current warp names and can be called again at any time to
// refresh it. The presets are only locked here, none of their data is read directly.
void TFormMehrspurEditor::FillWarpMenu(QMenu& menu, TKEL_WarpConfiguration_Manager& warps,
                                       const TKEL_MultiAdapterPresentationConfiguration_Preset_Manager& presets) {
  // Taken before the names are counted and held until the last entry is made, so that count and
  // names are read under one lock.
  presets.Lock();
  struct TUnlock {
    const TKEL_MultiAdapterPresentationConfiguration_Preset_Manager& presets;
    // The destructor releases the lock on every way out, including an exception while the entries
    // are built. It is set up only after Lock() has returned, so Unlock() is never called without
    // a lock held.
    ~TUnlock() { presets.Unlock(); }
  } unlock{presets};
  menu.clear();
  const std::string global = warps.GlobalWarpName();
  for (int32_t i = 0; i < warps.GetWarpNameCount(); ++i) {
    const QString name = QString::fromStdString(warps.GetWarpName(i));
    // "&&" shows a name's "&" as it is: no accelerator is made of it.
    QAction* entry = menu.addAction(QString(name).replace("&", "&&"));
    entry->setToolTip(name);
    entry->setCheckable(true);
    // The check is computed at filling time only. A later change of the global warp shows after
    // the next call.
    entry->setChecked(SameTextLocked(name.toStdString(), global));
    // The menu is the context object, so the connection ends with it. The manager is captured by
    // reference and has to outlive the entries.
    QObject::connect(entry, &QAction::triggered, &menu, [&warps, entry] {
      warps.SetGlobalWarpName(entry->text().remove('&').toStdString());
    });
  }
}
