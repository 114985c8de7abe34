#pragma once
// The load-object commands: the object load-object command, whose span is the life of an
// object on its address, and the modifier's load-image command; and the object's
// set-parameters command. Their class facts and the parts the other commands ask of them
// live here; their own stored fields are not kept yet, so the program's class table does
// not list them (a project's commands of these types are not loaded).
#include <array>
#include <cstdint>
#include <string>

#include "presentation/LumaGRID_Command.h"

class TLumaGRIDObjectLoadObjectCommand : public TLumaGRIDCustomLoadObjectCommand {
 public:
  explicit TLumaGRIDObjectLoadObjectCommand(TCommandListmanager* store);
  static const TLumaGRIDCommandClass& ClassDescriptor();
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }

  // Drawn at all, with an image slot that plays a video or names a file.
  bool HasDrawableContent() const;
  bool DrawObject() const { return drawObject_; }
  void SetDrawObject(bool value) { drawObject_ = value; }
  const std::string& ImageFileName(int32_t slot) const;
  void SetImageFileName(int32_t slot, const std::string& fileName);
  bool ImageUsesVideo(int32_t slot) const;
  void SetImageUsesVideo(int32_t slot, bool value);
  const TLumaGRIDShaderAssignment& ShaderAssignment(int32_t entry) const;
  void SetShaderAssignment(int32_t entry, const TLumaGRIDShaderAssignment& assignment);

  static constexpr int32_t ImageSlotCount = 3;  // the image and its two masks

 private:
  bool drawObject_ = true;
  std::array<std::string, ImageSlotCount> imageFiles_;
  std::array<bool, ImageSlotCount> imageVideo_{};
  std::array<TLumaGRIDShaderAssignment, LumaGRIDShaderAssignmentCount> shaderAssignments_;
};

// The default assignment of entry n: destination n, added, one dimension.
TLumaGRIDShaderAssignment DefaultShaderAssignment(int32_t entry);

class TLumaGRIDModifierLoadObjectCommand : public TLumaGRIDCustomLoadObjectCommand {
 public:
  using TLumaGRIDCustomLoadObjectCommand::TLumaGRIDCustomLoadObjectCommand;
  static const TLumaGRIDCommandClass& ClassDescriptor();
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }
};

class TLumaGRIDObjectSetParametersCommand : public TLumaGRIDCustomSetParametersCommand {
 public:
  using TLumaGRIDCustomSetParametersCommand::TLumaGRIDCustomSetParametersCommand;
  static const TLumaGRIDCommandClass& ClassDescriptor();
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }
  float GetMaxValue(int32_t /*index*/) const override { return 0.0f; }
};
