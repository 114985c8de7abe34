// The multi-head preset frames, the MOX-NET server's preset editor and the reserved-resource
// editors, on sample presets and lists.
#include <QApplication>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <memory>

#include "UiScreenshots.h"
#include "network/forms/Form_MOX_LAN_Server.h"
#include "output/forms/Frame_Multihead_HeadPreset_Editor.h"
#include "output/forms/Frame_Multihead_MainConfigurator_Editor.h"
#include "output/forms/KEL_D3D_Renderer_ReservedResourcesManager.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "renderer/KEL_ReservedResources.h"

namespace {

using TPreset = TKEL_MultiAdapterPresentationConfiguration_Preset;

// A host widget that keeps the preset its frame shows.
class TPresetFrameHost : public QWidget {
 public:
  // The preset is built first and ref_ then takes its address, which works because preset_ is
  // declared before ref_. The constructor also installs an empty layout without margins, so
  // host->layout() is never null when a maker adds its frame.
  TPresetFrameHost() : preset_(std::make_unique<TPreset>()), ref_(preset_.get()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
  }
  TPreset& Preset() { return *preset_; }
  // Gives the address of the host's own pointer, not of the preset. A frame that keeps this
  // reference therefore depends on the host staying alive and in place.
  TMultiheadPresetRef Ref() { return &ref_; }

 private:
  std::unique_ptr<TPreset> preset_;
  TPreset* ref_;
};

// Constant answers, so the server window needs no running show: the position stays at 0, the rate
// at 1.0, and the two file queries return empty strings.
struct TPresetSampleHost : IMoxNetServerHost {
  uint8_t TransportState() override { return 0; }
  int64_t ShowPosition() override { return 0; }
  double PlaybackRate() override { return 1.0; }
  std::string OpenProjectFile() override { return ""; }
  std::string FindFile(const std::string&) override { return ""; }
};

class TSampleServerWithPresets : public TForm_MOX_NETServer {
 public:
  // The clock passed to the window stands still at 1000, so nothing that is measured with it moves
  // on between two grabs.
  TSampleServerWithPresets() : TForm_MOX_NETServer(host_, [] { return 1000u; }) {}

 private:
  TPresetSampleHost host_;
};

// The list a reserved-resource frame edits, with a renderer whose formats size its items.
class TReservedListHost : public QWidget {
 public:
  TReservedListHost() : renderer_(TRendererEnvironment{}) {
    // Both formats are written by hand because Renderer_Initialize is not called on this renderer.
    // One has an alpha channel and the other does not.
    renderer_.FEffRGB = D3DFMT_X8R8G8B8;
    renderer_.FEffARGB = D3DFMT_A8R8G8B8;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
  }
  ~TReservedListHost() override {
    // Child widgets are deleted by the QWidget destructor, which runs after this class's members
    // are gone. Without detaching the list here, a frame would still point to the destroyed List
    // while it is torn down.
    for (auto* frame : findChildren<TFrame_KEL_D3D_Renderer_ReservedResourcesManager*>()) frame->SetList(nullptr);
  }
  TKELReservedTextureOrSurfaceList List;

 private:
  TKEL_D3D_Renderer renderer_;
};

}  // namespace

std::unique_ptr<QWidget> MakeSamplePresetSettingsFrame() {
  auto host = std::make_unique<TPresetFrameHost>();
  TPreset& p = host->Preset();
  p.Description = {"Two projectors side by side", "with a soft edge in the middle"};
  // The head count, the mode and the overlap are set before Recalculate, so whatever it derives
  // comes from the finished values. A field changed after that call would need another one.
  p.SetHeadCount(2);
  p.Mode = 1;
  p.DrawSoftedgeMasks = true;
  p.SoftedgeOverlappingX = 0.2f;
  p.Recalculate();
  // The host is the frame's Qt parent and deletes it, so the raw pointer needs no delete and the
  // caller owns the whole tree through the returned host.
  auto* frame = new TFrame_Multihead_MainConfigurator_Editor(host.get());
  host->layout()->addWidget(frame);
  frame->ShowPreset(host->Ref());
  frame->PeriodicUpdate(1000);
  host->resize(520, 760);
  return host;
}

std::unique_ptr<QWidget> MakeSampleHeadListFrame() {
  auto host = std::make_unique<TPresetFrameHost>();
  TPreset& p = host->Preset();
  // The count comes before the heads are addressed. Indexes start at 0, so with four heads
  // Heads[1] is the second and Heads[2] the third.
  p.SetHeadCount(4);
  p.Heads[1].HeadDescription = "Stage right";
  p.Heads[1].BlackHead = true;
  p.Heads[2].Resulting_SoftedgeArea_Left = p.Heads[2].Resulting_SoftedgeArea_Right = true;
  p.Heads[2].WARP_Enabled = true;
  // The edge flags of the third head are assigned directly, and Recalculate is not called here as
  // it is for the settings frame.
  p.Automatic_SoftedgeMaskCalculation = false;
  auto* frame = new TFrame_Multihead_HeadList_Editor(host.get());
  host->layout()->addWidget(frame);
  frame->ShowPreset(host->Ref());
  host->resize(760, 560);
  // Showing the host and handling the pending events lets Qt lay out the list first.
  // PeriodicUpdate then works on widgets that already have their sizes.
  host->show();
  QApplication::processEvents();
  frame->PeriodicUpdate(1000);
  return host;
}

std::unique_ptr<QWidget> MakeSampleServerPresetEditor() {
  auto window = std::make_unique<TSampleServerWithPresets>();
  window->resize(900, 640);
  QTabWidget* pages = window->Frame()->PageControl;
  // If the window has no preset editor frame, the page control stays on the page it opened with.
  if (window->Frame()->Frame_MultiheadEditor1) pages->setCurrentWidget(window->Frame()->Frame_MultiheadEditor1);
  return window;
}

std::unique_ptr<QWidget> MakeSampleReservedResourcesFrame() {
  auto host = std::make_unique<TReservedListHost>();
  const struct {
    int32_t number, size;
    bool video;
    // Sizes 2048 and 1024 appear twice, with and without the video converter flag, and both format
    // types occur, so rows that differ in one or two columns stand next to each other.
    uint8_t type;
  } items[] = {{2, 2048, true, 0}, {2, 2048, false, 0}, {4, 1024, true, 0},
               {4, 1024, false, 1}, {6, 512, false, 0}, {1, 256, false, 1}};
  for (const auto& i : items) {
    TKELReservedTextureOrSurfaceListItem* item = host->List.Add();
    item->Number = i.number;
    item->Size = i.size;
    item->IsVideoConverter = i.video;
    item->FormatType = i.type;
  }
  auto* frame = new TFrame_KEL_D3D_Renderer_ReservedResourcesManager(host.get());
  host->layout()->addWidget(frame);
  // The list is filled before the frame gets it. The frame receives the address of the host's
  // List, which is why the host's destructor has to take it back.
  frame->SetList(&host->List);
  host->resize(720, 320);
  return host;
}

std::unique_ptr<QWidget> MakeSampleReservedResourceItemEditor() {
  auto form = std::make_unique<TForm_KEL_D3D_Renderer_ReservedResources_ItemEditor>();
  TKELReservedTextureOrSurfaceList list;
  TKELReservedTextureOrSurfaceListItem* item = list.Add();
  item->Number = 4;
  item->Size = 2048;
  item->FormatType = 1;
  form->ShowItem(*item);
  // expandedTo takes the larger value in each direction: a size hint of 300 x 60 would give 322 x
  // 60, so the form is not squeezed below its hint.
  form->resize(form->sizeHint().expandedTo(QSize(322, 46)));
  return form;
}

std::unique_ptr<QWidget> MakeSampleReservedResourcesAssistant() {
  auto form = std::make_unique<TForm_ReservedResourcesManager_NewProjectSettingsDialog>();
  // The boxes that are not set here keep the values the dialog gives them.
  form->SpinEdit_Number_2048->setValue(1);
  form->SpinEdit_Number_512->setValue(2);
  form->resize(form->sizeHint().expandedTo(QSize(280, 229)));
  return form;
}
