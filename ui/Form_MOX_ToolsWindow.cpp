#include "ui/Form_MOX_ToolsWindow.h"

#include "ui/Form_Tools.h"

TFormMOXToolsWindow::TFormMOXToolsWindow(QWidget* parent, const std::string& name)
    : TFormMOX(parent, name) {}

TFormMOXToolsWindow::~TFormMOXToolsWindow() = default;

TFormMOXToolsContainer* TFormMOXToolsWindow::DockedIn() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* container = qobject_cast<TFormMOXToolsContainer*>(w)) return container;
  }
  return nullptr;
}
