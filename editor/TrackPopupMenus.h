#pragma once
// What the popups of the tracks and their headers share: the title, entries that run a
// main-window action under their own caption, the edit-mode check marks, a track popup's
// editing and area entries, and a header popup's size and selection entries.
#include <QString>
#include <functional>

class QAction;
class QMenu;
class TCustomSpurControl;

// The disabled title and the separator under it.
QAction* AddTrackMenuTitle(QMenu* menu, const QString& title);
// An entry that triggers the main window's action of that name while it is enabled.
QAction* AddMainActionEntry(QMenu* menu, const QString& caption, const char* actionName);
// Entries of main-window actions follow their action's state; entries with an "EditMode"
// property are checked while the timeline is in that mode (also in submenus).
void RefreshTrackMenu(QMenu* menu);

// "Normal editing", what addInserts adds, "Rectangle select", the "Area" submenu, "Save as
// macro..." and the clipboard entries, under the title; refreshed before it shows.
QMenu* BuildTrackPopupMenu(const char* objectName, const QString& title,
                           const std::function<void(QMenu*)>& addInserts);
// A command popup: "Edit..." (editCaption), "Unselect", what afterUnselect adds, "Group",
// "Total UnGroup", what afterUngroup adds, "Save as macro...", "Cut" (a copy when
// cutCopies), "Copy", "Paste" and "Delete", with their keys, under the title.
struct TCommandPopupParts {
  QString EditCaption = "Edit...";
  bool CutCopies = true;
  std::function<void(QMenu*)> AfterUnselect;
  std::function<void(QMenu*)> AfterUngroup;
};
QMenu* BuildCommandPopupMenu(const char* objectName, const QString& title, const TCommandPopupParts& parts = {});
// "Fit to window", "Zoom to start", "Zoom to end", "Scroll to start" and "Scroll to end" of
// the focused command.
void AddCommandViewEntries(QMenu* menu);

// What addFirst adds, the size entries, "(un)select track", "(un)select all tracks",
// selectAllOfClass when given and "Add / Remove tracks...", under the title; the entries
// act on the track headerTrack gives when one is chosen.
QMenu* BuildHeaderPopupMenu(const char* objectName, const QString& title, std::function<TCustomSpurControl*()> headerTrack,
                            const QString& selectAllOfClass, const std::function<void(QMenu*)>& addFirst);
