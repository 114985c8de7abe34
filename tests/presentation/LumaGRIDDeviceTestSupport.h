#pragma once
// Commands the device tests build their shows from.
#include <cstdint>
#include <string>
#include <vector>

#include "presentation/GlobalImageDatei_Manager.h"
#include "project/CommandList_Manager.h"
#include "project/CommandTestSupport.h"
#include "renderer/KEL_Bitmap_Class.h"
#include "support/ShowTimeUnits.h"

// A command of class C at address from start for duration (seconds) with the first values.
template <class C>
C* AddLumaGRIDTimedCommand(TCommandListmanager* store, int32_t address, double start, double duration,
                           const std::vector<float>& values = {}) {
  auto* c = NewCommand<C>(store);
  c->SetAddress(address);
  c->SetStartTime(Sec(start));
  c->SetDuration(Sec(duration));
  for (size_t i = 0; i < values.size(); ++i) c->SetValue(int32_t(i), values[i]);
  c->GetCommandList();
  return c;
}

// A prepared picture the renderer can sample (a modifier's), preparing nothing.
class TLumaGRIDTestPicture : public ILumaGRIDPicture, public TKEL_Bitmap {
 public:
  explicit TLumaGRIDTestPicture(std::string name) : name_(std::move(name)) {}
  bool Refresh() override { return false; }
  void MarkForReload() override {}
  bool IsSourceUnchanged() override { return true; }
  void SetFileNames(const std::string&, const std::string&) override {}
  std::string GetFileName() const override { return name_; }
  bool IsPrepared() const override { return true; }

 private:
  std::string name_;
};

// The registry of this process, making test pictures.
inline void MakeLumaGRIDTestPictureRegistry() {
  GlobalImageDateiManager = std::make_unique<TGlobalImageDateiManager>();
  GlobalImageDateiManager->SetPictureFactory(
      [](const TLumaGRIDBitmapProperties& p) { return std::make_shared<TLumaGRIDTestPicture>(p.FileName); });
}
