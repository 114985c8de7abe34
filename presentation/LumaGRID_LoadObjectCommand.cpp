#include "presentation/LumaGRID_LoadObjectCommand.h"

#include <algorithm>

TLumaGRIDShaderAssignment DefaultShaderAssignment(int32_t entry) {
  return TLumaGRIDShaderAssignment{uint8_t(std::clamp(entry, 0, 34)), 0, 1};
}

TLumaGRIDObjectLoadObjectCommand::TLumaGRIDObjectLoadObjectCommand(TCommandListmanager* store)
    : TLumaGRIDCustomLoadObjectCommand(store) {
  for (int32_t n = 0; n < LumaGRIDShaderAssignmentCount; ++n) shaderAssignments_[size_t(n)] = DefaultShaderAssignment(n);
}

bool TLumaGRIDObjectLoadObjectCommand::HasDrawableContent() const {
  if (!drawObject_) return false;
  for (int32_t slot = 0; slot < ImageSlotCount; ++slot)
    if (imageVideo_[size_t(slot)] || !imageFiles_[size_t(slot)].empty()) return true;
  return false;
}

const std::string& TLumaGRIDObjectLoadObjectCommand::ImageFileName(int32_t slot) const {
  static const std::string none;
  return slot >= 0 && slot < ImageSlotCount ? imageFiles_[size_t(slot)] : none;
}

void TLumaGRIDObjectLoadObjectCommand::SetImageFileName(int32_t slot, const std::string& fileName) {
  if (slot >= 0 && slot < ImageSlotCount) imageFiles_[size_t(slot)] = fileName;
}

bool TLumaGRIDObjectLoadObjectCommand::ImageUsesVideo(int32_t slot) const {
  return slot >= 0 && slot < ImageSlotCount && imageVideo_[size_t(slot)];
}

void TLumaGRIDObjectLoadObjectCommand::SetImageUsesVideo(int32_t slot, bool value) {
  if (slot >= 0 && slot < ImageSlotCount) imageVideo_[size_t(slot)] = value;
}

const TLumaGRIDShaderAssignment& TLumaGRIDObjectLoadObjectCommand::ShaderAssignment(int32_t entry) const {
  return shaderAssignments_[size_t(std::clamp(entry, 0, LumaGRIDShaderAssignmentCount - 1))];
}

void TLumaGRIDObjectLoadObjectCommand::SetShaderAssignment(int32_t entry, const TLumaGRIDShaderAssignment& assignment) {
  if (entry >= 0 && entry < LumaGRIDShaderAssignmentCount) shaderAssignments_[size_t(entry)] = assignment;
}
