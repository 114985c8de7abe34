// The global settings dialog on each of its pages and sub-pages: a 3D output on the fake
// render device with two adapters and a preset of four heads, the output's preset frames.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <memory>
#include <string>

#include "UiScreenshots.h"
#include "editor/GlobalSettings_DLG.h"
#include "explorer/CachedFileInfosWithThumbs_Manager.h"
#include "foundation/CachedFile_Manager.h"
#include "foundation/Globale_Definitionen.h"
#include "editor/SerialPorts_Frame.h"
#include "output/forms/Frame_Multihead_HeadPreset_Editor.h"
#include "output/forms/KEL_SoftedgeMask_Editor_Dialog.h"
#include "output/forms/KEL_Warp_Editor_Dialog.h"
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

// Builds the global settings form inside a plain widget that can be grabbed as a picture. The base
// class first points the global cache managers and their settings at a private folder; the derived
// class then creates the output on a fake device, hands it to an engine, publishes that engine in
// GlobalMediaManager and only then prepares the form. Destruction runs the other way, so the
// globals never outlast what they point to. One factory also feeds fixed device names to the
// serial port page, and another drives the mask editor and joins two grabs into one picture.
TLumaGRIDManagerEnvironment TwoAdapters() {
  TLumaGRIDManagerEnvironment e;
  auto state = std::make_shared<TFakeRenderDevice::TState>();
  // The shared state is captured by value, so it lives as long as any copy of this function, and
  // devices created through it all work on the same state.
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
  // Settings are set up only when nobody has done so yet, and ownsSettings_ remembers that, so the
  // destructor finalizes only what was initialized here.
  TSampleSettingsFolder() {
    if (!IsGlobaleDefinitionenSetUp()) {
      InitGlobaleDefinitionen();
      ownsSettings_ = true;
    }
    // The previous managers are kept to be put back later. Samples alive at the same time must
    // therefore be destroyed in reverse order of creation.
    savedTextures_ = GlobalTextureCache;
    savedThumbnails_ = GlobalThumbnailCache;
    // Appending an empty path element leaves a trailing separator, as in ".../textures/". Both
    // locations are written before the managers using the same section names are created.
    WriteGlobalString("TextureCache", "Cache_Location", (env_.Root() / "textures" / "").string());
    WriteGlobalString("CachedFiles", "Cache_Location", (env_.Root() / "thumbnails" / "").string());
    textures_ = std::make_unique<TCachedFileAccessManager>("TextureCache", "MOX_CI_");
    thumbnails_ = std::make_unique<TCachedFileInfosWithThumbsManager>("CachedFiles", "MOX_CT_");
    // Registers entries only; no picture file is written. For i = 0 both caches get
    // "/shows/media/Picture 1.jpg", stored as MOX_CI_picture1.dds and MOX_CT_picture1.jpg.
    for (int i = 0; i < 12; ++i) {
      const std::string name = "/shows/media/Picture " + std::to_string(i + 1) + ".jpg";
      textures_->AddEntry(name)->SetCachedFileName("MOX_CI_picture" + std::to_string(i + 1) + ".dds");
      thumbnails_->AddEntry(name)->SetCachedFileName("MOX_CT_picture" + std::to_string(i + 1) + ".jpg");
    }
    GlobalTextureCache = textures_.get();
    GlobalThumbnailCache = thumbnails_.get();
  }
  // The globals are put back before the managers are freed, so they never point to a deleted
  // object, and the managers go before the settings are finalized.
  ~TSampleSettingsFolder() {
    GlobalTextureCache = savedTextures_;
    GlobalThumbnailCache = savedThumbnails_;
    thumbnails_.reset();
    textures_.reset();
    if (ownsSettings_) FinalizeGlobaleDefinitionen();
  }

 private:
  // Declared first, so the folder exists before the constructor body asks for its root and goes
  // only after the managers are gone.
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
  // innerPage may be null, which leaves the inner tabs as the dialog opened them; page and subPage
  // go straight to the launcher.
  TSampleGlobalSettings(const char* page, const char* subPage, const char* innerPage) {
    InstallOutputSettingsFrames();
    TEngineOutputManagers managers;
    auto output = std::make_unique<TLumaGRIDManager>(TwoAdapters());
    // Ownership of the output moves into the engine below, so this plain pointer is valid only
    // while engine_ lives.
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
    // Looks through all tab widgets of the form for a page with this object name. A name that is
    // not found changes nothing.
    if (innerPage)
      for (QTabWidget* pages : form->findChildren<QTabWidget*>())
        for (int i = 0; i < pages->count(); ++i)
          if (pages->widget(i)->objectName() == innerPage) pages->setCurrentIndex(i);
    // The Qt::Widget flag takes away the form's own window type, so it is laid out inside this
    // widget instead of opening as a separate window.
    form->setParent(this, Qt::Widget);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form);
    resize(760, 600);
  }
  TForm_GlobalSettingsDLG* Form() { return launcher_.Form(); }
  // The body runs before any member is destroyed, so output_ is still valid here and lets go of
  // the window before the engine is deleted.
  ~TSampleGlobalSettings() override {
    GlobalMediaManager = nullptr;
    output_->SetOutputWindow(nullptr);
  }

 private:
  TLumaGRIDTestOutputWindow window_;
  TLumaGRIDManager* output_ = nullptr;
  std::unique_ptr<TGlobalMediaManager> engine_;
  // Declared last and so destroyed first, while the engine and the output window still exist.
  TGlobalSettingsDLG launcher_;
};

}  // namespace

std::unique_ptr<QWidget> MakeSampleGlobalSettings(const char* page, const char* subPage, const char* innerPage) {
  return std::make_unique<TSampleGlobalSettings>(page, subPage, innerPage);
}

// "Serial ports" with two ports mapped, one of them tested.
std::unique_ptr<QWidget> MakeSampleGlobalSettingsSerialPorts() {
  auto sample = std::make_unique<TSampleGlobalSettings>("TabSheet_SerialPorts", "", nullptr);
  TFrame_SerialPorts& page = *sample->Form()->Frame_SerialPorts;
  // Replaced before Rescan, so the list shows these names whatever devices the machine has.
  page.ListDevices = [] {
    return std::vector<std::string>{"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyACM0",
                                    "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K1ZL3-if00-port0"};
  };
  page.Rescan();
  page.ComboBox_COM[0]->setEditText("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K1ZL3-if00-port0");
  // This name is not among the listed devices, so it has to be entered as text and cannot be
  // picked by index.
  page.ComboBox_COM[1]->setEditText("/dev/ttyUSB7");
  page.TestPort(2);
  return sample;
}

// The heads page of the presets with the soft-edge mask editor that a head's mask "Edit"
// opened, beside it.
std::unique_ptr<QWidget> MakeSampleMaskEditorFromPresets() {
  // The warp editor unit is initialized first and finalized last. Both are finalized only after
  // the block below has destroyed the sample.
  InitUnit_KEL_Warp_Editor_Dialog();  // the editors' host
  InitUnit_KEL_SoftedgeMask_Editor_Dialog();
  QPixmap settingsShot, editorShot;
  {
    TSampleGlobalSettings sample("TabSheet_LumaGRIDSettings", "TabSheet_Multihead", "TabSheet_MultiheadHeads");
    sample.show();
    QApplication::processEvents();
    // If the frame has another type, has no heads or there is no editor dialog, the editor steps
    // are skipped and editorShot stays a null pixmap.
    auto* heads = dynamic_cast<TFrame_Multihead_HeadList_Editor*>(sample.Form()->Frame_Multihead_HeadList_Editor);
    if (heads && !heads->Frames.empty() && SoftedgeMaskEditorDialog()) {
      TFrame_Multihead_HeadPreset_Editor& head = *heads->Frames.front();
      constexpr int kRight = 2;
      QApplication::setActiveWindow(&sample);  // the window an operator clicks in
      QCheckBox* blend = head.CheckBox_DrawMask[kRight];
      blend->setFocus();
      // A click toggles the box, so it is sent only when the mask is still off.
      if (!blend->isChecked() && blend->isEnabled()) blend->click();
      // Set before the click that opens the editor. The callback takes the picture and then
      // presses Exit, so the editor is closed again without an operator.
      SoftedgeMaskEditorDialog()->OnShown = [&](TForm_KEL_SoftedgeMask_Editor& editor) {
        QApplication::processEvents();
        editorShot = editor.grab();
        editor.Frame->Button_Exit->click();
      };
      head.Button_EditMask[kRight]->setFocus();
      head.Button_EditMask[kRight]->click();
      // The callback refers to the local editorShot, so it must not stay installed after this
      // function.
      SoftedgeMaskEditorDialog()->OnShown = nullptr;
    }
    QApplication::processEvents();
    settingsShot = sample.grab();
  }
  FinalizeUnit_KEL_SoftedgeMask_Editor_Dialog();
  FinalizeUnit_KEL_Warp_Editor_Dialog();
  // A null editor shot has width and height 0, so a 760 x 600 settings shot then yields a 760 x
  // 600 picture of the settings alone.
  QPixmap both(settingsShot.width() + editorShot.width(), std::max(settingsShot.height(), editorShot.height()));
  both.fill(Qt::darkGray);
  {
    // The painter has its own block because painting must have ended before the pixmap is handed
    // to the label.
    QPainter painter(&both);
    painter.drawPixmap(0, 0, settingsShot);
    painter.drawPixmap(settingsShot.width(), 0, editorShot);
  }
  auto label = std::make_unique<QLabel>();
  label->setPixmap(both);
  label->resize(both.size());
  return label;
}
