// The global settings dialog on each of its pages and sub-pages: a 3D output on the fake
// render device with two adapters and a preset of four heads, the output's preset frames.
#include <QTabWidget>
#include <QVBoxLayout>
#include <memory>
#include <string>

#include "UiScreenshots.h"
#include "editor/GlobalSettings_DLG.h"
#include "explorer/CachedFileInfosWithThumbs_Manager.h"
#include "foundation/CachedFile_Manager.h"
#include "foundation/Globale_Definitionen.h"
#include "output/forms/OutputSettingsFrames_Install.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "presentation/LumaGRID_Manager.h"
#include "project/GlobalMedia_Manager.h"
#include "renderer/KEL_Bitmap_Class.h"
#include "tests/support/FakeRenderDevice.h"
#include "tests/support/LumaGRIDTestOutputWindow.h"
#include "tests/support/TempEnvironment.h"

namespace {

TLumaGRIDManagerEnvironment TwoAdapters() {
  TLumaGRIDManagerEnvironment e;
  auto state = std::make_shared<TFakeRenderDevice::TState>();
  e.Renderer.CreateDevice = [state] { return std::make_unique<TFakeRenderDevice>(state); };
  e.Renderer.EnumerateAdapters = [] {
    std::vector<TKEL_DirectX_AdapterDescription> adapters(2);
    adapters[0].DeviceName = "Display 1";
    adapters[0].Description = "Mesa";
    adapters[0].CurrentMode = {1920, 1080, 60, 22};
    adapters[1].Index = 1;
    adapters[1].DeviceName = "Display 2";
    adapters[1].Description = "Mesa";
    adapters[1].CurrentMode = {1280, 720, 50, 22};
    return adapters;
  };
  e.Access = [] { return static_cast<TSyncThreadAccessManager*>(nullptr); };
  e.Store = [] { return static_cast<TCommandListmanager*>(nullptr); };
  e.StoredProgramVersion = [] { return 497; };
  e.InhibitScreenSaver = [](bool) {};
  return e;
}

// Settings, caches and presets of the sample's own, in a private folder, for as long as it lives.
class TSampleSettingsFolder {
 protected:
  TSampleSettingsFolder() {
    if (!IsGlobaleDefinitionenSetUp()) {
      InitGlobaleDefinitionen();
      ownsSettings_ = true;
    }
    savedTextures_ = GlobalTextureCache;
    savedThumbnails_ = GlobalThumbnailCache;
    WriteGlobalString("TextureCache", "Cache_Location", (env_.Root() / "textures" / "").string());
    WriteGlobalString("CachedFiles", "Cache_Location", (env_.Root() / "thumbnails" / "").string());
    textures_ = std::make_unique<TCachedFileAccessManager>("TextureCache", "MOX_CI_");
    thumbnails_ = std::make_unique<TCachedFileInfosWithThumbsManager>("CachedFiles", "MOX_CT_");
    for (int i = 0; i < 12; ++i) {
      const std::string name = "/shows/media/Picture " + std::to_string(i + 1) + ".jpg";
      textures_->AddEntry(name)->SetCachedFileName("MOX_CI_picture" + std::to_string(i + 1) + ".dds");
      thumbnails_->AddEntry(name)->SetCachedFileName("MOX_CT_picture" + std::to_string(i + 1) + ".jpg");
    }
    GlobalTextureCache = textures_.get();
    GlobalThumbnailCache = thumbnails_.get();
  }
  ~TSampleSettingsFolder() {
    GlobalTextureCache = savedTextures_;
    GlobalThumbnailCache = savedThumbnails_;
    thumbnails_.reset();
    textures_.reset();
    if (ownsSettings_) FinalizeGlobaleDefinitionen();
  }

 private:
  TTempEnvironment env_;
  bool ownsSettings_ = false;
  TCachedFileAccessManager* savedTextures_ = nullptr;
  TCachedFileInfosWithThumbsManager* savedThumbnails_ = nullptr;
  std::unique_ptr<TCachedFileAccessManager> textures_;
  std::unique_ptr<TCachedFileInfosWithThumbsManager> thumbnails_;
};

// The dialog's form as a child of a plain window, with the engine and output it shows.
class TSampleGlobalSettings : private TSampleSettingsFolder, public QWidget {
 public:
  TSampleGlobalSettings(const char* page, const char* subPage, const char* innerPage) {
    InstallOutputSettingsFrames();
    TEngineOutputManagers managers;
    auto output = std::make_unique<TLumaGRIDManager>(TwoAdapters());
    output_ = output.get();
    output_->SetOutputWindow(&window_);
    managers.LumaGRID = std::move(output);
    engine_ = std::make_unique<TGlobalMediaManager>(false, std::move(managers), false);
    GlobalMediaManager = engine_.get();
    TKEL_MultiAdapterPresentationConfiguration_Preset four;
    four.SetName("Four heads");
    four.SetHeadCount(4);
    output_->Renderer().FPresetManager.SelectPreset(&four);
    launcher_.Prepare(page, subPage, false);
    TForm_GlobalSettingsDLG* form = launcher_.Form();
    if (innerPage)
      for (QTabWidget* pages : form->findChildren<QTabWidget*>())
        for (int i = 0; i < pages->count(); ++i)
          if (pages->widget(i)->objectName() == innerPage) pages->setCurrentIndex(i);
    form->setParent(this, Qt::Widget);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form);
    resize(760, 600);
  }
  ~TSampleGlobalSettings() override {
    GlobalMediaManager = nullptr;
    output_->SetOutputWindow(nullptr);
  }

 private:
  TLumaGRIDTestOutputWindow window_;
  TLumaGRIDManager* output_ = nullptr;
  std::unique_ptr<TGlobalMediaManager> engine_;
  TGlobalSettingsDLG launcher_;
};

}  // namespace

std::unique_ptr<QWidget> MakeSampleGlobalSettings(const char* page, const char* subPage, const char* innerPage) {
  return std::make_unique<TSampleGlobalSettings>(page, subPage, innerPage);
}
