// The project settings dialog on a real 3D output (the fake render device): what its screen
// pages store reaches the output and the video players' side of it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "editor/OutputSettingsFrames.h"
#include "foundation/Datei_SectionItem.h"
#include "foundation/Globale_Definitionen.h"
#include "presentation/LumaGRID_Manager.h"
#include "project/GlobalMedia_Manager.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "renderer/KEL_ReservedResources.h"
#include "support/EngineFakes.h"
#include "support/LumaGRIDTestOutput.h"

#include "ProjektSettingsDialogTestSupport.h"

namespace {

class ProjektSettingsOutputTest : public TProjektSettingsDialogTest {
 protected:
  void SetUp() override {
    TProjektSettingsDialogTest::SetUp();
    TEngineOutputManagers managers;
    managers.ZLnk = std::make_unique<TFakeZLnkManager>();
    output_ = &lumaGRID_.AddTo(managers);
    engine_ = std::make_unique<TGlobalMediaManager>(false, std::move(managers), false);
    GlobalMediaManager = engine_.get();
    settings_ = std::make_unique<TProjektSettingsClass>(nullptr);
    settings_->FetchFromEngine();
  }
  void TearDown() override {
    settings_.reset();
    lumaGRID_.Detach();
    GlobalMediaManager = nullptr;
    engine_.reset();
    TProjektSettingsDialogTest::TearDown();
  }
  bool Run(std::function<int(TForm_ProjektSettingsDialog&)> edit) { return RunOn(*settings_, std::move(edit)); }

  TLumaGRIDTestOutput lumaGRID_;
  TLumaGRIDManager* output_ = nullptr;
  std::unique_ptr<TGlobalMediaManager> engine_;
  std::unique_ptr<TProjektSettingsClass> settings_;
};

}  // namespace

// The "Video" page's multi-buffer values are what the video players of the output read for
// media on the global settings; before any project they are the output's own defaults.
TEST_F(ProjektSettingsOutputTest, TheVideoPagesMultiBufferValuesReachThePlayers) {
  IKEL_VideoPlayerShow& players = *output_;
  EXPECT_TRUE(players.MultibufferByDefault());
  EXPECT_EQ(players.MultibufferTotalLength(), 9000LL * 10000);
  EXPECT_EQ(players.MultibufferPositionOffset(), 3000LL * 10000);
  EXPECT_EQ(players.MultibufferFrameBlendingTechnique(), 1);
  EXPECT_EQ(players.MultibufferKeepRAMFreeMB(), 500);
  // The page opens on them, and OK without a change keeps them.
  ASSERT_TRUE(Run([](TForm_ProjektSettingsDialog& f) {
    EXPECT_EQ(f.SpinEdit_VideoMultibufferEngine_BufferTotalLength->value(), 9000);
    EXPECT_EQ(f.SpinEdit_VideoMultibufferEngine_BufferStepOffset->value(), 3000);
    return int(mrOk);
  }));
  EXPECT_EQ(players.MultibufferTotalLength(), 9000LL * 10000);
  EXPECT_EQ(players.MultibufferPositionOffset(), 3000LL * 10000);
  ASSERT_TRUE(Run([](TForm_ProjektSettingsDialog& f) {
    f.CheckBox_UseMultibufferEngineByDefault->setChecked(false);
    f.SpinEdit_VideoMultibufferEngine_BufferTotalLength->setValue(4500);
    f.SpinEdit_VideoMultibufferEngine_BufferStepOffset->setValue(1500);
    f.SpinEdit_Multibuffer_Minimum_RAM->setValue(300);
    f.ComboBox_VideoMultibufferEngine_Technique->setCurrentIndex(3);
    return int(mrOk);
  }));
  EXPECT_FALSE(players.MultibufferByDefault());
  EXPECT_EQ(players.MultibufferTotalLength(), 4500LL * 10000);
  EXPECT_EQ(players.MultibufferPositionOffset(), 1500LL * 10000);
  EXPECT_EQ(players.MultibufferFrameBlendingTechnique(), 3);
  EXPECT_EQ(players.MultibufferKeepRAMFreeMB(), 300);
  // Cancel leaves them; the page shows them again.
  Run([](TForm_ProjektSettingsDialog& f) {
    EXPECT_EQ(f.SpinEdit_VideoMultibufferEngine_BufferTotalLength->value(), 4500);
    EXPECT_FALSE(f.CheckBox_UseMultibufferEngineByDefault->isChecked());
    f.CheckBox_UseMultibufferEngineByDefault->setChecked(true);
    return int(mrCancel);
  });
  EXPECT_FALSE(players.MultibufferByDefault());
}

namespace {

// A reserved-resources frame whose edit adds the items it is given when applied, as the
// operator's edit in the real frame would.
class TAddingReservedFrame : public TOutputReservedResourcesFrame {
 public:
  using TOutputReservedResourcesFrame::TOutputReservedResourcesFrame;
  void SetList(TKELReservedTextureOrSurfaceList* list) override {
    if (list) shown = list->Count();
    list_ = list;
  }
  void ApplyChanges() override {
    for (const auto& [number, size] : adds) {
      TKELReservedTextureOrSurfaceListItem* item = list_->Add();
      item->Number = number;
      item->Size = size;
      item->IsVideoConverter = size == 512;
    }
  }
  bool Modified() const override { return !adds.empty(); }
  static inline std::vector<std::pair<int32_t, int32_t>> adds;
  static inline int shown = -1;

 private:
  TKELReservedTextureOrSurfaceList* list_ = nullptr;
};

void SaveProject(TProjektSettingsClass& settings, const std::filesystem::path& path) {
  TSectionItemDatei file;
  file.SetFileName(path);
  ASSERT_TRUE(file.OpenForWriting());
  settings.SaveToSection(file);
  ASSERT_TRUE(file.Close());
}

void OpenProject(TProjektSettingsClass& settings, const std::filesystem::path& path) {
  TSectionItemDatei file;
  file.SetFileName(path);
  ASSERT_TRUE(file.OpenForReading());
  settings.LoadFromSection(file);
  file.Close();
}

}  // namespace

// The list the "Reserved resources" page edits is the project's: applied to the output's
// pool, saved in the project file, read back on open and compared for changes; a project
// saved without a list keeps the one the program holds.
TEST_F(ProjektSettingsOutputTest, TheReservedListIsSavedAndOpenedWithTheProject) {
  SetOutputSettingsFrames({nullptr, nullptr, nullptr, [](QWidget* parent) { return new TAddingReservedFrame(parent); }});
  TAddingReservedFrame::adds = {{2, 1024}, {3, 512}};
  ASSERT_TRUE(Run([](TForm_ProjektSettingsDialog&) { return int(mrOk); }));
  TAddingReservedFrame::adds.clear();
  EXPECT_EQ(output_->GetGlobalDevice().Reserved.Count(), 2);
  EXPECT_EQ(output_->Renderer().ReservedResources().Count(), 5) << "the pool holds every item's number";
  TProjektSettingsClass edited(nullptr);
  edited.Assign(*settings_);

  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / ("reserved_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  SaveProject(*settings_, dir / "with.prj");
  {
    std::ifstream in(dir / "with.prj", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("[ReservedTextureOrSurfaceList]"), std::string::npos);
    EXPECT_NE(text.find("ItemCount=2"), std::string::npos);
  }
  // Another list (none), and the snapshots tell the change.
  settings_->FetchFromEngine();
  EXPECT_FALSE(settings_->Differs(&edited));
  output_->GetGlobalDevice().Reserved.Clear();
  settings_->FetchFromEngine();
  EXPECT_TRUE(settings_->Differs(&edited));
  SaveProject(*settings_, dir / "none.prj");
  // Opened again, the project brings its list back, and the dialog shows it.
  OpenProject(*settings_, dir / "with.prj");
  EXPECT_EQ(output_->GetGlobalDevice().Reserved.Count(), 2);
  EXPECT_EQ(settings_->LumaGRIDSettings.ReservedResources, edited.LumaGRIDSettings.ReservedResources);
  settings_->ApplyToEngine();
  EXPECT_EQ(output_->Renderer().ReservedResources().Count(), 5);
  Run([](TForm_ProjektSettingsDialog&) { return int(mrCancel); });
  EXPECT_EQ(TAddingReservedFrame::shown, 2);
  // A project file of before, without a list, keeps the list held.
  {
    TSectionItemDatei file;
    file.SetFileName(dir / "old.prj");
    ASSERT_TRUE(file.OpenForWriting());
    file.WriteString("Old", "Key", "1");
    ASSERT_TRUE(file.Close());
  }
  OpenProject(*settings_, dir / "old.prj");
  EXPECT_EQ(output_->GetGlobalDevice().Reserved.Count(), 2);
  OpenProject(*settings_, dir / "none.prj");
  EXPECT_EQ(output_->GetGlobalDevice().Reserved.Count(), 0) << "a saved empty list is the project's";
  SetOutputSettingsFrames({});
  std::filesystem::remove_all(dir);
}
