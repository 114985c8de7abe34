// The main window's look (the toolbar area's background, the sizer of the load indicators)
// and its services: the project history, the help, the explorer, the update of changed
// files, the queue of pictures for the main thread and the lookup of open projects.
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QToolBar>
#include <QUrl>
#include <filesystem>

#include "editor/Form_MehrspurEditor.h"
#include "editor/MehrspurEditor_ControlBar.h"
#include "editor/MehrspurEditor_Peers.h"
#include "editor/MehrspurEditor_Rules.h"
#include "foundation/FileTypes.h"
#include "foundation/GlobalRegistry_Manager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_FileRoutines.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/Globale_Routines.h"
#include "foundation/Program_Log.h"
#include "project/GlobalMedia_Manager.h"
#include "project/GlobalMehrspurProjektDatei_Manager.h"
#include "ui/KEL_Components.h"

namespace {
// ColorToRGB comes first so that a system colour such as clBtnFace is turned into a plain value.
// The mask drops the top byte, and fromRgb yields an opaque colour.
QColor ToQColor(TColor color) { return QColor::fromRgb(ColorToRGB(color) & 0x00FFFFFFu); }
}  // namespace

QWidget* TFormMehrspurEditor::ScrollBox_Oben() const { return scrollBox_; }

// ---- Look ----

void TFormMehrspurEditor::PaintControlBarGradient(bool force, int32_t height) {
  const int32_t h = height < 1 ? controlBar_->contentsRect().height() : height;
  if (h < 1) return;
  // A picture of the right height is kept, so repeated resizes cost nothing. Changed system
  // colours leave the height alike, which is why ApplySystemSettings has to pass force.
  if (!force && controlBar_->BackgroundPicture().height() == h) return;
  QImage picture(16, h, QImage::Format_RGB32);
  TColorFade fade = InitColorFade(clBtnFace, clBtnShadow);
  QPainter painter(&picture);
  for (int32_t row = 0; row < h; ++row) {
    painter.setPen(ToQColor(ComputeColorFade(fade, ControlBarGradientPosition(row, h))));
    // The end point is included, so x from 0 to 15 covers the full 16 pixels; a gap would show
    // uninitialised picture data.
    painter.drawLine(0, row, 15, row);
  }
  // Painting has to be finished before the picture is passed on, as a QImage should not be copied
  // while a painter is active on it.
  painter.end();
  controlBar_->SetBackgroundPicture(picture);
}

void TFormMehrspurEditor::ApplySystemSettings() {
  PaintControlBarGradient(true, 0);
  const TColor locator = AdjustColorBrightness(ColorToRGB(clGradientActiveCaption), 0, 255, 60, 40);
  if (MouseUpDownEdit_ZeitAnzeige) {
    QPalette palette = MouseUpDownEdit_ZeitAnzeige->palette();
    palette.setColor(QPalette::Base, ToQColor(locator));
    MouseUpDownEdit_ZeitAnzeige->setPalette(palette);
  }
  // During closing only the main window's own colours are refreshed; the explorer and the track
  // display are left alone.
  if (ProgramClosing.load()) return;
  UpdateCaptionGradientColor();
  MehrspurEditorPeers().ExplorerColorsChanged();
  TMehrSpurControl* control = nullptr;
  if (GetActiveMehrSpurControl(control)) control->InvalidateTracks(false, true);
}

void TFormMehrspurEditor::DistributeSysInfosWidth(int32_t delta) {
  std::vector<TKELMultiValueInformator*> panels;
  // The order CPU, HD, FPS decides which panel belongs to which width below. isHidden() is false
  // for a panel whose window is merely not shown yet, so such a panel still takes part.
  for (TKELMultiValueInformator* informator : {FInformatorCPU, FInformatorHD, FInformatorFPS})
    if (informator && !informator->isHidden()) panels.push_back(informator);
  std::vector<int32_t> widths;
  for (auto* p : panels) widths.push_back(p->width());
  // Changes the widths in place. The round-robin member is kept between calls, so the distribution
  // can continue where the previous one stopped.
  DistributeSizerDelta(widths, delta, sysInfosRoundRobin_);
  // Widths are raised to the minimum if needed, so on shrinking the panels may give up less than
  // the requested delta.
  for (size_t i = 0; i < panels.size(); ++i)
    panels[i]->resize(std::max(TKELMultiValueInformator::kMinimumWidth, widths[i]), panels[i]->height());
  LayoutSysInfos();
}

void TFormMehrspurEditor::ToolBar_SysInfosResize() {
  // Changing the panels can resize the toolbar and lead back here. The flag turns such a nested
  // call into a plain layout; the same applies before the start is complete and while closing.
  if (sysInfosDragging_ || !ProgramStarted.load() || ProgramClosing.load()) {
    LayoutSysInfos();
    return;
  }
  QToolBar* bar = Toolbar("ToolBar_SysInfos");
  if (!bar || bar->isHidden() || !FSizerAll) return;
  sysInfosDragging_ = true;
  // Free space to the right of the sizer, negative if it sticks out. Bar width 300, sizer at 250
  // with width 8: 298 - 258 = 40, so the panels grow by 40. Differences below 10 either way are
  // ignored.
  const int target = (bar->width() < 22 ? 20 : bar->width() - 2) - (FSizerAll->x() + FSizerAll->width());
  if (std::abs(target) >= 10) DistributeSysInfosWidth(target);
  LayoutSysInfos();
  sysInfosDragging_ = false;
}

// ---- Project history ----

void TFormMehrspurEditor::AddToProjectHistory(const std::string& fileName) {
  if (fileName.empty()) return;
  AddToProjectHistoryList(FProjectHistory, fileName);
  RebuildProjectHistoryMenus();
}

// Fills the main menu's branch and the popup menu with the same entries, either of which may be
// missing. Clearing them also deletes the old entries together with their connections.
void TFormMehrspurEditor::RebuildProjectHistoryMenus() {
  if (QAction* action = Action("Action_Project_ProjectHistory")) action->setEnabled(!FProjectHistory.empty());
  QMenu* main = Menu("MI_Project_ProjectHistory");
  std::vector<QMenu*> menus = {main, PopupMenu_ProjectHistory};
  for (QMenu* menu : menus)
    if (menu) menu->clear();
  QFileIconProvider icons;
  // Runs backwards, so the last element of the history comes first in the menu. The test happens
  // before the decrement: 3 entries give 2, 1, 0, and an empty list ends at once without the
  // unsigned index wrapping.
  for (size_t i = FProjectHistory.size(); i-- > 0;) {
    const std::string& name = FProjectHistory[i];
    const QString caption = QString::fromStdString(ProjectHistoryCaption(FProjectHistory, i));
    QIcon icon;
    // The icon lookup goes to the file itself, so it is left out for addresses and network paths,
    // which could be slow or unreachable.
    if (!IsURLOrNetworkPath(name)) icon = icons.icon(QFileInfo(QString::fromStdString(name)));
    for (QMenu* menu : menus) {
      if (!menu) continue;
      QAction* item = menu->addAction(icon, caption);
      item->setToolTip(QString::fromStdString(name));
      // The name is captured as a copy. A reference into the history would dangle once the list
      // changes.
      connect(item, &QAction::triggered, this, [this, name] { ProjectHistory_Open(name); });
    }
  }
}

void TFormMehrspurEditor::ProjectHistory_Open(const std::string& fileName) {
  if (GlobalMehrspurProjektDateiManager) GlobalMehrspurProjektDateiManager->OpenProject(fileName, true, false, false);
}

// ---- Help and the explorer ----

void TFormMehrspurEditor::Action_Call_HelpExecute() {
  std::string location;
  if (GlobalRegistryManager)
    GlobalRegistryManager->ReadRegistryString("Software\\MOX Team Hollek\\MOX Documentation", "Location", location,
                                              platform::THive::LocalMachine);
  if (location.empty()) {
    const char* online = "Action_Visit_MOXTeamHollek_Documentation_Online";
    if (QAction* action = Action(online); action && IsActionAvailable(online)) {
      action->trigger();
      return;
    }
    WriteEditorLogLine("Help: no documentation installed (value \"Location\" of Software\\MOX Team Hollek\\MOX "
                       "Documentation)");
    return;
  }
  if (!FileExistsOrURL(location)) {
    WriteEditorLogLine("Help: the documentation [" + location + "] is missing");
    return;
  }
  WriteEditorLogLine("Help: opening [" + location + "]");
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(location)));
}

void TFormMehrspurEditor::VisitHelpAddress(const char* key) {
  std::string address = ReadGlobalString("Help", key, "");
  if (address.empty()) address = ORVEL_SHIPPED_DOCUMENTATION;
  // AssumeLocalFile makes a bare name without a scheme a file, where Qt would otherwise guess a
  // web address.
  const QUrl url = QUrl::fromUserInput(QString::fromStdString(address), QString(), QUrl::AssumeLocalFile);
  // Only web pages and files: an address of the settings never starts another handler.
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != "http" && scheme != "https" && scheme != "file")) {
    WriteEditorLogLine("Help: [" + address + "] is no web or file address (value \"" + key + "\" of [Help])");
    return;
  }
  // Only files can be checked beforehand; a web address goes to the browser untested.
  if (url.isLocalFile() && !std::filesystem::exists(url.toLocalFile().toStdString())) {
    WriteEditorLogLine("Help: [" + address + "] is missing (value \"" + key + "\" of [Help])");
    return;
  }
  WriteEditorLogLine("Help: opening [" + url.toString().toStdString() + "]");
  QDesktopServices::openUrl(url);
}

void TFormMehrspurEditor::ShowFileInExplorer(const std::string& fileName) {
  if (!fileName.empty()) MehrspurEditorPeers().ShowFileInExplorer(fileName);
}

// Merely records the request and resets the tick; no file is touched in this call.
void TFormMehrspurEditor::Project_UpdateFiles() {
  FUpdateFilesPending = true;
  FDeactivatedTick = 0;
}

// ---- Positions, load texts, open projects, pictures ----

void TFormMehrspurEditor::SyncIdleLocatorPosition(int64_t position) {
  FIdleCurrentPosition = position;
  FIdlePreviousPosition = position;
}

void TFormMehrspurEditor::QueueBitmapForMainThread(void* bitmap) {
  if (!bitmap) return;
  std::lock_guard<std::mutex> lock(FBitmapQueueLock);
  // The address serves as a key only and is not dereferenced here.
  FBitmapQueue.insert(reinterpret_cast<uintptr_t>(bitmap));
}

// After the return the bitmap is neither queued nor being refreshed. Removing it first matters: it
// cannot be picked up again during the wait. The wait gives the lock back meanwhile, so the
// refresh can finish. Calling this from within the refresh of the same bitmap would wait forever.
void TFormMehrspurEditor::DequeueBitmap(void* bitmap) {
  std::unique_lock<std::mutex> lock(FBitmapQueueLock);
  FBitmapQueue.erase(reinterpret_cast<uintptr_t>(bitmap));
  // A bitmap being refreshed right now stays until the refresh is over.
  FBitmapRefreshDone.wait(lock, [&] { return FBitmapRefreshing != reinterpret_cast<uintptr_t>(bitmap); });
}

size_t TFormMehrspurEditor::QueuedBitmapCount() {
  std::lock_guard<std::mutex> lock(FBitmapQueueLock);
  // Only a snapshot: other threads may change the queue as soon as the lock is released.
  return FBitmapQueue.size();
}

// ---- Keys of other windows ----

bool TFormMehrspurEditor::KeysBelongToPopupOrDialog() {
  if (QApplication::activePopupWidget() || QApplication::activeModalWidget()) return true;
  // Covers dialogs that are not modal. With no active window of this program the cast gets null
  // and the result is false.
  return qobject_cast<QDialog*>(QApplication::activeWindow()) != nullptr;
}
