/*
 * Keeps each open file as one page of a QTabWidget, and that widget is the only list of sheets:
 * searches, sorting and closing all walk its pages. Opening, closing and sorting raise inChange_
 * while they add, remove or move tabs, so the currentChanged signal does not run the change
 * handler halfway through. A real switch of page ends in PageControl_DateienChange, which tells
 * the descendant first and refreshes the hint after it. A file sheet closes through CloseSheet,
 * which asks before it touches anything; other pages are removed by CloseActiveSheet, and only
 * while the program or the window goes.
 */
#include "ui/Form_Editor.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_FileRoutines.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/Globale_Routines.h"
#include "foundation/InputState.h"

// ---- TDateiSheet ----

// Mouse releases the sheet leaves unhandled travel up to the form, which opens its menu.
TDateiSheet::TDateiSheet(QWidget* parent) : QWidget(parent) {}

// The callback is moved out and the member cleared before the call, so it runs at most once even
// if it reaches back to this sheet. Child widgets are deleted by the QWidget destructor, which
// runs after this body.
TDateiSheet::~TDateiSheet() {
  if (OnFreeing) {
    const std::function<void()> freeing = std::move(OnFreeing);
    OnFreeing = nullptr;
    freeing();
  }
}

// The test here is exact, so a change of case alone is stored although FindSheetByFileName treats
// both names as equal. The name is stored before the caption, so a slot on CaptionChanged already
// reads the new one. If only the folder part differs, the caption stays equal and no signal goes
// out.
void TDateiSheet::SetDateiName(const std::string& value) {
  if (value == dateiName_) return;
  dateiName_ = value;
  SetCaption(ExtractFileNameOrURL(value));
}

void TDateiSheet::SetCaption(const std::string& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  emit CaptionChanged(this);
}

// Without a handler canClose keeps the value it came with, so a sheet that nobody guards closes.
void TDateiSheet::DoCloseQuery(QObject* sender, bool& canClose) {
  if (OnCloseQuery) OnCloseQuery(sender, canClose);
}

// ---- TForm_Editor ----

TForm_Editor::TForm_Editor(QWidget* parent, const std::string& name)
    : TFormMOX(parent, name.empty() ? std::string("Form_Editor") : name) {
  SetCaption("Editor");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Panel_BaseContent = new QWidget(this);
  Panel_BaseContent->setObjectName("Panel_BaseContent");
  layout->addWidget(Panel_BaseContent, 1);
  auto* baseLayout = new QVBoxLayout(Panel_BaseContent);
  baseLayout->setContentsMargins(0, 0, 0, 0);
  Panel_EditorBase = new QWidget(Panel_BaseContent);
  Panel_EditorBase->setObjectName("Panel_EditorBase");
  baseLayout->addWidget(Panel_EditorBase);
  auto* editorLayout = new QVBoxLayout(Panel_EditorBase);
  editorLayout->setContentsMargins(0, 0, 0, 0);
  PageControl_Dateien = new QTabWidget(Panel_EditorBase);
  PageControl_Dateien->setObjectName("PageControl_Dateien");
  PageControl_Dateien->setDocumentMode(true);
  editorLayout->addWidget(PageControl_Dateien);
  // QTabWidget emits this for its own changes of page too, for example when the first tab is added
  // or the current one removed; the flag filters those out.
  connect(PageControl_Dateien, &QTabWidget::currentChanged, this, [this](int) {
    if (!inChange_) PageControl_DateienChange();
  });
  // Must follow SetCaption above, because FormCreate keeps the caption of this moment as the base
  // caption.
  FormCreate();
}

// Virtual calls made from here reach this class's versions, not a descendant's. destroying_ has to
// be set before FormDestroy, or pages that are no TDateiSheet would stay and stop its loop.
TForm_Editor::~TForm_Editor() {
  destroying_ = true;
  OnSheetHint = nullptr;  // a descendant's handler is gone by now
  FormDestroy();
}

void TForm_Editor::FormCreate() { baseCaption_ = GetCaption(); }

// The name is set before the signal is connected, so the first caption reaches the tab through
// addTab. A nullptr result alone does not tell an already open file from a failure.
TDateiSheet* TForm_Editor::OpenFileSheet(const std::string& fileName) {
  if (TDateiSheet* existing = FindSheetByFileName(fileName)) {
    SetActivePage(existing);
    return nullptr;
  }
  TDateiSheet* sheet = nullptr;
  try {
    sheet = new TDateiSheet;
    sheet->SetDateiName(fileName);
    inChange_ = true;
    PageControl_Dateien->addTab(sheet, QString::fromStdString(sheet->Caption()));
    inChange_ = false;
    connect(sheet, &TDateiSheet::CaptionChanged, this, [this](TDateiSheet* s) {
      // The index is looked up at each signal because sorting moves the tabs; an index captured at
      // opening would go stale.
      const int index = PageControl_Dateien->indexOf(s);
      if (index >= 0) PageControl_Dateien->setTabText(index, QString::fromStdString(s->Caption()));
    });
    SortSheetByCaption(sheet);
    SetActivePage(sheet);
    // Needed for the first sheet: addTab has already made it current under the guard, so
    // SetActivePage finds nothing to switch and no change handler runs.
    UpdateActiveSheetHint();
  } catch (...) {
    // The exception may have come from addTab with the flag still raised; left so, later page
    // changes would be ignored.
    inChange_ = false;
    if (sheet) {
      const int index = PageControl_Dateien->indexOf(sheet);
      if (index >= 0) PageControl_Dateien->removeTab(index);
      delete sheet;
    }
    return nullptr;
  }
  return sheet;
}

// An unknown name gives nullptr, which CloseSheet turns down; a refusal is not reported to the
// caller.
void TForm_Editor::CloseFileSheet(const std::string& fileName) { CloseSheet(FindSheetByFileName(fileName)); }

bool TForm_Editor::CloseSheet(TDateiSheet* sheet) {
  if (!sheet) return false;
  bool canClose = true;
  // Asked before any change, so a refusal leaves page, order and active sheet as they were.
  sheet->DoCloseQuery(this, canClose);
  if (!canClose) return false;
  const int index = PageControl_Dateien->indexOf(sheet);
  inChange_ = true;
  if (index >= 0) PageControl_Dateien->removeTab(index);
  inChange_ = false;
  // removeTab only takes the page out of the control and does not free it. The delete runs
  // OnFreeing, and the pointer is dead for the caller afterwards.
  delete sheet;
  ActivateLastVisiblePage();
  if (!ShutdownBegun.load()) UpdateActiveSheetHint();
  return true;
}

// When no tab is visible the current page is left alone.
void TForm_Editor::ActivateLastVisiblePage() {
  for (int i = PageControl_Dateien->count() - 1; i >= 0; --i) {
    if (PageControl_Dateien->isTabVisible(i)) {
      SetActivePage(PageControl_Dateien->widget(i));
      return;
    }
  }
}

bool TForm_Editor::CloseActiveSheet() {
  // ActivePage is also null when the current tab is hidden, so the first page is tried then. If
  // its tab is hidden as well, page stays null and nothing closes.
  if (!ActivePage() && PageControl_Dateien->count() > 0) SetActivePage(PageControl_Dateien->widget(0));
  QWidget* page = ActivePage();
  auto* sheet = qobject_cast<TDateiSheet*>(page);
  const bool result = sheet && CloseSheet(sheet);
  // A page that is no file sheet goes without a query, but result stays false. FormDestroy
  // therefore looks at the page count, while CloseAllSheets stops at such a page.
  if (!result && page && !sheet && (ShutdownBegun.load() || destroying_)) {
    const int index = PageControl_Dateien->indexOf(page);
    inChange_ = true;
    if (index >= 0) PageControl_Dateien->removeTab(index);
    inChange_ = false;
    delete page;
  }
  ActivateLastVisiblePage();
  return result;
}

// With pages A, B, C and B active, the order is B, C, A, since each close activates the last
// visible page. With no active page at all the result is true.
bool TForm_Editor::CloseAllSheets() {
  bool result = true;
  while (ActivePage()) {
    result = CloseActiveSheet();
    if (!result) break;
  }
  return result;
}

void TForm_Editor::ActiveSheetChanged() {}

bool TForm_Editor::ActivateSheetByFileName(const std::string& fileName) {
  TDateiSheet* sheet = FindSheetByFileName(fileName);
  if (!sheet) return false;
  if (PageControl_Dateien->currentWidget() != sheet) {
    // The signal is muted and the handler called by hand, so it runs exactly once, after the
    // switch is complete.
    inChange_ = true;
    PageControl_Dateien->setCurrentWidget(sheet);
    inChange_ = false;
    PageControl_DateienChange();
  }
  return true;
}

TDateiSheet* TForm_Editor::FindSheetByFileName(const std::string& fileName) const {
  for (int i = PageControl_Dateien->count() - 1; i >= 0; --i) {
    auto* sheet = qobject_cast<TDateiSheet*>(PageControl_Dateien->widget(i));
    if (sheet && CompareTextLocked(sheet->DateiName(), fileName) == 0) return sheet;
  }
  return nullptr;
}

bool TForm_Editor::RenameFileSheet(const std::string& oldName, const std::string& newName) {
  TDateiSheet* sheet = FindSheetByFileName(oldName);
  if (!sheet) return false;
  // Finding the sheet itself is allowed, so a rename from "Song.wav" to "song.wav" goes through,
  // while a name held by another sheet is refused.
  if (TDateiSheet* other = FindSheetByFileName(newName); other && other != sheet) return false;
  sheet->SetDateiName(newName);
  SortSheetByCaption(sheet);
  return true;
}

// Moves this one sheet and relies on the others being in order already. It goes before the first
// page whose caption is equal or greater, or to the end if there is none. Pages of another kind
// are compared by their tab text.
void TForm_Editor::SortSheetByCaption(TDateiSheet* sheet) {
  const int from = PageControl_Dateien->indexOf(sheet);
  if (from < 0) return;
  const std::string caption = sheet->Caption();
  int to = PageControl_Dateien->count() - 1;
  for (int i = 0; i < PageControl_Dateien->count(); ++i) {
    QWidget* page = PageControl_Dateien->widget(i);
    if (page == sheet) continue;
    const auto* other = qobject_cast<TDateiSheet*>(page);
    const std::string otherCaption =
        other ? other->Caption() : PageControl_Dateien->tabText(i).toStdString();
    if (CompareTextLocked(otherCaption, caption) >= 0) {
      // Taking the sheet out shifts the pages to its right down by one. With d, c, e and d at 0, e
      // is met at 2, so the target is 1 and the result c, d, e.
      to = i > from ? i - 1 : i;
      break;
    }
  }
  if (to != from) {
    inChange_ = true;
    // QTabWidget follows a move in its tab bar and reorders its pages with it.
    PageControl_Dateien->tabBar()->moveTab(from, to);
    inChange_ = false;
  }
}

void TForm_Editor::UpdateActiveSheetHint() {
  std::string extra;
  if (OnSheetHint) OnSheetHint(this, extra);
  auto* sheet = qobject_cast<TDateiSheet*>(ActivePage());
  if (sheet && sheet->Tag != -1) {
    PageControl_Dateien->setToolTip(QString::fromStdString("Active: [" + sheet->DateiName() + "] " + extra));
    // The text goes straight to the tab and not through SetCaption, so Caption() stays free of the
    // extra text and sorting still compares plain names.
    const int index = PageControl_Dateien->indexOf(sheet);
    if (index >= 0)
      PageControl_Dateien->setTabText(index,
                                      QString::fromStdString(ExtractFileNameOrURL(sheet->DateiName()) + " " + extra));
  } else {
    PageControl_Dateien->setToolTip(QString());
  }
}

// Counts every page, also those that are no file sheet, so GetDateiSheet can return nullptr for an
// index below this count.
int32_t TForm_Editor::GetSheetCount() const { return PageControl_Dateien->count(); }

TDateiSheet* TForm_Editor::GetDateiSheet(int32_t index) const {
  if (index < 0 || index >= PageControl_Dateien->count()) return nullptr;
  return qobject_cast<TDateiSheet*>(PageControl_Dateien->widget(index));
}

QWidget* TForm_Editor::ActivePage() const {
  const int index = PageControl_Dateien->currentIndex();
  if (index < 0 || !PageControl_Dateien->isTabVisible(index)) return nullptr;
  return PageControl_Dateien->widget(index);
}

TDateiSheet* TForm_Editor::ActiveDateiSheet() const { return qobject_cast<TDateiSheet*>(ActivePage()); }

// Raises no guard, so a real switch reaches PageControl_DateienChange through the signal.
void TForm_Editor::SetActivePage(QWidget* page) {
  if (!page || PageControl_Dateien->currentWidget() == page) return;
  PageControl_Dateien->setCurrentWidget(page);
}

void TForm_Editor::PageControl_DateienChange() {
  ActiveSheetChanged();
  UpdateActiveSheetHint();
}

void TForm_Editor::FormCloseQuery(QObject* sender, bool& canClose) {
  TFormMOX::FormCloseQuery(sender, canClose);
  if (!canClose) return;
  // Nothing is freed here. CloseAllSheets in FormClose puts the question to each sheet again, so a
  // close handler must bear being asked twice.
  for (int i = 0; i < PageControl_Dateien->count() && canClose; ++i) {
    if (auto* sheet = qobject_cast<TDateiSheet*>(PageControl_Dateien->widget(i))) sheet->DoCloseQuery(this, canClose);
  }
}

void TForm_Editor::FormClose(TCloseAction& action) {
  TFormMOX::FormClose(action);
  CloseAllSheets();
}

void TForm_Editor::FormDestroy() {
  while (PageControl_Dateien->count() > 0) {
    const int before = PageControl_Dateien->count();
    // A false result with fewer pages means a page of another kind was removed, so the loop goes
    // on. False with the same count is a refusal and would otherwise repeat forever.
    if (!CloseActiveSheet() && PageControl_Dateien->count() >= before) break;
  }
}

void TForm_Editor::FormMouseUp(Qt::MouseButton button) {
  if (!ProgramStarted.load() || button != Qt::RightButton) return;
  if (!Panel_BaseContent->isEnabled() || !PopupMenu()) return;
  SetProgramBusy(true);
  QApplication::processEvents();
  // exec returns only when the menu has closed, so the program stays marked busy for as long as it
  // is open.
  PopupMenu()->exec(CurrentCursorPos());
  SetProgramBusy(false);
}

void TForm_Editor::SaveSettings() {
  if (ShutdownBegun.load()) CloseAllSheets();
  TFormMOX::SaveSettings();
}

void TForm_Editor::mouseReleaseEvent(QMouseEvent* event) {
  TFormMOX::mouseReleaseEvent(event);
  FormMouseUp(event->button());
}
