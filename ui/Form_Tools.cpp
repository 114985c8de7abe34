/*
 * Hosts tool windows as pages of a tab widget, each docked form inside a sheet of its own. No
 * table links forms and sheets; the link is found by searching a sheet's children. Docking and
 * visibility changes only set flags for sorting or for a lost active tab, and IdleUpdate acts on
 * them once the program has started. Wheel and key input goes on to the form on the current page,
 * while the event filter watches the tab bar for drags and the docked forms for being shown or
 * hidden.
 */
#include "ui/Form_Tools.h"

#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "foundation/Globale_Definitionen.h"
#include "foundation/Program_Log.h"
#include "foundation/InputState.h"
#include "ui/MOX_WindowServices.h"

void LogToolsContainerMessage(const std::string& text) { WriteLogLine(text, true, "MOX Tools"); }

// Looks at direct children only and returns the first form. The cast skips other children, such as
// the sheet's layout. A null or empty sheet gives nullptr.
TFormMOX* GetDockedForm(QWidget* sheet) {
  if (!sheet) return nullptr;
  for (QObject* child : sheet->children()) {
    if (auto* form = qobject_cast<TFormMOX*>(child)) return form;
  }
  return nullptr;
}

// A sheet without a form counts as tag 0, so it sorts ahead of forms with positive tags.
int32_t GetDockedFormTag(QWidget* sheet) {
  const TFormMOX* form = GetDockedForm(sheet);
  return form ? form->GetTag() : 0;
}

std::string GetDockedFormCaption(QWidget* sheet) {
  const TFormMOX* form = GetDockedForm(sheet);
  return form ? form->GetCaption() : std::string();
}

TFormMOXToolsContainer::TFormMOXToolsContainer(QWidget* parent)
    : TFormMOX(parent, "FormMOXToolsContainer") {
  LogToolsContainerMessage("Creating Tools window");
  SetCaption("Tools");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  pageControl_ = new QTabWidget(this);
  pageControl_->setObjectName("PageControl_ToolsWindow");
  layout->addWidget(pageControl_);
  pageControl_->tabBar()->installEventFilter(this);
  connect(pageControl_, &QTabWidget::currentChanged, this,
          &TFormMOXToolsContainer::PageControl_ToolsWindowChange);
  resortRequested_ = true;
  inCloseQuery_ = false;
  LogToolsContainerMessage("Creating Tools window OK");
}

TFormMOXToolsContainer::~TFormMOXToolsContainer() {
  // Docked windows belong to their owners, not to the sheets: hand them back before the
  // sheets go, so that no window is freed twice.
  for (int i = pageControl_->count() - 1; i >= 0; --i) {
    // The filter goes first because setParent hides a visible form, and that event would otherwise
    // come back to this container.
    if (TFormMOX* form = GetDockedForm(pageControl_->widget(i))) {
      form->removeEventFilter(this);
      form->setParent(nullptr);
    }
  }
}

QWidget* TFormMOXToolsContainer::SheetOf(const TFormMOX* form) const {
  for (int i = 0; i < pageControl_->count(); ++i) {
    if (GetDockedForm(pageControl_->widget(i)) == form) return pageControl_->widget(i);
  }
  return nullptr;
}

void TFormMOXToolsContainer::DockWindow(TFormMOX* form) {
  if (!form || form == this || SheetOf(form)) return;
  // A minimized or maximized state makes sense only for a top-level window, so it is cleared
  // before the form becomes a child.
  form->setWindowState(Qt::WindowNoState);
  auto* sheet = new QWidget;
  // A docked window's least size does not become the container's: the container keeps the
  // place the arrangement gives it, the window shows what fits.
  sheet->setMinimumSize(1, 1);
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  form->setParent(sheet, Qt::Widget);
  layout->addWidget(form);
  // A reparented widget stays hidden until it is shown explicitly. A form the user has hidden
  // stays so, and its tab is hidden below.
  form->setVisible(!form->HiddenByUser());
  form->installEventFilter(this);
  pageControl_->addTab(sheet, QString::fromStdString(form->GetCaption()));
  UpdateTabVisibility(sheet);
  PageControl_ToolsWindowDockDrop(sheet);
}

void TFormMOXToolsContainer::UndockWindow(TFormMOX* form) {
  QWidget* sheet = SheetOf(form);
  if (!sheet) return;
  form->removeEventFilter(this);
  // Read while the form is still docked, before the reparenting can disturb its geometry.
  const QRect bounds = form->RememberedBounds();
  Qt::WindowFlags flags = Qt::Window;
  SetWindowClassDropShadow(flags, GetMOXFormWindowShadows());
  form->setParent(nullptr, flags);
  // The form must have left the sheet by now, or it would be deleted along with it. Deleting the
  // sheet also removes its page from the tab widget.
  delete sheet;
  if (bounds.isValid()) form->SetBounds(bounds);
  if (!form->HiddenByUser()) form->show();
}

void TFormMOXToolsContainer::PageControl_ToolsWindowDockDrop(QWidget* sheet) {
  // During shutdown a docked form neither requests a sort nor changes the current page.
  if (ProgramClosing.load()) return;
  resortRequested_ = true;
  pageControl_->setCurrentWidget(sheet);
}

void TFormMOXToolsContainer::PageControl_ToolsWindowChange(int) {}

void TFormMOXToolsContainer::SetPagesVisible(bool value) { pageControl_->setVisible(value); }

void TFormMOXToolsContainer::SortTabs() {
  // isHidden tells only whether the control itself was hidden, so a hidden container does not
  // leave the pages hidden after the sort.
  const bool wasHidden = pageControl_->isHidden();
  pageControl_->hide();
  QWidget* active = pageControl_->currentWidget();

  std::vector<QWidget*> sheets;
  for (int i = 0; i < pageControl_->count(); ++i) sheets.push_back(pageControl_->widget(i));
  // Stable, so forms with equal tags keep their present order: tags 500, 0, 500 become 0, 500, 500
  // with the two 500s in the same sequence as before.
  std::stable_sort(sheets.begin(), sheets.end(), [](QWidget* a, QWidget* b) {
    return GetDockedFormTag(a) < GetDockedFormTag(b);
  });
  for (int i = 0; i < static_cast<int>(sheets.size()); ++i) {
    // Looked up anew each time, since every move shifts other tabs. Positions below i are already
    // final: to turn C, A, B into A, B, C, the first move gives A, C, B and the second A, B, C.
    const int from = pageControl_->indexOf(sheets[i]);
    if (from != i) pageControl_->tabBar()->moveTab(from, i);
  }
  for (int i = 0; i < pageControl_->count(); ++i)
    pageControl_->setTabText(i, QString::fromStdString(GetDockedFormCaption(pageControl_->widget(i))));

  if (active) pageControl_->setCurrentWidget(active);
  pageControl_->setVisible(!wasHidden);
}

void TFormMOXToolsContainer::IdleUpdate(QObject* sender, uint32_t nowMs) {
  TFormMOX::IdleUpdate(sender, nowMs);
  // A sort requested while the container is invisible stays pending until an idle pass finds it
  // visible.
  if (!isVisible()) return;
  if (resortRequested_ && ProgramStarted.load()) {
    resortRequested_ = false;
    SortTabs();
  }
  if (!ProgramStarted.load() || pageControl_->count() == 0) return;
  const int current = pageControl_->currentIndex();
  // The usual case ends here. The flag forces a new choice even if the current index already
  // points to another visible tab.
  if (current >= 0 && pageControl_->isTabVisible(current) && !activeTabLost_) return;
  activeTabLost_ = false;
  for (int i = 0; i < pageControl_->count(); ++i) {
    const TFormMOX* form = GetDockedForm(pageControl_->widget(i));
    // Tests isHidden and not isVisible, because a form on a page behind the current one is never
    // visible. The leftmost form that qualifies becomes current.
    if (form && !form->isHidden() && !form->HiddenByUser()) {
      pageControl_->setTabVisible(i, true);
      pageControl_->setCurrentIndex(i);
      break;
    }
  }
}

void TFormMOXToolsContainer::FormCloseQuery(QObject* sender, bool& canClose) {
  // A nested call returns at once and leaves canClose as its caller set it.
  if (inCloseQuery_) return;
  inCloseQuery_ = true;
  TFormMOX::FormCloseQuery(sender, canClose);
  IMOXMainWindow* mw = GetMOXMainWindow();
  // Closing the window that holds the main window asks whether the program exits.
  if (!canClose && mw && mw->IsDockedInOtherWindow()) mw->MainWindowCloseQuery(sender, canClose);
  inCloseQuery_ = false;
}

bool TFormMOXToolsContainer::FormMouseWheel(QObject* sender, Qt::KeyboardModifiers shift,
                                            int wheelDelta, QPoint mousePos) {
  if (ActiveControlTakesKeys()) return false;
  const int active = pageControl_->currentIndex();
  // Just the active page's form is asked. Without a current page the index is -1, nothing matches
  // and the wheel stays unhandled.
  for (int i = pageControl_->count() - 1; i >= 0; --i) {
    if (i != active) continue;
    TFormMOX* form = GetDockedForm(pageControl_->widget(i));
    if (form && form->HasMouseWheelHandler())
      return form->FormMouseWheel(sender, shift, wheelDelta, mousePos);
  }
  return false;
}

bool TFormMOXToolsContainer::FormShortCut(const QKeyEvent& event) {
  QWidget* sheet = pageControl_->currentWidget();
  if (!sheet) return false;
  const QList<QWidget*> controls = sheet->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  // The sheet's layout is not a widget and does not count, so a regularly docked form is the
  // single match.
  if (controls.size() != 1) return false;
  auto* form = qobject_cast<TFormMOX*>(controls.front());
  if (!form) return false;
  const int key = event.key();
  // A modifier pressed alone is no shortcut; the menus are asked when the actual key arrives.
  if (key == Qt::Key_unknown || key == Qt::Key_Shift || key == Qt::Key_Control ||
      key == Qt::Key_Alt || key == Qt::Key_Meta)
    return false;
  // The mask drops other modifiers such as the keypad flag, which would keep the sequence from
  // matching a menu entry.
  const Qt::KeyboardModifiers shift =
      CurrentKeyboardModifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  const QKeySequence shortcut(QKeyCombination(shift, static_cast<Qt::Key>(key)));
  // The popup menu is tried only if the main menu did not take the key.
  return ExecuteMenuShortCut(form->MainMenu(), shortcut) ||
         ExecuteMenuShortCut(form->PopupMenu(), shortcut);
}

void TFormMOXToolsContainer::keyPressEvent(QKeyEvent* e) {
  if (FormShortCut(*e)) {
    e->accept();
    return;
  }
  TFormMOX::keyPressEvent(e);
}

void TFormMOXToolsContainer::UpdateTabVisibility(QWidget* sheet) {
  const int index = pageControl_->indexOf(sheet);
  if (index < 0) return;
  const TFormMOX* form = GetDockedForm(sheet);
  const bool visible = form && !form->isHidden();
  // Noted before the tab is hidden, because hiding it can change the current index. IdleUpdate
  // then picks another page.
  if (!visible && index == pageControl_->currentIndex()) activeTabLost_ = true;
  pageControl_->setTabVisible(index, visible);
}

bool TFormMOXToolsContainer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == pageControl_->tabBar()) {
    const auto type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseMove ||
        type == QEvent::MouseButtonRelease) {
      auto* me = static_cast<QMouseEvent*>(event);
      const QPoint global = me->globalPosition().toPoint();
      QTabBar* bar = pageControl_->tabBar();
      if (type == QEvent::MouseButtonPress && me->button() == Qt::LeftButton) {
        const int index = bar->tabAt(me->position().toPoint());
        // The last argument is the grip's distance from the tab's left edge: a press at x 130 on a
        // tab starting at 100 passes 30. A press beside the tabs starts no drag.
        if (TFormMOX* form = index >= 0 ? GetDockedForm(pageControl_->widget(index)) : nullptr)
          tabDrag_.Press(form, global, me->position().toPoint().x() - bar->tabRect(index).left());
      } else if (type == QEvent::MouseMove) {
        // Once the drag claims the move, the tab bar no longer sees it.
        if (tabDrag_.Move(global, me->buttons())) return true;
      } else if (me->button() == Qt::LeftButton) {
        tabDrag_.Release(global);  // the tab bar sees its release all the same
      }
    }
    return TFormMOX::eventFilter(watched, event);
  }
  // These events come from showing or hiding the form itself. Plain Show and Hide also arrive when
  // the page changes, and would make tabs vanish whenever another one is selected.
  if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) {
    if (auto* form = qobject_cast<TFormMOX*>(watched)) {
      // A docked window's tab follows the window's own visibility.
      if (QWidget* sheet = SheetOf(form)) UpdateTabVisibility(sheet);
    }
  }
  return TFormMOX::eventFilter(watched, event);
}
