// Window and toolbar arrangements: the built-in standard layout, the five named user
// arrangements, the arrangement of the exit (restored at the next start), the toolbar menu
// and the toolbar area's mouse handling. Positions are stored as fractions of the monitor's
// work area, so an arrangement survives a change of resolution.
#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolBar>
#include <QWindow>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "editor/Form_MehrspurEditor.h"
#include "editor/MehrspurEditor_AtExit.h"
#include "editor/MehrspurEditor_ControlBar.h"
#include "editor/MehrspurEditor_Peers.h"
#include "editor/MehrspurEditor_Rules.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_Routines.h"
#include "foundation/KELIniFile.h"
#include "foundation/Program_Log.h"
#include "project/GlobalMedia_Manager.h"
#include "ui/Form_MOX_ToolsWindow.h"
#include "ui/Form_Tools.h"
#include "foundation/InputState.h"

namespace {

void LogWindowManager(const std::string& text) { WriteEditorLogLine("MOX windowmanager: " + text); }

// The monitors' work areas, in the system's order.
std::vector<QRect> WorkAreas() {
  std::vector<QRect> areas;
  for (QScreen* screen : QGuiApplication::screens()) areas.push_back(screen->availableGeometry());
  // An empty screen list yields one made-up area, so the result has at least one entry. Callers
  // rely on that when they index entry 0 or size() - 1.
  if (areas.empty()) areas.emplace_back(0, 0, 1024, 768);
  return areas;
}

// The index follows the same screen order as WorkAreas, so it can pick the matching area. A screen
// that is not in the list gives -1 from indexOf and is reported as monitor 0.
int MonitorOf(const QWidget* window) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  QScreen* screen = window->screen();
  const int index = static_cast<int>(screens.indexOf(screen));
  return index < 0 ? 0 : index;
}

// The object name is the key prefix for everything stored about a window. Renaming a window's
// object therefore cuts it off from its saved values, and two windows with one name would
// overwrite each other's keys.
std::string Name(const QWidget* window) { return window->objectName().toStdString(); }

// The normal (restored) outer rectangle of a window, its frame included; a docked window
// has none and gives its own rectangle.
QRect NormalRect(const QWidget* window) {
  const QRect frame = window->frameGeometry();
  const QRect client = window->geometry();
  QRect normal = client;
  if (window->isMaximized() || window->isMinimized() || window->isFullScreen()) {
    // The restored geometry is taken only when Qt has a valid one; otherwise the current client
    // rectangle stands in.
    if (window->normalGeometry().isValid()) normal = window->normalGeometry();
  }
  // Adds the frame's present margins to the client rectangle. With the frame at (100, 100) and the
  // client at (108, 131), the left edge moves by -8 and the top by -31.
  return normal.adjusted(frame.left() - client.left(), frame.top() - client.top(), frame.right() - client.right(),
                         frame.bottom() - client.bottom());
}

// Puts the outer rectangle (frame included) of a window there.
void SetOuterRect(QWidget* window, const QRect& rect) {
  const QRect frame = window->frameGeometry();
  const QRect client = window->geometry();
  // For a top-level window, move() positions the frame while resize() sets the client size, so the
  // frame's share is subtracted. An outer width of 1000 with a frame of 816 around a client of 800
  // gives a client width of 984. The lower bound of 1 keeps the size positive for very small
  // rectangles.
  window->move(rect.topLeft());
  window->resize(std::max(1, rect.width() - (frame.width() - client.width())),
                 std::max(1, rect.height() - (frame.height() - client.height())));
}

// Puts the window at its fractions of the work area, with its stay-on-top flag. The
// fractions are kept within the area, and a window that its least size makes larger than
// its place is moved back onto the area as far as it goes.
void PlaceAtFractions(QWidget* window, const QRect& work, double left, double top, double right, double bottom,
                      bool stayOnTop) {
  left = std::clamp(left, 0.0, 1.0);
  top = std::clamp(top, 0.0, 1.0);
  // The right and bottom edges are clamped against the already clamped left and top, so the
  // rectangle cannot turn inside out. Left 0.7 with right 0.5 gives right 0.7, and the width then
  // falls back to one pixel. The order of these four lines matters.
  right = std::clamp(right, left, 1.0);
  bottom = std::clamp(bottom, top, 1.0);
  const int x = FractionToPosition(left, work.left(), work.width());
  const int y = FractionToPosition(top, work.top(), work.height());
  const int r = FractionToPosition(right, work.left(), work.width());
  const int b = FractionToPosition(bottom, work.top(), work.height());
  // Qt hides a window when its flags change, so the flag is touched only if it differs. The
  // callers show the window afterwards, and they must keep doing so.
  if (stayOnTop != bool(window->windowFlags() & Qt::WindowStaysOnTopHint))
    window->setWindowFlag(Qt::WindowStaysOnTopHint, stayOnTop);
  SetOuterRect(window, QRect(x, y, std::max(1, r - x), std::max(1, b - y)));
  // The frame is read back because the window's minimum size may have overruled the requested one.
  // On an area from 0 to 1920, a window at 1152 that ended up 900 wide sticks out by 132 and moves
  // to 1020. One wider than the area stops at the area's left edge and still sticks out on the
  // right.
  const QRect placed = window->frameGeometry();
  const int overRight = placed.left() + placed.width() - (work.left() + work.width());
  const int overBottom = placed.top() + placed.height() - (work.top() + work.height());
  if (overRight > 0 || overBottom > 0)
    window->move(std::max(work.left(), placed.left() - std::max(0, overRight)),
                 std::max(work.top(), placed.top() - std::max(0, overBottom)));
}

// Shows the window minimised (1), maximised (2) or normal (any other).
void ShowInState(QWidget* window, int32_t state) {
  if (state == 1)
    window->showMinimized();
  else if (state == 2)
    window->showMaximized();
  else
    window->showNormal();
}

// Left counts only between bands with the same Top: a band at Top 0, Left 300 comes before one at
// Top 30, Left 0. Bands are thus placed row by row, from left to right.
bool ByTopThenLeft(const ToolbarLayoutRecord& a, const ToolbarLayoutRecord& b) {
  return a.Top != b.Top ? a.Top < b.Top : a.Left < b.Left;
}

}  // namespace

// Negative numbers are valid here and keep their sign, so -1 gives WindowConfiguration-1.ini.
// Numbers from 0 up are the ones that carry a name entered by the user.
std::filesystem::path TFormMehrspurEditor::WindowArrangementFileName(int32_t number) {
  return ConfigurationPath / ("WindowConfiguration" + std::to_string(number) + ".ini");
}

// The same section name is used in the arrangement's own file and in the global ini file, which
// holds the name and the Stored flag of the named arrangements.
std::string TFormMehrspurEditor::WindowArrangementSection(int32_t number) {
  return "WindowSettingsNr" + std::to_string(number);
}

// The list holds items that need not be widgets, so each one is cross-cast and those that are no
// QWidget are left out. The order of MainWindowList is kept, and RestoreWindowPlacement depends on
// it when it walks the windows backwards.
std::vector<QWidget*> TFormMehrspurEditor::ArrangedWindows() const {
  std::vector<QWidget*> windows;
  for (TMainWindowListItem* item : MainWindowList)
    if (auto* w = dynamic_cast<QWidget*>(item)) windows.push_back(w);
  return windows;
}

// When OnInputQuery is set it answers instead of the dialog, and its result is passed on
// unchanged. If the dialog is cancelled, value keeps what the caller proposed.
bool TFormMehrspurEditor::AskName(const std::string& caption, const std::string& prompt, std::string& value) {
  if (OnInputQuery) return OnInputQuery(caption, prompt, value);
  bool ok = false;
  const QString text = QInputDialog::getText(this, QString::fromStdString(caption), QString::fromStdString(prompt),
                                             QLineEdit::Normal, QString::fromStdString(value), &ok);
  if (ok) value = text.toStdString();
  return ok;
}

// ---- Writing ----

void TFormMehrspurEditor::WriteWindowPlacement(TKELIniFile& file, const std::string& section, QWidget* window) {
  const std::string prefix = Name(window);
  auto* form = qobject_cast<TFormMOX*>(window);
  const int monitor = MonitorOf(window->window());
  const std::vector<QRect> areas = WorkAreas();
  // The monitor index and the areas come from two separate queries, so the index is capped at the
  // last area.
  const QRect work = areas[static_cast<size_t>(std::min<int>(monitor, static_cast<int>(areas.size()) - 1))];
  const QRect normal = NormalRect(window);
  const int32_t state = window->isMinimized() ? 1 : window->isMaximized() ? 2 : 0;
  file.WriteBool(section, prefix + "Stored", true);
  file.WriteInteger(section, prefix + "State", state);
  if (form) form->setProperty("RememberedWindowState", state);
  // For a MOX form the user's wish counts, not the momentary visibility: a form docked on a tab
  // that is not in front is invisible to Qt, yet the user has not hidden it.
  file.WriteBool(section, prefix + "IsVisible", form ? !form->HiddenByUser() : window->isVisible());
  // These three values are constants, and RestoreWindowPlacement does not read them back.
  file.WriteInteger(section, prefix + "Borderstyle", 2);
  file.WriteBool(section, prefix + "Maximized_Horizontal", false);
  file.WriteBool(section, prefix + "Maximized_Vertical", false);
  file.WriteInteger(section, prefix + "Monitor", monitor);
  file.WriteFloat(section, prefix + "Left", PositionToFraction(normal.left(), work.left(), work.width()));
  file.WriteFloat(section, prefix + "Top", PositionToFraction(normal.top(), work.top(), work.height()));
  // Despite their names, the Width and Height keys hold the right and bottom edges as fractions,
  // not sizes. RestoreWindowPlacement reads them as right and bottom, so both sides must change
  // together.
  file.WriteFloat(section, prefix + "Width", PositionToFraction(normal.left() + normal.width(), work.left(), work.width()));
  file.WriteFloat(section, prefix + "Height", PositionToFraction(normal.top() + normal.height(), work.top(), work.height()));
  // 3 stands for stay-on-top and 0 for a plain window; the restore compares with exactly 3.
  file.WriteInteger(section, prefix + "FormStyle", (window->windowFlags() & Qt::WindowStaysOnTopHint) ? 3 : 0);
  std::string dockedTo;
  // Only an undocked window gets an empty string. The restore tests just whether the text is
  // empty, so the name itself serves as a marker.
  if (TFormMOXToolsContainer* container = GetToolsContainer(); container && form && container->SheetOf(form))
    dockedTo = container->PageControl_ToolsWindow()->objectName().toStdString();
  file.WriteString(section, prefix + "DockedTo", dockedTo);
  file.WriteBool(section, prefix + "Active", form && GetLastActiveMOXForm() == form);
}

// The batch spans the windows, the toolbars and the active tab, and it ends when this method
// returns. SaveWindowArrangement looks for the file only after that.
void TFormMehrspurEditor::WriteAllPlacements(TKELIniFile& file, const std::string& section) {
  TKELIniFile::TUpdateBatch batch(file);
  for (QWidget* window : ArrangedWindows()) WriteWindowPlacement(file, section, window);
  WriteToolbarPlacements(file, section);
  if (TFormMOXToolsContainer* container = GetToolsContainer())
    file.WriteInteger(section, container->GetName() + "ActivePageIndex",
                      container->PageControl_ToolsWindow()->currentIndex());
}

bool TFormMehrspurEditor::SaveWindowArrangement(int32_t number) {
  // The value 4 marks an arrangement in progress. The name prompt below can run its own event
  // loop, so a second save, a restore or the standard layout could be requested meanwhile; all
  // three return at once while the value is 4.
  if (!GlobalMediaManager.load() || PendingWindowArrangement.load() == 4) return false;
  PendingWindowArrangement = 4;
  TAtExit end{[] { PendingWindowArrangement = 0; }};
  // With the output in full screen, the exit arrangement goes to number -2, so it does not
  // overwrite the one for windowed output. RestoreWindowArrangement makes the same substitution
  // and so finds the matching file.
  if (number == -1 && MehrspurEditorPeers().ScreenEnabled() && MehrspurEditorPeers().IsOutputFullScreen()) number = -2;
  const std::string n = std::to_string(number);
  LogWindowManager("Saving window positions(" + n + ")...");
  const std::filesystem::path path = WindowArrangementFileName(number);
  const std::string section = WindowArrangementSection(number);
  bool written = false;
  try {
    // Only the named arrangements ask for a name and keep an entry in the global ini file; -1 and
    // -2 are saved without a prompt. Cancelling the prompt leaves the arrangement's file and its
    // global entry untouched.
    if (number >= 0) {
      const std::string globalSection = section;
      std::string name = ReadGlobalString(globalSection, "Comment", "User " + n);
      if (!AskName("Saving window-arrangement", "Enter name for window-arrangement", name)) {
        LogWindowManager("Saving window positions(" + n + ") FAILED");
        return false;
      }
      WriteGlobalBool(globalSection, "Stored", true);
      WriteGlobalString(globalSection, "Comment", name);
      UpdateWindowArrangementMenu();
    }
    TKELIniFile file(path);
    WriteAllPlacements(file, section);
    written = std::filesystem::exists(path);
    LogWindowManager("Saving window positions(" + n + (written ? ") OK" : ") FAILED"));
  } catch (const std::exception& e) {
    LogWindowManager("Saving window positions(" + n + ") Exception: " + e.what());
    std::error_code ec;
    // The error_code overload does not throw, so a failed deletion ends up in the log only. Once
    // the file is gone, a restore of this number falls back to the global ini file.
    const bool removed = std::filesystem::remove(path, ec) && !ec;
    LogWindowManager("-> Deleting file: " + path.string() + (removed ? " OK" : " FAILED"));
    return false;
  }
  return written;
}

// An arrangement that has not been stored can be saved but not activated, so only the activate
// action is disabled. Its caption then shows the bracketed default, for example "- [User 3]".
void TFormMehrspurEditor::UpdateWindowArrangementMenu() {
  for (int i = 1; i <= 5; ++i) {
    const std::string section = WindowArrangementSection(i);
    const std::string name = ReadGlobalString(section, "Comment", "[User " + std::to_string(i) + "]");
    const bool stored = ReadGlobalBool(section, "Stored", false);
    const QString caption = QString::fromStdString("- " + name);
    if (QAction* activate = Action("Action_WindowManager_Activate_User" + std::to_string(i))) {
      activate->setEnabled(stored);
      activate->setText(caption);
    }
    if (QAction* save = Action("Action_WindowManager_Save_User" + std::to_string(i))) save->setText(caption);
  }
}

// ---- Restoring ----

void TFormMehrspurEditor::RestoreWindowPlacement(TKELIniFile& file, const std::string& section) {
  // Collects what the first pass read so that the second pass can dock, show and activate. The
  // State of -1, used when nothing was stored, is treated as normal by ShowInState.
  struct TPlacement {
    QWidget* Window;
    bool Stored;
    bool Visible;
    int32_t State;
    std::string DockedTo;
    bool Active;
  };
  std::vector<TPlacement> placements;
  const std::vector<QRect> areas = WorkAreas();
  TFormMOXToolsContainer* container = GetToolsContainer();
  QWidget* output = GetProgramWindow(TProgramWindowRole::OutputWindow);
  for (QWidget* window : ArrangedWindows()) {
    const std::string prefix = Name(window);
    auto* form = qobject_cast<TFormMOX*>(window);
    TPlacement p{window, file.ReadBool(section, prefix + "Stored", false), true, -1, {}, false};
    // A window without stored values is left as it is; its entry is skipped again in the second
    // pass.
    if (!p.Stored) {
      placements.push_back(p);
      continue;
    }
    p.State = file.ReadInteger(section, prefix + "State", -1);
    p.Visible = file.ReadBool(section, prefix + "IsVisible", form ? !form->HiddenByUser() : true);
    if (form) form->SetHiddenByUser(!p.Visible);
    int monitor = file.ReadInteger(section, prefix + "Monitor", 0);
    // The monitor may have been unplugged since the save. The same fractions are then applied to
    // the first monitor's work area.
    if (monitor < 0 || monitor >= static_cast<int>(areas.size())) monitor = 0;
    const QRect work = areas[static_cast<size_t>(monitor)];
    const double left = file.ReadFloat(section, prefix + "Left", 0.0);
    const double top = file.ReadFloat(section, prefix + "Top", 0.0);
    const double right = file.ReadFloat(section, prefix + "Width", 1.0);
    const double bottom = file.ReadFloat(section, prefix + "Height", 1.0);
    const bool stayOnTop = file.ReadInteger(section, prefix + "FormStyle", 0) == 3;
    p.DockedTo = file.ReadString(section, prefix + "DockedTo", "");
    // Without a stored value the editor's own window counts as the active one.
    p.Active = file.ReadBool(section, prefix + "Active", window == this);
    // Only free-standing windows are placed here. A docked one takes its place from the container,
    // so its fractions are read but not applied.
    if (p.DockedTo.empty()) {
      // The two start switches override the stored visibility. With screenOnly_ every
      // free-standing window except the output is hidden, and with screenHide_ the output itself.
      // The form's HiddenByUser flag is set along with it, so the two agree.
      if (screenOnly_ && window != output) {
        if (form) form->SetHiddenByUser(true);
        p.Visible = false;
      }
      if (screenHide_ && window == output) {
        if (form) form->SetHiddenByUser(true);
        p.Visible = false;
      }
      // Undocking comes first because a docked window is a child of the container, and its
      // coordinates would not be screen coordinates.
      if (container && form) container->UndockWindow(form);
      PlaceAtFractions(window, work, left, top, right, bottom, stayOnTop);
      if (p.Visible)
        ShowInState(window, p.State);
      else
        window->hide();
    }
    placements.push_back(p);
  }
  // Docking, visibility and activation run from the last window to the first.
  bool activated = false;
  for (auto it = placements.rbegin(); it != placements.rend(); ++it) {
    if (!it->Stored) continue;
    auto* form = qobject_cast<TFormMOX*>(it->Window);
    if (!it->DockedTo.empty() && container && form) container->DockWindow(form);
    if (form) form->setProperty("RestoredArrangement", true);
    if (it->Window->isVisible() != it->Visible) it->Window->setVisible(it->Visible);
    it->Window->update();
    // At most one window is activated. If several were stored as active, the one latest in the
    // list wins, since the walk runs backwards. With screenOnly_ the stored mark is ignored and
    // only the output qualifies.
    if (it->Visible && !activated) {
      if (!screenOnly_ && it->Active) {
        ShowAndActivateWindow(it->Window, false);
        activated = true;
      } else if (screenOnly_ && it->Window == output) {
        ShowAndActivateWindow(it->Window, false);
        activated = true;
      }
    }
  }
}

// Returns false when the media manager does not exist yet, when another arrangement is in
// progress, when no ini file is available or when an exception occurs. The guards undo their
// changes in reverse order: the container's pages come back first, then arrangingWindows_ is
// cleared, and the pending value becomes 0 last.
bool TFormMehrspurEditor::RestoreWindowArrangement(int32_t number) {
  if (!GlobalMediaManager.load() || PendingWindowArrangement.load() == 4) return false;
  TAtExit end{[] { PendingWindowArrangement = 0; }};
  arrangingWindows_ = true;
  TAtExit arranging{[this] { arrangingWindows_ = false; }};
  // The start's own switches count only while the program is still starting.
  if (ProgramClosing.load()) {
    for (const QString& argument : QCoreApplication::arguments().mid(1)) {
      const std::string a = argument.toStdString();
      if (UpperCase(a).starts_with(".SCREEN_ONLY=1") || SameTextLocked(a, ".SCREEN_ONLY")) screenOnly_ = true;
      if (UpperCase(a).starts_with(".SCREEN_HIDE=1") || SameTextLocked(a, ".SCREEN_HIDE")) screenHide_ = true;
    }
  }
  if (number == -1 && MehrspurEditorPeers().ScreenEnabled() && MehrspurEditorPeers().IsOutputFullScreen()) number = -2;
  // Lets outstanding window events run before anything is moved. User input is held back, so no
  // click can start another action halfway through.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  const std::string n = std::to_string(number);
  LogWindowManager("Restoring window positions(" + n + ")...");
  TFormMOXToolsContainer* container = GetToolsContainer();
  // The pages stay hidden while windows are docked and undocked; the guard below shows them again
  // on every way out, the error returns included.
  if (container) container->SetPagesVisible(false);
  TAtExit pages{[container] {
    if (container) container->SetPagesVisible(true);
  }};
  try {
    const std::filesystem::path path = WindowArrangementFileName(number);
    std::unique_ptr<TKELIniFile> own;
    TKELIniFile* file = nullptr;
    if (std::filesystem::exists(path)) {
      own = std::make_unique<TKELIniFile>(path);
      file = own.get();
    } else {
      // Without a file of its own the arrangement is looked up in the global ini file under the
      // same section name. The own pointer stays empty then, because the global file is not owned
      // here.
      file = GetGlobalIniFile();
    }
    if (!file) {
      LogWindowManager("Restoring window positions(" + n + ") FAILED");
      return false;
    }
    const std::string section = WindowArrangementSection(number);
    RestoreWindowPlacement(*file, section);
    RestoreToolbarPlacements(*file, section);
    if (container) {
      // The container keeps its tabs in tag order from its first update on, so the stored
      // page index counts in that order: the tabs are sorted before it is selected, or a
      // start that docked the windows in another order would select another page.
      container->SortTabs();
      const int page = file->ReadInteger(section, container->GetName() + "ActivePageIndex", 0);
      // The stored index may exceed the current number of tabs; such a value leaves the present
      // page selected.
      if (page >= 0 && page < container->PageControl_ToolsWindow()->count())
        container->PageControl_ToolsWindow()->setCurrentIndex(page);
    }
    QWidget* output = GetProgramWindow(TProgramWindowRole::OutputWindow);
    // When the editor window is not on show, the visible output takes the keyboard focus.
    if (output && output->isVisible() && (screenOnly_ || !isVisible())) output->setFocus();
    LogWindowManager("Restoring window positions(" + n + ") OK");
    return true;
  } catch (const std::exception& e) {
    LogWindowManager("Restoring window positions(" + n + ") Exception: " + e.what());
    return false;
  }
}

// ---- The standard arrangement ----

void TFormMehrspurEditor::PlaceWindow(QWidget* form, const QRect& workArea, double left, double top, double right,
                                      double bottom, bool stayOnTop, int32_t showKind) {
  if (!form) return;
  form->hide();
  auto* mox = qobject_cast<TFormMOX*>(form);
  if (TFormMOXToolsContainer* container = GetToolsContainer(); container && mox) container->UndockWindow(mox);
  PlaceAtFractions(form, workArea, left, top, right, bottom, stayOnTop);
  ShowInState(form, showKind);
  if (mox) mox->SetHiddenByUser(false);
}

// On a work area 1920 wide, the editor takes the left 60 percent, about 1152 pixels; the output
// sits at the top right with the tools container below it. A null sender also resets the toolbars,
// while a call with a sender rearranges the windows only.
void TFormMehrspurEditor::WindowManager_ArrangeWindows_Standard(QObject* sender) {
  if (PendingWindowArrangement.load() == 4) return;
  PendingWindowArrangement = 4;
  arrangingWindows_ = true;
  TAtExit end{[this] {
    // Ends with 3, where the save and the restore end with 0. Only 4 blocks a further arrangement.
    PendingWindowArrangement = 3;
    arrangingWindows_ = false;
  }};
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  PlaceWindow(this, work, 0, 0, 0.6, 1, false, 0);
  if (QWidget* output = GetProgramWindow(TProgramWindowRole::OutputWindow);
      output && !MehrspurEditorPeers().IsOutputFullScreen()) {
    PlaceWindow(output, work, 0.6, 0, 1, 0.4, output->windowFlags() & Qt::WindowStaysOnTopHint, 0);
    if (IMOXOutputWindow* window = GetMOXOutputWindow(); window && window->OutputWindowWidget() == output)
      if (auto* mox = qobject_cast<TFormMOX*>(output)) mox->SetBounds(window->FitArrangedBounds(mox->Bounds()));
  }
  TFormMOXToolsContainer* container = GetToolsContainer();
  PlaceWindow(container, work, 0.6, 0.4, 1, 1, false, 0);
  // The wave and curve editors get the lower left of the work area as their free position,
  // although the loop below docks them whenever there is a container.
  PlaceWindow(GetProgramWindow(TProgramWindowRole::WaveEditor), work, 0, 0.6, 0.6, 1, false, 0);
  PlaceWindow(GetProgramWindow(TProgramWindowRole::CurveEditor), work, 0, 0.6, 0.6, 1, false, 0);
  TFormMOX* log = GetProgramWindow(TProgramWindowRole::Infos);
  TFormMOX* remote = GetProgramWindow(TProgramWindowRole::RemoteControl);
  if (log) log->SetHiddenByUser(true);
  for (QWidget* window : ArrangedWindows()) {
    auto* form = qobject_cast<TFormMOX*>(window);
    const bool tool = qobject_cast<TFormMOXToolsWindow*>(window) ||
                      window == GetProgramWindow(TProgramWindowRole::WaveEditor) ||
                      window == GetProgramWindow(TProgramWindowRole::CurveEditor);
    if (tool && container && form) container->DockWindow(form);
    if (form) {
      // Every form is made visible again except the Infos and RemoteControl windows, whatever the
      // user had hidden before.
      form->SetHiddenByUser(form == log || form == remote);
      form->setVisible(!form->HiddenByUser());
    } else {
      window->setVisible(true);
    }
    window->update();
  }
  if (container && container->PageControl_ToolsWindow()->count() > 0) container->PageControl_ToolsWindow()->setCurrentIndex(0);
  show();
  if (!sender) Toolbars_ArrangeOrAlign(true);
}

// Returns true only if the window was brought forward. False covers a null window, one already in
// front, one just hidden by the toggle, and an exception.
bool TFormMehrspurEditor::ShowAndActivateWindow(QWidget* window, bool toggleIfFront) {
  if (!window) return false;
  try {
    auto* form = qobject_cast<TFormMOX*>(window);
    // A maximised stay-on-top window counts as being in front even when another window has the
    // focus.
    const bool inFront = window->isVisible() && (window->isActiveWindow() ||
                                                 (window->isMaximized() && (window->windowFlags() & Qt::WindowStaysOnTopHint)));
    if (inFront) {
      // Only a top-level window is hidden by the toggle. For a docked one isWindow() is false, so
      // it stays as it is.
      if (toggleIfFront && window->isWindow()) {
        window->hide();
        if (form) form->SetHiddenByUser(true);
      }
      return false;
    }
    if (form) form->SetHiddenByUser(false);
    window->show();
    // A docked window: its tab becomes the active page and the container comes up.
    if (TFormMOXToolsContainer* container = GetToolsContainer(); container && form && container->SheetOf(form)) {
      // The sheet, not the form, is the tab widget's page. The container may itself be hidden or
      // minimised, so it is shown and restored before it is raised.
      container->PageControl_ToolsWindow()->setCurrentWidget(container->SheetOf(form));
      container->SetHiddenByUser(false);
      container->show();
      if (container->isMinimized()) container->showNormal();
      container->raise();
      return true;
    }
    if (window->isMinimized()) window->showNormal();
    window->raise();
    window->activateWindow();
    return true;
  } catch (...) {
    return false;
  }
}

// ---- Toolbar arrangements ----

void TFormMehrspurEditor::Toolbars_ArrangeOrAlign(bool standard) {
  scrollBox_->hide();
  TAtExit show{[box = scrollBox_] { box->show(); }};
  std::vector<ToolbarLayoutRecord> records = defaultLayout_;
  for (ToolbarLayoutRecord& r : records) {
    if (!standard) {
      r.Visible = r.Toolbar->isVisible();
    } else {
      // For the standard layout, all bands are first hidden and parked far outside, so that none
      // is in the way when the others are put at their default positions.
      r.Toolbar->hide();
      controlBar_->PlaceBand(r.Toolbar, 10000, 1000);
    }
  }
  std::stable_sort(records.begin(), records.end(), ByTopThenLeft);
  // Placement follows the sorted order, so each band is packed to the left after those above it
  // and to its left.
  for (const ToolbarLayoutRecord& r : records) {
    r.Toolbar->setVisible(r.Visible);
    if (r.Visible && standard) {
      controlBar_->SetBandWidth(r.Toolbar, 0);
      controlBar_->PlaceBand(r.Toolbar, r.Left, r.Top);
    }
    if (r.Visible) controlBar_->PackBandLeft(r.Toolbar);
  }
  FLastRefresh1000Tick = 0;
}

// Unlike the window arrangements, these are kept in the global ini file, one section per number. A
// cancelled prompt or a missing ini file returns false before anything is written.
bool TFormMehrspurEditor::SaveToolbarArrangement(int32_t number) {
  const std::string section = "Toolbar-Arrangement" + std::to_string(number);
  std::string name = ReadGlobalString(section, "Comment", "User arrangement #" + std::to_string(number));
  if (!AskName("Toolbar arrangement #" + std::to_string(number), "Please enter a name", name)) return false;
  if (!GetGlobalIniFile()) return false;
  const TGlobalSettingsBatch batch;
  WriteGlobalBool(section, "Stored", true);
  WriteGlobalString(section, "Comment", name);
  for (const ToolbarLayoutRecord& r : currentLayout_) {
    const std::string prefix = r.Toolbar->objectName().toStdString();
    WriteGlobalBool(section, prefix + "Visible", r.Toolbar->isVisible());
    WriteGlobalInteger(section, prefix + "Left", controlBar_->BandLeft(r.Toolbar));
    WriteGlobalInteger(section, prefix + "Top", controlBar_->BandTop(r.Toolbar));
    WriteGlobalInteger(section, prefix + "Width", r.Toolbar->width());
  }
  return true;
}

// Sorts the given vector in place, which is why both callers pass a separate list and
// currentLayout_ keeps its own order. A Width of 0 leaves the band's width alone. The relayout
// comes last, when every band has its position.
void TFormMehrspurEditor::RestoreToolbarRecords(std::vector<ToolbarLayoutRecord>& records) {
  std::stable_sort(records.begin(), records.end(), ByTopThenLeft);
  for (const ToolbarLayoutRecord& r : records) {
    r.Toolbar->setVisible(r.Visible);
    if (r.Width > 0) controlBar_->SetBandWidth(r.Toolbar, r.Width);
    controlBar_->PlaceBand(r.Toolbar, r.Left, r.Top);
  }
  controlBar_->Relayout();
  FLastRefresh1000Tick = 0;
}

void TFormMehrspurEditor::RestoreToolbarArrangement(int32_t number) {
  const std::string section = "Toolbar-Arrangement" + std::to_string(number);
  scrollBox_->hide();
  TAtExit show{[box = scrollBox_] { box->show(); }};
  for (ToolbarLayoutRecord& r : currentLayout_) {
    const std::string prefix = r.Toolbar->objectName().toStdString();
    r.Visible = ReadGlobalBool(section, prefix + "Visible", r.Toolbar->isVisible());
    // The current position is the default for a missing key, so it has to be read before the band
    // is parked at (1000, 1000) further down.
    r.Left = ReadGlobalInteger(section, prefix + "Left", controlBar_->BandLeft(r.Toolbar));
    r.Top = ReadGlobalInteger(section, prefix + "Top", controlBar_->BandTop(r.Toolbar));
    r.Width = ReadGlobalInteger(section, prefix + "Width", r.Toolbar->width());
    r.Toolbar->hide();
    controlBar_->PlaceBand(r.Toolbar, 1000, 1000);
  }
  std::vector<ToolbarLayoutRecord> records = currentLayout_;
  RestoreToolbarRecords(records);
}

// A toolbar without a Stored mark keeps its present state. The result goes both into
// currentLayout_ and into the list to apply, whose width of 0 means that the bands' widths are not
// changed.
void TFormMehrspurEditor::RestoreToolbarPlacements(TKELIniFile& file, const std::string& section) {
  std::vector<ToolbarLayoutRecord> records;
  for (ToolbarLayoutRecord& r : currentLayout_) {
    const std::string prefix = r.Toolbar->objectName().toStdString();
    // isHidden() reports the toolbar's own state, while isVisible() would also be false whenever a
    // parent is hidden.
    ToolbarLayoutRecord now{r.Toolbar, !r.Toolbar->isHidden(), controlBar_->BandLeft(r.Toolbar),
                            controlBar_->BandTop(r.Toolbar), 0};
    if (file.ReadBool(section, prefix + "Stored", false)) {
      now.Visible = file.ReadBool(section, prefix + "Visible", now.Visible);
      now.Left = file.ReadInteger(section, prefix + "Left", now.Left);
      now.Top = file.ReadInteger(section, prefix + "Top", now.Top);
      file.ReadInteger(section, prefix + "Width", r.Toolbar->width());  // read, not applied
    }
    r.Visible = now.Visible;
    r.Left = now.Left;
    r.Top = now.Top;
    records.push_back(now);
  }
  RestoreToolbarRecords(records);
  if (QToolBar* sysInfos = Toolbar("ToolBar_SysInfos"); sysInfos && !sysInfos->isHidden()) ToolBar_SysInfosResize();
  scrollBox_->show();
}

// Writes the keys that RestoreToolbarPlacements reads, except Width; the Stored mark tells the
// restore that the toolbar was known at the time of the save.
void TFormMehrspurEditor::WriteToolbarPlacements(TKELIniFile& file, const std::string& section) {
  for (const ToolbarLayoutRecord& r : currentLayout_) {
    const std::string prefix = r.Toolbar->objectName().toStdString();
    file.WriteBool(section, prefix + "Stored", true);
    file.WriteBool(section, prefix + "Visible", !r.Toolbar->isHidden());
    file.WriteInteger(section, prefix + "Left", controlBar_->BandLeft(r.Toolbar));
    file.WriteInteger(section, prefix + "Top", controlBar_->BandTop(r.Toolbar));
  }
}

// Hiding packs each band's position into the toolbar's Tag property, and showing unpacks it again.
// The scroll box is hidden during the change and comes back on both ways out.
void TFormMehrspurEditor::ShowHideAllToolbars(bool showAll) {
  TAtExit show{[box = scrollBox_] { box->show(); }};
  if (!showAll) {
    std::vector<QToolBar*> hidden;
    for (QToolBar* toolbar : toolbars_) {
      const int32_t tag = toolbar->property("Tag").toInt();
      // Disabled toolbars and those with a value in the tag's high byte are exempt from hiding.
      if (!toolbar->isEnabled() || ToolbarTagHighByte(tag) != 0) continue;
      toolbar->setProperty("Tag", PackToolbarPosition(tag, controlBar_->BandLeft(toolbar), controlBar_->BandTop(toolbar)));
      hidden.push_back(toolbar);
    }
    scrollBox_->hide();
    // Hiding waits until all positions are recorded, since a vanishing band could shift the ones
    // not yet read.
    for (QToolBar* toolbar : hidden) toolbar->hide();
    return;
  }
  std::vector<ToolbarLayoutRecord> records;
  // Showing covers every toolbar, including those that were hidden one by one before.
  for (QToolBar* toolbar : toolbars_)
    records.push_back({toolbar, true, controlBar_->BandLeft(toolbar), controlBar_->BandTop(toolbar), 0});
  std::stable_sort(records.begin(), records.end(), ByTopThenLeft);
  scrollBox_->hide();
  for (const ToolbarLayoutRecord& r : records) r.Toolbar->show();
  for (const ToolbarLayoutRecord& r : records) {
    const int32_t tag = r.Toolbar->property("Tag").toInt();
    if (!ToolbarTagHoldsPosition(tag)) continue;
    const int top = ToolbarTagTop(tag) != controlBar_->BandTop(r.Toolbar) ? ToolbarTagTop(tag) : controlBar_->BandTop(r.Toolbar);
    const int left = ToolbarTagLeft(tag) != controlBar_->BandLeft(r.Toolbar) ? ToolbarTagLeft(tag)
                                                                              : controlBar_->BandLeft(r.Toolbar);
    controlBar_->PlaceBand(r.Toolbar, left, top);
    // The remembered position is used once. The mask keeps the high byte and clears the low 24
    // bits, so 0x00123456 becomes 0.
    r.Toolbar->setProperty("Tag", static_cast<int32_t>(static_cast<uint32_t>(tag) & 0xFF000000u));
  }
  controlBar_->Relayout();
}

void TFormMehrspurEditor::Show_Toolbar_PopupMenu() { PopupMenu_Toolbars->popup(CurrentCursorPos()); }

// Brings the menu up to date just before it opens: the check marks follow the toolbars, and the
// restore and save entries take the stored names.
void TFormMehrspurEditor::PopupMenu_ToolbarsPopup() {
  for (QAction* entry : PopupMenu_Toolbars->actions()) {
    const QString name = entry->objectName();
    if (!name.startsWith("PopupMenu_Toolbar_")) continue;
    // 18 is the length of the prefix tested above, so PopupMenu_Toolbar_ToolBar_SysInfos leads to
    // ToolBar_SysInfos. An entry without a matching toolbar keeps its check mark.
    if (QToolBar* toolbar = Toolbar(name.mid(18).toStdString())) entry->setChecked(!toolbar->isHidden());
  }
  QMenu* save = PopupMenu_Toolbars->findChild<QMenu*>("MI_Toolbars_Save");
  for (int i = 1; i <= 5; ++i) {
    const std::string section = "Toolbar-Arrangement" + std::to_string(i);
    QAction* restore = nullptr;
    for (QAction* a : PopupMenu_Toolbars->actions())
      if (a->objectName() == QString("MI_Toolbars_Restore%1").arg(i)) restore = a;
    if (!restore) continue;
    const bool stored = ReadGlobalBool(section, "Stored", false);
    restore->setEnabled(stored);
    // An arrangement that was not stored keeps the captions its entries already have; only its
    // restore entry is disabled.
    if (stored) {
      const QString caption =
          QString::fromStdString("- " + ReadGlobalString(section, "Comment", "[Empty" + std::to_string(i) + "]"));
      restore->setText(caption);
      if (save)
        for (QAction* a : save->actions())
          if (a->objectName() == QString("MI_Toolbars_Save%1").arg(i)) a->setText(caption);
    }
  }
}

void TFormMehrspurEditor::ControlBar_ObenMouseDown(Qt::MouseButtons buttons) {
  // The comparison is exact: the right button alone arms the menu, while right and left together,
  // or any other press, disarm it.
  toolbarBandMouseDown_ = buttons == Qt::MouseButtons(Qt::RightButton);
}

void TFormMehrspurEditor::ControlBar_ObenMouseUp(QPoint barPoint) {
  if (!toolbarBandMouseDown_) return;
  // Each press counts for one release. The menu opens only if the button comes up over a free spot
  // of the bar, not over a control.
  toolbarBandMouseDown_ = false;
  if (!controlBar_->ControlAt(barPoint)) Show_Toolbar_PopupMenu();
}
