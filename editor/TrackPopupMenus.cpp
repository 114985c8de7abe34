#include "editor/TrackPopupMenus.h"

#include <QAction>
#include <QMenu>

#include "editor/Form_MehrspurEditor.h"
#include "project/CommandList_Manager.h"
#include "project/GlobalMedia_Manager.h"

namespace {

QAction* MainAction(const char* name) { return FormMehrspurEditor ? FormMehrspurEditor->Action(name) : nullptr; }

}  // namespace

QAction* AddTrackMenuTitle(QMenu* menu, const QString& title) {
  QAction* entry = menu->addAction(title);
  entry->setEnabled(false);
  menu->addSeparator();
  return entry;
}

QAction* AddMainActionEntry(QMenu* menu, const QString& caption, const char* actionName) {
  QAction* entry = menu->addAction(caption, [actionName] {
    if (QAction* action = MainAction(actionName); action && action->isEnabled()) action->trigger();
  });
  entry->setProperty("MainAction", actionName);
  return entry;
}

void RefreshTrackMenu(QMenu* menu) {
  TMehrSpurControl* control = FormMehrspurEditor ? FormMehrspurEditor->ActiveMehrSpurControl() : nullptr;
  const int32_t mode = control ? control->GetEditMode() : -1;
  for (QAction* entry : menu->actions()) {
    if (const QVariant name = entry->property("MainAction"); name.isValid()) {
      QAction* action = MainAction(name.toByteArray().constData());
      entry->setEnabled(action && action->isEnabled());
    }
    if (const QVariant m = entry->property("EditMode"); m.isValid()) {
      entry->setCheckable(true);
      entry->setChecked(m.toInt() == mode);
    }
    if (entry->menu()) RefreshTrackMenu(entry->menu());
  }
}

QMenu* BuildTrackPopupMenu(const char* objectName, const QString& title,
                           const std::function<void(QMenu*)>& addInserts) {
  auto* menu = new QMenu;
  menu->setObjectName(objectName);
  AddTrackMenuTitle(menu, title);
  menu->addAction("Normal editing")->setProperty("EditMode", 1);
  if (addInserts) addInserts(menu);
  QAction* rectangle = menu->addAction("Rectangle select", [] {
    if (FormMehrspurEditor) FormMehrspurEditor->SetEditMode_RectangleSelect();
  });
  rectangle->setProperty("EditMode", 3);
  QMenu* area = menu->addMenu("Area");
  AddMainActionEntry(area, "Create new...", "Action_Area_CreateWithTheMouse")->setProperty("EditMode", 2);
  AddMainActionEntry(area, "Mark all", "Action_Area_EntireProject");
  AddMainActionEntry(area, "Start to zero", "Action_Area_StartTo0");
  AddMainActionEntry(area, "End to project length", "Action_Area_EndToEndOfProject");
  AddMainActionEntry(area, "End to locator", "Action_Area_EndToLocator");
  AddMainActionEntry(area, "Start to locator", "Action_Area_StartToLocator");
  AddMainActionEntry(area, "Unmark", "Action_Area_Remove");
  AddMainActionEntry(menu, "Save as macro...", "Action_Edit_SaveAsMacro");
  AddMainActionEntry(menu, "Cut", "Action_Edit_Cut");
  AddMainActionEntry(menu, "Copy", "Action_Edit_Copy");
  AddMainActionEntry(menu, "Paste", "Action_Edit_Paste");
  AddMainActionEntry(menu, "Delete", "Action_Edit_Delete");
  QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { RefreshTrackMenu(menu); });
  return menu;
}

QMenu* BuildCommandPopupMenu(const char* objectName, const QString& title, const TCommandPopupParts& parts) {
  auto* menu = new QMenu;
  menu->setObjectName(objectName);
  AddTrackMenuTitle(menu, title);
  menu->addAction(parts.EditCaption, [] {
    if (FormMehrspurEditor) FormMehrspurEditor->EditActualCommand();
  });
  menu->addAction("Unselect", [] {
    TGlobalMediaManager* engine = GlobalMediaManager.load();
    TCommandListmanager* store = engine ? engine->ActiveStore() : nullptr;
    if (TCustomCommand* focused = store ? store->GetFocusedCommand() : nullptr) focused->SetSelected(false);
  });
  if (parts.AfterUnselect) parts.AfterUnselect(menu);
  AddMainActionEntry(menu, "Group", "Action_Edit_Group")->setShortcut(QKeySequence(Qt::Key_G));
  AddMainActionEntry(menu, "Total UnGroup", "Action_Edit_TotalUngroup")->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
  if (parts.AfterUngroup) parts.AfterUngroup(menu);
  AddMainActionEntry(menu, "Save as macro...", "Action_Edit_SaveAsMacro");
  // In most command popups "Cut" copies: the commands stay.
  AddMainActionEntry(menu, "Cut", parts.CutCopies ? "Action_Edit_Copy" : "Action_Edit_Cut")
      ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
  AddMainActionEntry(menu, "Copy", "Action_Edit_Copy")->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
  AddMainActionEntry(menu, "Paste", "Action_Edit_Paste")->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
  AddMainActionEntry(menu, "Delete", "Action_Edit_Delete")->setShortcut(QKeySequence(Qt::Key_Delete));
  // The click that opens it may have just selected its command.
  QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
    if (FormMehrspurEditor) FormMehrspurEditor->RefreshActionStatesNow();
    RefreshTrackMenu(menu);
  });
  return menu;
}

void AddCommandViewEntries(QMenu* menu) {
  const auto view = [menu](const QString& caption, void (TFormMehrspurEditor::*handler)()) {
    menu->addAction(caption, [handler] {
      if (FormMehrspurEditor) (FormMehrspurEditor->*handler)();
    });
  };
  view("Fit to window", &TFormMehrspurEditor::MenuItem_ZoomCommandToWindow);
  view("Zoom to start", &TFormMehrspurEditor::MenuItem_ZoomCommandToFirstSecond);
  view("Zoom to end", &TFormMehrspurEditor::MenuItem_ZoomCommandToLastSecond);
  view("Scroll to start", &TFormMehrspurEditor::MenuItem_ScrollToCommandStart);
  view("Scroll to end", &TFormMehrspurEditor::MenuItem_ScrollToCommandEnd);
}

QMenu* BuildHeaderPopupMenu(const char* objectName, const QString& title, std::function<TCustomSpurControl*()> headerTrack,
                            const QString& selectAllOfClass, const std::function<void(QMenu*)>& addFirst) {
  auto* menu = new QMenu;
  menu->setObjectName(objectName);
  AddTrackMenuTitle(menu, title);
  if (addFirst) addFirst(menu);
  const auto onTrack = [menu, headerTrack](const QString& caption, void (TFormMehrspurEditor::*handler)(TCustomSpurControl*)) {
    menu->addAction(caption, [headerTrack, handler] {
      if (TCustomSpurControl* track = headerTrack(); FormMehrspurEditor && track) (FormMehrspurEditor->*handler)(track);
    });
  };
  onTrack("minimum size", &TFormMehrspurEditor::MinimumTrackHeight);
  onTrack("standard size", &TFormMehrspurEditor::TracksToStandardTrackHeight);
  onTrack("big size", &TFormMehrspurEditor::TracksToBigSize);
  onTrack("fit to window", &TFormMehrspurEditor::TracksToFitPanelsWindow);
  menu->addSeparator();
  onTrack("(un)select track", &TFormMehrspurEditor::SelectTrack);
  onTrack("(un)select all tracks", &TFormMehrspurEditor::SelectAllTracks);
  if (!selectAllOfClass.isEmpty()) onTrack(selectAllOfClass, &TFormMehrspurEditor::SelectAllTracksOfSelfClass);
  menu->addSeparator();
  AddMainActionEntry(menu, "Add / Remove tracks...", "Action_Tracks_Configure");
  QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { RefreshTrackMenu(menu); });
  return menu;
}
