/*
 * Lets the user pick a track address from a list of numbers in a small modal form. Execute asks
 * the track for its range, fills the list so that row 0 is the lowest address, sizes the form
 * around the mouse and turns the chosen row back into an address. A click in the list ends the
 * modal loop with mrOk. The launcher object exists between the unit's init and finalize calls, and
 * in the first application instance only.
 */
#include "editor/SelectTrackAddress_DLG.h"

#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "editor/MehrSpur_Component.h"
#include "editor/SelectTrackName_DLG.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/InputState.h"

std::unique_ptr<TSelectTrackAddressDLG> SelectTrackAddressDLG;

TForm_SelectTrackAddressDLG::TForm_SelectTrackAddressDLG(QWidget* parent) : TFormMOXDialog(parent) {
  setObjectName("Form_SelectTrackAddressDLG");
  setWindowTitle("Select address");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  ListBox_AvailableAddresses = new QListWidget(this);
  ListBox_AvailableAddresses->setObjectName("ListBox_AvailableAddresses");
  ListBox_AvailableAddresses->setUniformItemSizes(true);
  layout->addWidget(ListBox_AvailableAddresses);
  connect(ListBox_AvailableAddresses, &QListWidget::itemClicked, this, [this] { ListBox_AvailableAddressesClick(); });
  FormCreate();
}

void TForm_SelectTrackAddressDLG::FormCreate() { ApplyDialogTransparency(this); }

void TForm_SelectTrackAddressDLG::ListBox_AvailableAddressesClick() { SetModalResult(mrOk); }

// With 5 items of 20 pixels and a frame of 2 the height is 102. In a work area 1080 high, a mouse
// at y 40 gives 40 - 51 = -11, raised to 0, and a mouse at 1060 gives 1009, pulled up to 978.
QRect SelectTrackAddressFormRect(int32_t count, int32_t itemHeight, int32_t nonClientHeight, int32_t width,
                                 const QPoint& mouse, const QRect& workArea) {
  int32_t height = count * itemHeight + nonClientHeight;
  height = std::min(height, workArea.height() / 3);
  int32_t top = mouse.y() - height / 2;
  if (top < 0) top = 0;
  if (top + height > workArea.height()) top = workArea.height() - height;
  return QRect(mouse.x(), top, width, height);
}

int32_t TSelectTrackAddressDLG::Execute(TCustomSpurControl* track) {
  if (!track) return 0;
  int32_t result = track->GetTrackAddress();
  const int32_t lowest = track->GetMinTrackAddress();
  // Keeps highest from falling below lowest, so the list has at least one row to measure.
  const int32_t highest = std::max(lowest, track->GetMaxTrackAddress());
  TForm_SelectTrackAddressDLG form;
  QListWidget* list = form.ListBox_AvailableAddresses;
  for (int32_t a = lowest; a <= highest; ++a)
    list->addItem(a == result ? QString("%1 *").arg(a) : QString::number(a));
  // Polished first, so that the row height is measured with the style and font the list will be
  // shown with.
  form.ensurePolished();
  const int32_t itemHeight = std::max(1, list->sizeHintForRow(0));
  const int32_t nonClient = 2 * list->frameWidth();
  const QPoint mouse = CurrentCursorPos();
  QScreen* screen = QGuiApplication::screenAt(mouse);
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect workArea = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  const QRect r = SelectTrackAddressFormRect(highest - lowest + 1, itemHeight, nonClient, 120, mouse, workArea);
  form.SetOpenAtCursor(false);
  form.setGeometry(r);
  // Row and address differ by lowest: with lowest 1, address 4 is row 3. An address outside the
  // range selects no row.
  list->setCurrentRow(result - lowest);
  if (form.ShowModal() == mrOk && list->currentRow() >= 0) result = lowest + list->currentRow();
  return result;
}

void InitUnit_SelectTrackAddress_DLG() {
  StartupManager_InitUnit("SelectTrackAddress_DLG");
  if (IsFirstApplicationInstance()) SelectTrackAddressDLG = std::make_unique<TSelectTrackAddressDLG>();
}

void FinalizeUnit_SelectTrackAddress_DLG() {
  SelectTrackAddressDLG.reset();
  StartupManager_FinalizeUnit("SelectTrackAddress_DLG");
}
