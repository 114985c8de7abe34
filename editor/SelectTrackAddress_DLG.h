#pragma once
// The small modal dialog that picks a track's address from the addresses its track class
// allows; one click picks.
#include <cstdint>
#include <memory>

#include "ui/Form_MOX.h"

class QListWidget;
class TCustomSpurControl;

class TForm_SelectTrackAddressDLG : public TFormMOXDialog {
  Q_OBJECT

 public:
  explicit TForm_SelectTrackAddressDLG(QWidget* parent = nullptr);

  QListWidget* ListBox_AvailableAddresses = nullptr;

 private:
  void FormCreate();
  void ListBox_AvailableAddressesClick();
};

class TSelectTrackAddressDLG {
 public:
  // The address chosen; the track's own address when the dialog is closed otherwise.
  int32_t Execute(TCustomSpurControl* track);
};

// The form's height and top-left corner for a list of count items: as high as the items
// (at most a third of the work area), its left edge at the mouse, its middle at the mouse's
// y and kept inside the work area's height.
QRect SelectTrackAddressFormRect(int32_t count, int32_t itemHeight, int32_t nonClientHeight, int32_t width,
                                 const QPoint& mouse, const QRect& workArea);

extern std::unique_ptr<TSelectTrackAddressDLG> SelectTrackAddressDLG;
void InitUnit_SelectTrackAddress_DLG();
void FinalizeUnit_SelectTrackAddress_DLG();
