#pragma once
// The Z-LNK track: the commands of one bus device (its address is the device index) on the
// timeline. It paints each kind as the operator reads it: the fade curve and the level held
// after it, the flash's handles, the afterglow part of a slide transport with its slide
// number, shutter and standby bars, the relay states each relay command leaves, and the
// transfer time of an RS-232 string. The header shows the device's name.
//
// User-interface thread only; painting reads the command store under its shared access.
#include <QImage>
#include <cstdint>

#include "devices/ZLNK_Command.h"
#include "editor/MehrSpur_Component.h"

class TZLNKDevice;

// Our own pictures under the names the track uses.
const QImage& ZLNKRelayActionImage(uint8_t action);  // "BM_RELAISCOMMAND_OPEN" / "_CLOSE"; null for 0
const QImage& ZLNKRS232CommandImage();               // "BITMAP_ZLNK_RS232COMMAND"
const QImage& ZLNKIRCommandImage();                  // "BITMAP_ZLNK_IRCOMMAND"

class TZLNKSpurControl : public TCustomSpurControl {
  Q_OBJECT

 public:
  // The command lists of a track, in this order.
  enum : int32_t { ListFade, ListTransport, ListShutter, ListStandby, ListRelay, ListRS232, ListIR, ListCount };
  class TClass : public TSpurControlClass {
   public:
    using TSpurControlClass::TSpurControlClass;
    int32_t GetCommandClassCount() const override { return ListCount; }
    TCommandList* GetCommandListByIndex(TCommandListmanager* store, int32_t classIndex,
                                        int32_t address) const override;
    std::string GetTrackTypeName() const override { return "Z-LNK"; }
    int32_t GetMinTrackAddress() const override { return 0; }
    int32_t GetMaxTrackAddress() const override { return ZLNKDeviceCount - 1; }
  };
  static const TClass& ClassDescriptor();
  const TSpurControlClass& SpurClass() const override { return ClassDescriptor(); }

  explicit TZLNKSpurControl(TSpurPanel* row);
  ~TZLNKSpurControl() override;

  void AlignHeaderControls() override;
  void UpdateAddressDisplay() override;
  void PaintCommands(TTrackCanvas& canvas) override;

  // One command each, paint pass 0.
  void DrawLampCommand(TZLNKLampCommand& command, TTrackCanvas& canvas);
  void DrawTransportCommand(TZLNKTransportCommand& command, TTrackCanvas& canvas);
  void DrawShutterOrStandby(TZLNKCommand& command, bool standby, TTrackCanvas& canvas);
  void DrawRelayCommand(TZLNKRelaisCommand& command, TTrackCanvas& canvas);
  void DrawPointCommand(TZLNKCommand& command, TTrackCanvas& canvas);

 private:
  TZLNKDevice* Device() const;
};

// Unit start and end ("ZLNK_SpurControl"): the track class is installed for the Z-LNK
// commands over the plain one and registered.
void InitUnit_ZLNK_SpurControl();
void FinalizeUnit_ZLNK_SpurControl();
