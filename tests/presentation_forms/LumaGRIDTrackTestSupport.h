#pragma once
// The timeline of a project with the 3D output's manager and tracks: one global track and
// object tracks on addresses 4, 7 and 12.
#include <gtest/gtest.h>

#include <QImage>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "editor/MehrSpur_Component.h"
#include "editor/MouseEditingSupport.h"
#include "foundation/Global_StartupManager.h"
#include "media/KEL_StreamingMEDIA_Manager.h"
#include "presentation/GlobalImageDatei_Manager.h"
#include "presentation/LumaGRID_Command.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "presentation/LumaGRID_Manager.h"
#include "presentation/LumaGRID_ObjectImageValues.h"
#include "presentation/forms/LumaGRID_SpurControl.h"
#include "project/CommandList.h"
#include "support/LumaGRIDTestEnvironment.h"

namespace lumagridtracktest {

using namespace timelinetest;

class LumaGRIDSpurControlTest : public EditingTimelineTest {
 protected:
  void SetUp() override {
    // The load-object commands' media objects are freed by their manager, as in the program.
    InitializeStreamingMediaUnit();
    EditingTimelineTest::SetUp();
    StartupManager_InitUnit("LumaGRIDFormsTest");
    InitUnit_SubTracks_SpurControl();
    InitUnit_LumaGRID_SpurControl();
    RegisterCommandClasses(LumaGRIDCommandClasses());
    engine_->SetActiveMehrSpurControl(control_);
    manager_ = EngineLumaGRIDManager();
    ASSERT_NE(manager_, nullptr);
    global_ = static_cast<TLumaGRIDGlobalSpurControl*>(
        control_->AddTrackOfClass(-1, &TLumaGRIDGlobalSpurControl::ClassDescriptor(), false, false));
    ASSERT_NE(global_, nullptr);
    global_->GetTrackPanel()->SetRowHeight(40);
    for (const int32_t address : {4, 7, 12}) {
      auto* track = static_cast<TLumaGRIDObjectSpurControl*>(
          control_->AddTrackOfClass(-1, &TLumaGRIDObjectSpurControl::ClassDescriptor(), false, false));
      ASSERT_NE(track, nullptr);
      track->SetAddress(address);
      track->GetTrackPanel()->SetRowHeight(120);
      objects_[address] = track;
    }
    Settle();
  }
  void AddOutputManagers(TEngineOutputManagers& managers) override {
    managers.LumaGRID = std::make_unique<TLumaGRIDManager>(LumaGRIDTestEnvironment());
  }
  void TearDown() override {
    if (engine_) engine_->SetActiveMehrSpurControl(nullptr);
    FinalizeUnit_LumaGRID_SpurControl();
    FinalizeUnit_SubTracks_SpurControl();
    StartupManager_FinalizeUnit("LumaGRIDFormsTest");
    EditingTimelineTest::TearDown();
    FinalizeStreamingMediaUnit();
  }
  static int32_t GroupOf(TLumaGRIDObjectSpurControl* track, const std::string& name) {
    TSubtrackGroupData group;
    for (int32_t g = 0; g < track->Settings()->GetGroupCount(); ++g)
      if (track->Settings()->GetGroup(g, group) && group.Name == name) return g;
    return -1;
  }
  // The rows whose group is visible, by group name; "" for the rows in no group.
  static std::set<std::string> VisibleGroups(TLumaGRIDObjectSpurControl* track) {
    std::set<std::string> names;
    for (int32_t i = 0; i < track->Settings()->GetSubTrackCount(); ++i)
      if (track->IsRowVisible(i)) names.insert(track->Settings()->GetRow(i)->GroupName);
    return names;
  }
  static QImage Render(QWidget* widget) {
    QImage image(widget->size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    widget->render(&image);
    return image;
  }

  TLumaGRIDManager* manager_ = nullptr;
  TLumaGRIDGlobalSpurControl* global_ = nullptr;
  std::map<int32_t, TLumaGRIDObjectSpurControl*> objects_;
};

// The object tracks 20 s wide, with helpers for the commands of an address and its objects.
class LumaGRIDEditingTest : public LumaGRIDSpurControlTest {
 protected:
  void SetUp() override {
    LumaGRIDSpurControlTest::SetUp();
    sheet_->resize(2400, 900);
    Settle();
    control_->SetViewLengthAndStart(int64_t(objects_[4]->width()) * kPixel, 0);
    Settle();
  }
  // The live commands of exactly class T on the address.
  template <class T>
  std::vector<T*> Commands(int32_t address) {
    std::vector<T*> found;
    TCommandStoreAccess access(&Store(), false);
    if (TCommandList* list = Store().GetCommandList(&T::ClassDescriptor(), address, false))
      for (int32_t i = 0; i < list->Size(); ++i)
        if (auto* c = dynamic_cast<T*>(list->At(i)); c && !c->IsDeleted() && &c->Descriptor() == &T::ClassDescriptor())
          found.push_back(c);
    return found;
  }
  static int32_t RowY(TLumaGRIDObjectSpurControl* track, const TCommandClassDescriptor& row) {
    return track->GetSubTrackTopOn(&row) + track->GetSubTrackHeightOn(&row) / 2;
  }
  // An object with 2 s fade areas and the default 3 s preload.
  TLumaGRIDObjectLoadObjectCommand* AddObject(int32_t address, int64_t start, int64_t duration) {
    auto* load = Add<TLumaGRIDObjectLoadObjectCommand>(address, start, duration);
    TCommandStoreAccess access(&Store(), true);
    load->SetFadeInArea(2 * kSecond);
    load->SetFadeOutArea(2 * kSecond);
    Store().RebuildIndexes(true, true);
    return load;
  }
};

// With the image-file registry preparing the commands' pictures.
class LumaGRIDPictureRegistryTest : public LumaGRIDEditingTest {
 protected:
  void SetUp() override {
    GlobalImageDateiManager = std::make_unique<TGlobalImageDateiManager>();
    GlobalImageDateiManager->SetPictureFactory(MakeLumaGRIDPreparedPicture);
    LumaGRIDEditingTest::SetUp();
  }
  void TearDown() override {
    LumaGRIDEditingTest::TearDown();  // the commands let their pictures go first
    GlobalImageDateiManager.reset();
  }
};

}  // namespace lumagridtracktest
