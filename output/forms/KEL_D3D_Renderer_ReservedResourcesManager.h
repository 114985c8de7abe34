#pragma once
// The reserved textures and surfaces of a project (or of the device settings): the list
// editor the settings dialogs embed, the item editor "Edit resource properties" and the
// assistant "Reserve resources for VIDEO". The frame edits a copy until ApplyChanges.
#include <QAbstractTableModel>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "editor/OutputSettingsFrames.h"
#include "ui/Form_MOX.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTreeView;
class TKELReservedTextureOrSurfaceList;
class TKELReservedTextureOrSurfaceListItem;

inline constexpr const char* kReservedListExt = ".MOX_ReservedResourcesList";

class TForm_KEL_D3D_Renderer_ReservedResources_ItemEditor : public TFormMOXDialog {
  Q_OBJECT

 public:
  explicit TForm_KEL_D3D_Renderer_ReservedResources_ItemEditor(QWidget* parent = nullptr);
  // Shows the item: number, size and the entry of its type (none for the bump types).
  void ShowItem(const TKELReservedTextureOrSurfaceListItem& item);
  // Takes every field into the item, or nothing (with the conversion message) when the size
  // is no integer. The size becomes a power of two of at least 2, at most maxTextureWidth.
  bool TakeItem(TKELReservedTextureOrSurfaceListItem& item, int32_t maxTextureWidth);

  QSpinBox* SpinEdit_Number = nullptr;
  QComboBox* ComboBox_Size = nullptr;
  QComboBox* ComboBox_Type = nullptr;
  QPushButton* Button_OK = nullptr;
  QPushButton* Button_Cancel = nullptr;
};

class TKEL_D3D_Renderer_ReservedResources_ItemEditor {
 public:
  // True when closed with OK and the item took the values.
  static bool Execute(TKELReservedTextureOrSurfaceListItem* item);
  // The device's maximum texture width (the renderer's adapter; 8192 without one).
  static int32_t MaxTextureWidth();
  // Tests: runs with the form shown instead of the modal loop; nullptr restores it.
  static void SetRunForTests(std::function<int(TForm_KEL_D3D_Renderer_ReservedResources_ItemEditor&)> run);
};

class TForm_ReservedResourcesManager_NewProjectSettingsDialog : public TFormMOXDialog {
  Q_OBJECT

 public:
  explicit TForm_ReservedResourcesManager_NewProjectSettingsDialog(QWidget* parent = nullptr);
  // Clears the list and adds, for each size with videos, the video surfaces and the textures.
  void FillList(TKELReservedTextureOrSurfaceList& list) const;

  QSpinBox* SpinEdit_Number_2048 = nullptr;
  QSpinBox* SpinEdit_Number_1024 = nullptr;
  QSpinBox* SpinEdit_Number_512 = nullptr;
  QPushButton* Button_OK = nullptr;
  QPushButton* Button_Cancel = nullptr;
};

class TReservedResourcesManager_NewProjectSettingsDialog {
 public:
  // Nothing shows without a list or without video players.
  static bool Execute(TKELReservedTextureOrSurfaceList* list, int32_t playerCount = -1);
  static void SetRunForTests(std::function<int(TForm_ReservedResourcesManager_NewProjectSettingsDialog&)> run);
};

// The rows of the list: one per item of the edited list, four columns, read only.
class TReservedResourcesModel : public QAbstractTableModel {
 public:
  explicit TReservedResourcesModel(TKELReservedTextureOrSurfaceList& list, QObject* parent = nullptr)
      : QAbstractTableModel(parent), list_(list) {}
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  void Reset();
  void RowChanged(int row);
  using QAbstractTableModel::beginInsertRows;
  using QAbstractTableModel::beginRemoveRows;
  using QAbstractTableModel::endInsertRows;
  using QAbstractTableModel::endRemoveRows;

 private:
  TKELReservedTextureOrSurfaceList& list_;
};

class TFrame_KEL_D3D_Renderer_ReservedResourcesManager : public TOutputReservedResourcesFrame {
  Q_OBJECT

 public:
  explicit TFrame_KEL_D3D_Renderer_ReservedResourcesManager(QWidget* parent = nullptr);
  ~TFrame_KEL_D3D_Renderer_ReservedResourcesManager() override;

  void SetList(TKELReservedTextureOrSurfaceList* list) override;
  void ApplyChanges() override;
  bool Modified() const override { return modified_; }
  void Rebuild();
  void UpdateTotal();
  TKELReservedTextureOrSurfaceList& EditedList() { return *edited_; }

  // The buttons' handlers.
  void AddClick();
  void RemoveClick();
  void AssistantClick();
  void LoadClick();
  void SaveClick();
  void RowDoubleClicked(const QModelIndex& index);
  // Reads the list file into the edited list; nothing changes unless it was read whole.
  bool LoadListFile(const std::string& fileName);
  bool SaveListFile(const std::string& fileName);

  // The file dialogs (open: true; save: false); the real ones unless a test sets it.
  std::function<bool(bool open, std::string& fileName)> ChooseFile;
  std::string OpenFileName, SaveFileName;

  QPushButton* Button_Add = nullptr;
  QPushButton* Button_Remove = nullptr;
  QPushButton* Button_Assistant = nullptr;
  QPushButton* Button_Load = nullptr;
  QPushButton* Button_Save = nullptr;
  QLabel* Label_TotalSize = nullptr;
  QTreeView* VirtualStringTree_ReservedResourcesList = nullptr;
  TReservedResourcesModel* Model = nullptr;

 private:
  std::unique_ptr<TKELReservedTextureOrSurfaceList> edited_;
  TKELReservedTextureOrSurfaceList* bound_ = nullptr;
  bool modified_ = false;
};

void InitUnit_MOX_D3D_Renderer_ReservedResourcesManager_NewProjectSettingsDialog();
void FinalizeUnit_MOX_D3D_Renderer_ReservedResourcesManager_NewProjectSettingsDialog();
void InitUnit_MOX_D3D_Renderer_ReservedResourcesManager_ItemEditor();
void FinalizeUnit_MOX_D3D_Renderer_ReservedResourcesManager_ItemEditor();
