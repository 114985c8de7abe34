#pragma once
// "Configure toolbars...": shows and hides the main window's tool bars. Its launcher keeps
// one window open at a time. User-interface thread only.
#include <QPointer>

#include "ui/Form_MOX.h"

class QListWidget;
class QPushButton;
class TFormMehrspurEditor;
class TToolbarConfiguratorDLG;

class TForm_ToolbarConfigurator : public TFormMOXDialog {
  Q_OBJECT

 public:
  TForm_ToolbarConfigurator(TToolbarConfiguratorDLG* launcher, TFormMehrspurEditor* mainWindow,
                            QWidget* parent = nullptr);
  ~TForm_ToolbarConfigurator() override;

  // The checks read again from the tool bars' visibility.
  void ReadChecks();
  void CheckListBox_ToolbarsClickCheck();
  void Button_ShowAllClick();
  void Button_HideAllClick();

  QListWidget* CheckListBox_Toolbars = nullptr;
  QPushButton* Button_ShowAll = nullptr;
  QPushButton* Button_HideAll = nullptr;
  QPushButton* Button_Refresh = nullptr;
  QPushButton* Button_OK = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TToolbarConfiguratorDLG* launcher_;
  QPointer<TFormMehrspurEditor> mainWindow_;
  bool reading_ = false;
};

class TToolbarConfiguratorDLG {
 public:
  void Execute(TFormMehrspurEditor* mainWindow);
  bool IsOpen() const { return form_ != nullptr; }
  TForm_ToolbarConfigurator* Form() const { return form_; }

 private:
  friend class TForm_ToolbarConfigurator;
  TForm_ToolbarConfigurator* form_ = nullptr;
};

extern TToolbarConfiguratorDLG* ToolbarConfiguratorDLG;
void InitUnit_ToolBar_Configurator_DLG();
void FinalizeUnit_ToolBar_Configurator_DLG();
