// The hints of the LumaGRID tracks' rows: the row's name and command count, then what the
// device of the address shows now for that row's class.
#include <string>
#include <vector>

#include "foundation/Globale_Routines.h"
#include "presentation/LumaGRID_Command.h"
#include "presentation/LumaGRID_DeviceDefaults.h"
#include "presentation/LumaGRID_Devices.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "presentation/LumaGRID_Manager.h"
#include "presentation/forms/LumaGRID_SpurControl.h"

namespace {

std::string Number(float value) { return FormatFloatFixed(true, 7, false, value); }

// "\r\n - " label "(X/Y/Z): " a / b / c
std::string VectorLine(const std::string& label, const char* axes, const std::vector<float>& values) {
  std::string line = "\r\n - " + label + axes;
  for (size_t i = 0; i < values.size(); ++i) line += (i ? " / " : "") + Number(values[i]);
  return line;
}

}  // namespace

std::string LumaGRIDGlobalRowHint(const TCustomSubTrackCommand::TClass* rowClass) {
  TLumaGRIDManager* manager = EngineLumaGRIDManager();
  if (!manager) return {};
  if (!manager->ScreenEnabled()) return "\r\nScreen is disabled";
  if (!manager->GetGlobalDevice().Enabled()) return "\r\nGlobal-device is disabled";
  (void)rowClass;  // the global device keeps no values of its own yet
  return {};
}

std::string LumaGRIDObjectRowHint(const TCustomSubTrackCommand::TClass* rowClass, int32_t address) {
  TLumaGRIDManager* manager = EngineLumaGRIDManager();
  TLumaGRID_ObjectDevice* object = manager ? manager->GetObjectDevice(address) : nullptr;
  if (!object || !rowClass) return {};
  const auto is = [rowClass](const TCommandClassDescriptor& cls) { return rowClass == &cls; };
  const TLumaGRID_ObjectGeometryStatus& geometry = object->Geometry();
  const auto& colour = object->DrawStatus().Color;
  if (is(TLumaGRIDObjectFadeColorACommand::ClassDescriptor())) return "\r\n - Alpha: " + Number(colour[3]);
  if (is(TLumaGRIDObjectFadeColorRGBCommand::ClassDescriptor()))
    return VectorLine("", "(R/G/B/A): ", {colour[0], colour[1], colour[2], colour[3]});
  if (is(TLumaGRIDObjectFadePositionCommand::ClassDescriptor()))
    return VectorLine("", "(X/Y/Z): ", {geometry.Position.x, geometry.Position.y, geometry.Position.z});
  if (is(TLumaGRIDObjectFadeRotationCommand::ClassDescriptor()))
    return VectorLine("", "(X/Y/Z): ",
                      {geometry.RotationAngles.x, geometry.RotationAngles.y, geometry.RotationAngles.z});
  if (is(TLumaGRIDObjectFadeScaleCommand::ClassDescriptor()))
    return VectorLine("", "(X/Y/Z): ", {geometry.Scale.x, geometry.Scale.y, geometry.Scale.z});
  if (is(TLumaGRIDObjectLoadObjectCommand::ClassDescriptor())) {
    TLumaGRIDObjectLoadObjectCommand* load = object->CurrentLoadCommand();
    if (!load || load->IsDeleted()) return "\r\nNo active " + rowClass->GetCommandName() + " command at locator-position";
    std::string text;
    for (int32_t slot = 0; slot < TLumaGRIDObjectLoadObjectCommand::ImageSlotCount; ++slot)
      if (!load->GetImageFileName(slot).empty())
        text += std::string(slot == 0 ? "\r\n - Image " : "\r\n - Mask ") + (slot ? std::to_string(slot) + " " : "") +
                load->GetImageFileName(slot);
    if (!load->ZImageFile().empty()) text += "\r\n - Z-image: " + load->ZImageFile();
    if (load->IndexConnectedObject() != 0 && load->IndexConnectedObject() != LumaGRIDNotConnected) {
      text += "\r\n - Draw object of device [" + std::to_string(address + load->IndexConnectedObject()) + "]";
      if (object->ContentSource() != address + load->IndexConnectedObject())
        text += " (Resolves to device " + std::to_string(object->ContentSource()) + ")";
    }
    return text;
  }
  // Rows the table of device values has no lines for.
  if (is(TLumaGRIDstreamingMEDIAVideoOffsetCommand::ClassDescriptor()) ||
      is(TLumaGRIDObjectRenderTargetClearColorRGBCommand::ClassDescriptor()) ||
      is(TLumaGRIDObjectRenderTargetClearColorACommand::ClassDescriptor()) ||
      is(TLumaGRIDObjectRenderTargetMotionBlurFactorCommand::ClassDescriptor()))
    return "\r\n???";
  return {};
}
