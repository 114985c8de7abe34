#include "editor/ToolBar_Configurator_DLG.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include "editor/Form_MehrspurEditor.h"
#include "editor/SelectTrackName_DLG.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/InputState.h"

TToolbarConfiguratorDLG* ToolbarConfiguratorDLG = nullptr;

TForm_ToolbarConfigurator::TForm_ToolbarConfigurator(TToolbarConfiguratorDLG* launcher, TFormMehrspurEditor* mainWindow,
                                                     QWidget* parent)
    : TFormMOXDialog(parent), launcher_(launcher), mainWindow_(mainWindow) {
  setObjectName("Form_ToolbarConfigurator");
  setWindowTitle("Configure toolbars...");
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  ApplyDialogTransparency(this);
  auto* layout = new QVBoxLayout(this);
  CheckListBox_Toolbars = new QListWidget(this);
  CheckListBox_Toolbars->setObjectName("CheckListBox_Toolbars");
  layout->addWidget(CheckListBox_Toolbars, 1);
  auto* buttons = new QHBoxLayout;
  Button_ShowAll = new QPushButton("Show all", this);
  Button_ShowAll->setToolTip("Show all toolbars");
  Button_HideAll = new QPushButton("Hide all", this);
  Button_HideAll->setToolTip("Hide all toolbars");
  Button_Refresh = new QPushButton("Refresh", this);
  Button_Refresh->setToolTip("Refresh the list, if you loaded another toolbar-setup while displaying this window...");
  Button_OK = new QPushButton("OK", this);
  for (QPushButton* b : {Button_ShowAll, Button_HideAll, Button_Refresh, Button_OK}) buttons->addWidget(b);
  layout->addLayout(buttons);
  if (mainWindow_)
    for (QToolBar* toolbar : mainWindow_->Toolbars()) {
      auto* item = new QListWidgetItem(toolbar->windowTitle(), CheckListBox_Toolbars);
      item->setData(Qt::UserRole, QVariant::fromValue(static_cast<QObject*>(toolbar)));
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    }
  ReadChecks();
  connect(CheckListBox_Toolbars, &QListWidget::itemChanged, this, [this] { CheckListBox_ToolbarsClickCheck(); });
  connect(Button_ShowAll, &QPushButton::clicked, this, [this] { Button_ShowAllClick(); });
  connect(Button_HideAll, &QPushButton::clicked, this, [this] { Button_HideAllClick(); });
  connect(Button_Refresh, &QPushButton::clicked, this, [this] { ReadChecks(); });
  connect(Button_OK, &QPushButton::clicked, this, [this] { close(); });
  resize(300, 360);
}

TForm_ToolbarConfigurator::~TForm_ToolbarConfigurator() {
  if (launcher_ && launcher_->form_ == this) {
    launcher_->form_ = nullptr;
  }
}

void TForm_ToolbarConfigurator::showEvent(QShowEvent* event) {
  TFormMOXDialog::showEvent(event);
  const QPoint cursor = CurrentCursorPos();
  move(cursor.x() - width() / 2, cursor.y());
}

void TForm_ToolbarConfigurator::ReadChecks() {
  reading_ = true;
  for (int i = 0; i < CheckListBox_Toolbars->count(); ++i) {
    QListWidgetItem* item = CheckListBox_Toolbars->item(i);
    auto* toolbar = qobject_cast<QToolBar*>(item->data(Qt::UserRole).value<QObject*>());
    item->setCheckState(toolbar && !toolbar->isHidden() ? Qt::Checked : Qt::Unchecked);
  }
  reading_ = false;
}

void TForm_ToolbarConfigurator::CheckListBox_ToolbarsClickCheck() {
  if (reading_) return;
  for (int i = 0; i < CheckListBox_Toolbars->count(); ++i) {
    QListWidgetItem* item = CheckListBox_Toolbars->item(i);
    if (auto* toolbar = qobject_cast<QToolBar*>(item->data(Qt::UserRole).value<QObject*>()))
      toolbar->setVisible(item->checkState() == Qt::Checked);
  }
}

void TForm_ToolbarConfigurator::Button_ShowAllClick() {
  if (mainWindow_) mainWindow_->ShowHideAllToolbars(true);
  ReadChecks();
}

void TForm_ToolbarConfigurator::Button_HideAllClick() {
  if (mainWindow_) mainWindow_->ShowHideAllToolbars(false);
  ReadChecks();
}

void TToolbarConfiguratorDLG::Execute(TFormMehrspurEditor* mainWindow) {
  if (form_ || !mainWindow) return;
  form_ = new TForm_ToolbarConfigurator(this, mainWindow);
  form_->show();
}

void InitUnit_ToolBar_Configurator_DLG() {
  if (IsFirstApplicationInstance() && !ToolbarConfiguratorDLG) ToolbarConfiguratorDLG = new TToolbarConfiguratorDLG;
}

void FinalizeUnit_ToolBar_Configurator_DLG() {
  if (ToolbarConfiguratorDLG && ToolbarConfiguratorDLG->Form()) delete ToolbarConfiguratorDLG->Form();
  delete ToolbarConfiguratorDLG;
  ToolbarConfiguratorDLG = nullptr;
}
