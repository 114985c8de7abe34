/*
 * Builds two Qt frames that show and edit the filter choices of a media object. The first fills
 * six lists with the filters its informator reports as used and preferred, and writes a choice
 * back as a preferred filter before filling the lists again. The second edits one filter
 * configuration from the top down: the filter decides the pins, the output pin the formats, and
 * the format the limits of sizes and frame speed. The configuration object holds the state and the
 * widgets are refilled from it, so a handler writes to the configuration first and refreshes
 * afterwards. Items carry a number as their data, and special numbers mark the rows for no choice
 * and for reset.
 */
#include "media/forms/Frame_KEL_DSFilterConfiguration.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "foundation/Globale_Routines.h"
#include "media/KEL_MediaComponents.h"
#include "media/KEL_StreamingMEDIA_BaseClasses.h"
#include "media/KEL_StreamingMEDIA_Manager.h"

namespace {

// One flag per refresh routine: a refresh never re-enters itself through its own events.
bool gFileSourceRefreshing = false, gSetConfigurationRunning = false, gStreamConfigRefreshing = false;

// Holds a flag at true for the length of a scope, so that early returns release it too. The
// destructor writes false and not the earlier value, so a guard may only be made after the flag
// was tested as false. The flags are shared by all frames of a kind: while one instance refreshes,
// the same call on another instance returns at once.
struct TGuard {
  bool& Flag;
  explicit TGuard(bool& flag) : Flag(flag) { Flag = true; }
  ~TGuard() { Flag = false; }
};

const char* const kSelectedHint = "Change this configuration! for all selected commands";
const char* const kConfigHint = "Display Decoder configuration dialog (To change PC-GLOBAL codec settings)";

QCheckBox* SelectedBox(QWidget* parent, const char* name) {
  auto* box = new QCheckBox(parent);
  box->setObjectName(name);
  box->setToolTip(kSelectedHint);
  return box;
}

QComboBox* Combo(QWidget* parent, const char* name) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(name);
  return combo;
}

QPushButton* ConfigButton(QWidget* parent, const char* name) {
  auto* b = new QPushButton("S", parent);
  b->setObjectName(name);
  b->setToolTip(kConfigHint);
  // Components offer no property pages: the button stays disabled, as for such a filter.
  b->setEnabled(false);
  return b;
}

// Prefers the manager's list and falls back to EnumerateComponents when there is no manager or its
// list is empty. The order matters: ApplyFilterSelection uses the number of a chosen row as a
// position in this list.
std::vector<std::string> ComponentNames() {
  TGlobal_streamingMEDIAObjectsManager* manager = GetStreamingMediaObjectsManager();
  std::vector<std::string> names = manager ? manager->GetFilterNames() : std::vector<std::string>{};
  return names.empty() ? EnumerateComponents() : names;
}

// Swaps each pair round: the manager gives number and name, while list items hold the text first
// and the number second.
TKEL_ListItems Indexed(const std::vector<std::pair<int32_t, std::string>>& names) {
  TKEL_ListItems items;
  for (const auto& [index, name] : names) items.emplace_back(name, index);
  return items;
}

// Sizes and frame speeds are integers: other text cannot be typed.
QLineEdit* IntegerEdit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  // The pattern also accepts an empty text and a lone minus sign, which IntegerOf has to cope
  // with. Nine digits at most keep the number within int32_t: 999999999 is below 2147483647.
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression("-?[0-9]{0,9}"), edit));
  return edit;
}

// Writes value only when the text converts. A caller therefore presets it with the number to keep:
// with value at 640, the text "-" returns false and leaves 640.
bool IntegerOf(const QLineEdit* edit, int32_t& value) {
  bool ok = false;
  const int v = edit->text().trimmed().toInt(&ok);
  if (ok) value = v;
  return ok;
}

// Selects the row whose data is number. A stored -1 normally has no row of its own, so a negative
// number falls back to the kNoChoiceNumber row, the reverse of what ChosenIndex does when it
// stores a choice. If that row is absent too, index stays -1 and nothing is selected.
void SelectObject(QComboBox* combo, int32_t number) {
  int index = combo->findData(number);
  if (index < 0 && number < 0) index = combo->findData(kNoChoiceNumber);
  const QSignalBlocker block(combo);
  combo->setCurrentIndex(index);
}

}  // namespace

// Appends without clearing, which lets Refresh put its preferred and used rows ahead of the
// choices. Callers that want a fresh list clear the combo first.
void FillFilterCombo(QComboBox* combo, const TKEL_ListItems& items) {
  for (const auto& [text, number] : items) combo->addItem(QString::fromStdString(text), number);
}

// ---- File source ----

TFrame_KEL_DSFilterConfiguration_FileSource::TFrame_KEL_DSFilterConfiguration_FileSource(QWidget* parent)
    : QWidget(parent) {
  setObjectName("Frame_KEL_DSFilterConfiguration_FileSource");
  auto* layout = new QVBoxLayout(this);
  GroupBox_StreamingMediaFile_FilterSource = new QGroupBox("Filter configuration", this);
  GroupBox_StreamingMediaFile_FilterSource->setObjectName("GroupBox_StreamingMediaFile_FilterSource");
  layout->addWidget(GroupBox_StreamingMediaFile_FilterSource);
  auto* group = new QVBoxLayout(GroupBox_StreamingMediaFile_FilterSource);
  // Builds one panel with two rows, each a list and its button, and stores the new widgets through
  // the references to the member pointers. The argument button is the first of two neighbouring
  // slots in CodecConfigButtons: the audio panel passes 4 and fills slots 4 and 5.
  auto panel = [&](QWidget*& p, const char* name, const char* caption, QComboBox*& first, const char* firstName,
                   QComboBox*& second, const char* secondName, size_t button, const char* b0, const char* b1) {
    p = new QWidget(GroupBox_StreamingMediaFile_FilterSource);
    p->setObjectName(name);
    auto* g = new QGridLayout(p);
    g->setContentsMargins(0, 0, 0, 0);
    g->addWidget(new QLabel(caption, p), 0, 0, 1, 2);
    first = Combo(p, firstName);
    second = Combo(p, secondName);
    CodecConfigButtons[button] = ConfigButton(p, b0);
    CodecConfigButtons[button + 1] = ConfigButton(p, b1);
    g->addWidget(first, 1, 0);
    g->addWidget(CodecConfigButtons[button], 1, 1);
    g->addWidget(second, 2, 0);
    g->addWidget(CodecConfigButtons[button + 1], 2, 1);
    g->setColumnStretch(0, 1);
    group->addWidget(p);
  };
  panel(Panel_Sourcefilters, "Panel_Sourcefilters", "Source (Reader / Splitter)", ComboBox_StreamingMediaFile_FilterSource,
        "ComboBox_StreamingMediaFile_FilterSource", ComboBox_StreamingMediaFile_FilterSource_Second,
        "ComboBox_StreamingMediaFile_FilterSource_Second", 0, "Button_CodecConfigDialog_Reader",
        "Button_CodecConfigDialog_Splitter");
  panel(Panel_VideoDecoders, "Panel_VideoDecoders", "Video decoder", ComboBox_StreamingMediaFile_FilterVideo,
        "ComboBox_StreamingMediaFile_FilterVideo", ComboBox_StreamingMediaFile_FilterVideo_Second,
        "ComboBox_StreamingMediaFile_FilterVideo_Second", 2, "Button_CodecConfigDialog_VideoDecoder0",
        "Button_CodecConfigDialog_VideoDecoder1");
  panel(Panel_AudioDecoders, "Panel_AudioDecoders", "Audio decoder", ComboBox_StreamingMediaFile_FilterAudio,
        "ComboBox_StreamingMediaFile_FilterAudio", ComboBox_StreamingMediaFile_FilterAudio_Second,
        "ComboBox_StreamingMediaFile_FilterAudio_Second", 4, "Button_CodecConfigDialog_AudioDecoder0",
        "Button_CodecConfigDialog_AudioDecoder1");
  auto* main = new QWidget(this);
  main->setObjectName("Panel_Main");
  auto* row = new QHBoxLayout(main);
  row->setContentsMargins(0, 0, 0, 0);
  Button_ResetFilterConfig = new QPushButton("Reset", main);
  Button_ResetFilterConfig->setObjectName("Button_ResetFilterConfig");
  Button_ResetFilterConfig->setToolTip("Reset preferred filters and rebuild graph");
  Button_UpdateFilterConfig = new QPushButton("Update", main);
  Button_UpdateFilterConfig->setObjectName("Button_UpdateFilterConfig");
  Button_UpdateFilterConfig->setToolTip("Rebuild graph");
  CheckBox_Selected_StreamingMediaFile_FiltersSource = SelectedBox(main, "CheckBox_Selected_StreamingMediaFile_FiltersSource");
  CheckBox_Selected_ResetUpdate = SelectedBox(main, "CheckBox_Selected_ResetUpdate");
  row->addWidget(CheckBox_Selected_StreamingMediaFile_FiltersSource);
  row->addStretch(1);
  row->addWidget(Button_ResetFilterConfig);
  row->addWidget(Button_UpdateFilterConfig);
  row->addWidget(CheckBox_Selected_ResetUpdate);
  layout->addWidget(main);
  layout->addStretch(1);

  // Takes a function that finds the configuration, not its address, because no media object is set
  // yet and a different one may be set later. The informator is looked up anew at each choice.
  auto select = [this](QComboBox* combo, TKEL_DShowFilterConfiguration* (*config)(TKEL_MediaInformator&)) {
    // Qt sends activated only for a choice by the user, also when the same row is chosen again.
    // Filling or selecting rows in code does not start ApplyFilterSelection.
    connect(combo, &QComboBox::activated, this, [this, combo, config] {
      TKEL_MediaInformator* info = media_ ? media_->GetInformator() : nullptr;
      if (info) ApplyFilterSelection(config(*info), combo);
    });
  };
  select(ComboBox_StreamingMediaFile_FilterSource, [](TKEL_MediaInformator& i) { return &i.PreferredSource; });
  select(ComboBox_StreamingMediaFile_FilterSource_Second, [](TKEL_MediaInformator& i) { return &i.PreferredSplitter; });
  select(ComboBox_StreamingMediaFile_FilterVideo, [](TKEL_MediaInformator& i) { return &i.PreferredVideoCodec; });
  select(ComboBox_StreamingMediaFile_FilterVideo_Second,
         [](TKEL_MediaInformator& i) { return &i.PreferredAdditionalVideoFilter; });
  select(ComboBox_StreamingMediaFile_FilterAudio, [](TKEL_MediaInformator& i) { return &i.PreferredAudioCodec; });
  // The second audio list chooses nothing.
  connect(Button_ResetFilterConfig, &QPushButton::clicked, this, [this] { Button_ResetFilterConfigClick(true); });
  connect(Button_UpdateFilterConfig, &QPushButton::clicked, this, [this] { Button_ResetFilterConfigClick(false); });
}

// The frame keeps the plain pointer and does not own the object. The object has to stay alive
// while it is set here, as later clicks use it; passing null detaches it and hides the frame.
void TFrame_KEL_DSFilterConfiguration_FileSource::SetMediaDataObject(TKEL_StreamingMediaDataObject* media) {
  media_ = media;
  Refresh();
}

// Rebuilds all six lists from the media object and its informator. The frame hides itself when
// there is no media object or informator, when the source type is not 0 or when the source name is
// empty.
void TFrame_KEL_DSFilterConfiguration_FileSource::Refresh() {
  if (gFileSourceRefreshing) return;
  TGuard guard(gFileSourceRefreshing);
  TKEL_MediaInformator* info = media_ ? media_->GetInformator() : nullptr;
  // A null media_ leaves info null, so the first test also protects the calls on media_ that
  // follow it.
  if (!info || media_->GetSourceType() != 0 || media_->GetSourceName().empty()) {
    hide();
    return;
  }
  show();
  // Runs before the used filters, HasVideo and HasAudio are read, so the lists show the state
  // after this call.
  media_->Analyse();
  const std::vector<std::string> components = ComponentNames();
  // Created at the first refresh that gets this far and then kept, because ApplyFilterSelection
  // looks up the numbers of the second video list in this same enumerator. The category has to be
  // selected before its filters are listed below.
  if (!legacy_) legacy_ = std::make_unique<TKEL_SystemDeviceEnumerator>();
  legacy_->SelectCategory(legacy_->IndexOfCategory(CLSID_LegacyAmFilterCategory));
  TGlobal_streamingMEDIAObjectsManager* manager = GetStreamingMediaObjectsManager();
  // These ids are locals and the rows below hold pointers to them, so the rows must not outlive
  // this call. The has flags tell whether an id was filled in: slot 0 of the source is shown in
  // the first source list, slot 1 in the splitter list.
  TKEL_DSFilterID source0, source1, video0, video1, audio0, audio1;
  const bool hasSource0 = info->GetUsedSourceFilterID(0, source0), hasSource1 = info->GetUsedSourceFilterID(1, source1);
  const bool hasVideo0 = info->GetUsedVideoFilterID(0, video0), hasVideo1 = info->GetUsedVideoFilterID(1, video1);
  const bool hasAudio0 = info->GetUsedAudioFilterID(0, audio0), hasAudio1 = info->GetUsedAudioFilterID(1, audio1);
  // Without a used filter there is nothing to match, and the list of choices stays empty.
  auto matching = [&](bool has, const TKEL_DSFilterID& id) {
    TKEL_ListItems items;
    if (has) ListMatchingFilters(id, components, items);
    return items;
  };
  // Describes one list, so that a single loop can fill all six. Preferred is null for the second
  // audio list, which has no preference to show. UsedPlain turns off the comparison with the
  // preferred filter, so the used row gets the plain "- Used: " label.
  struct TRow {
    QComboBox* Combo;
    TKEL_DShowFilterConfiguration* Preferred;
    const char* PreferredLabel;
    bool SelectPreferred;
    bool HasUsed;
    const TKEL_DSFilterID* Used;
    bool UsedPlain;
    TKEL_ListItems Choices;
  };
  TKEL_ListItems splitterChoices = matching(hasSource1, source1);
  if (manager)
    for (const auto& item : Indexed(manager->GetSplitterNames())) splitterChoices.push_back(item);
  TKEL_ListItems additional;
  ListAdditionalVideoFilters(*legacy_, additional);
  // Only the shown text is replaced by the component name. The number stays as listed, since a
  // later choice is looked up by it.
  for (auto& [text, number] : additional) text = legacy_->FilterComponentName(number);
  TRow rows[] = {
      {ComboBox_StreamingMediaFile_FilterSource, &info->PreferredSource, "- Preferred: ", false, hasSource0, &source0,
       false, manager ? Indexed(manager->GetSourceFilterNames()) : TKEL_ListItems{}},
      {ComboBox_StreamingMediaFile_FilterSource_Second, &info->PreferredSplitter, "- Preferred: ", true, hasSource1,
       &source1, false, splitterChoices},
      {ComboBox_StreamingMediaFile_FilterVideo, &info->PreferredVideoCodec, "- Preferred: ", true, hasVideo0, &video0,
       false, matching(hasVideo0, video0)},
      {ComboBox_StreamingMediaFile_FilterVideo_Second, &info->PreferredAdditionalVideoFilter, "- Wanted: ", true,
       hasVideo1, &video1, true, additional},
      {ComboBox_StreamingMediaFile_FilterAudio, &info->PreferredAudioCodec, "- Preferred: ", true, hasAudio0, &audio0,
       false, matching(hasAudio0, audio0)},
      {ComboBox_StreamingMediaFile_FilterAudio_Second, nullptr, "", true, hasAudio1, &audio1, true,
       matching(hasAudio1, audio1)},
  };
  for (TRow& r : rows) {
    // Clearing and filling change the current index several times; the blocker keeps those signals
    // from reaching listeners.
    const QSignalBlocker block(r.Combo);
    r.Combo->clear();
    // Appends a row and, if select is set, makes it current, so the last selected row wins. With
    // "A" preferred and "B" used the rows are "- Preferred: A", the reset row and "- Used: B", and
    // the last of these ends up shown. If "A" is used as well, a list with UsedPlain false shows
    // "- Used (=Pref): A" instead.
    auto add = [&](const std::string& text, int32_t number, bool select) {
      r.Combo->addItem(QString::fromStdString(text), number);
      if (select) r.Combo->setCurrentIndex(r.Combo->count() - 1);
    };
    const bool preferred = r.Preferred && r.Preferred->NamesFilter();
    if (preferred) {
      add(r.PreferredLabel + r.Preferred->FilterName, r.Preferred->FilterIndex, r.SelectPreferred);
      // The row carries kResetPreferredNumber as its data, which ApplyFilterSelection recognises
      // as the order to clear the preference. It is offered only while a preferred filter is
      // named.
      add("    (Reset Preferred filter)", kResetPreferredNumber, true);
    }
    if (!r.HasUsed)
      add("None", kNoChoiceNumber, true);
    else if (!r.UsedPlain && preferred && SameTextLocked(r.Used->Name, r.Preferred->FilterName))
      add("- Used (=Pref): " + r.Used->Name, r.Used->DevEnumIndex, true);
    else
      add("- Used: " + r.Used->Name, kNoChoiceNumber, true);
    // Added after the selection was made, so the current row stays on "None" or on the used
    // filter.
    FillFilterCombo(r.Combo, r.Choices);
  }
  const std::pair<QWidget*, bool> panels[] = {{Panel_VideoDecoders, media_->HasVideo()},
                                              {Panel_AudioDecoders, media_->HasAudio()}};
  // The loop above fills the lists of both panels regardless of the streams. A panel without its
  // stream is hidden here and its lists are emptied again, so they keep no rows or current data.
  for (const auto& [panel, visible] : panels) {
    panel->setVisible(visible);
    if (!visible)
      for (QComboBox* combo : panel->findChildren<QComboBox*>()) {
        const QSignalBlocker block(combo);
        combo->clear();
      }
  }
}

// Stores the chosen row of combo in config as the preferred filter, or clears config for the reset
// row. Other rows without a usable number change nothing, but the frame is still refreshed. Busy
// and the refresh flag make it return without touching the media object.
void TFrame_KEL_DSFilterConfiguration_FileSource::ApplyFilterSelection(TKEL_DShowFilterConfiguration* config,
                                                                       QComboBox* combo) {
  if (Busy || gFileSourceRefreshing || !media_ || !config) return;
  TKEL_MediaInformator* info = media_->GetInformator();
  // When BeginUpdate refuses, nothing has been changed and there is nothing to close. After it
  // succeeds, no branch below returns early, so the EndUpdate near the end is reached.
  if (!media_->BeginUpdate()) return;
  const QVariant data = combo->currentData();
  const int32_t number = data.isValid() ? data.toInt() : kNoChoiceNumber;
  // The same number means different things in different lists: in the second video list it is an
  // index into the filters of legacy_, in the others a position in ComponentNames. Number 3 can
  // therefore name two different filters, and the list has to be known before the name is looked
  // up.
  const bool legacyList = combo == ComboBox_StreamingMediaFile_FilterVideo_Second;
  std::string name;
  if (legacyList && legacy_ && number >= 0 && number < legacy_->CountFilters()) {
    name = legacy_->FilterComponentName(number);
  } else if (!legacyList && number >= 0 && number != kNoChoiceNumber && number != kResetPreferredNumber) {
    const std::vector<std::string> components = ComponentNames();
    // The component list is fetched again here and may be shorter than when the rows were made. A
    // number past its end leaves name empty, and the configuration stays as it is.
    if (number < int32_t(components.size())) name = components[size_t(number)];
  }
  bool changed = false;
  if (!name.empty()) {
    // Both kinds of list store this category; they differ only in how the name was found.
    const int32_t category = TKEL_SystemDeviceEnumerator::IndexOfCategory(CLSID_LegacyAmFilterCategory);
    // The fields describe one filter together, so they are set between BeginUpdate and EndUpdate
    // as a single change.
    config->BeginUpdate();
    config->SetCategoryIndex(category);
    config->SetCategoryName(TKEL_SystemDeviceEnumerator::CategoryName(category));
    config->SetFilterIndex(number);
    config->SetFilterName(name);
    config->SetFilterNameDescr(name);
    config->SetFilterCLSID(ComponentGUID(name));
    config->EndUpdate();
    changed = true;
  } else if (number == kResetPreferredNumber) {
    config->BeginUpdate();
    config->SetCategoryIndex(-1);
    config->SetCategoryName("");
    config->SetFilterIndex(-1);
    config->Clear();
    config->EndUpdate();
    changed = true;
  }
  // The recorded used filters belong to the preferences before this change. They are dropped and
  // the informator is marked dirty, but only if something was really changed.
  if (changed && info) {
    info->ClearUsedFilterIDs(true, true, true);
    info->MarkDirty(true);
  }
  media_->EndUpdate(true);
  // Also runs when nothing was changed: it moves the list from the row just clicked back to the
  // row that Refresh selects.
  Refresh();
}

// Both buttons drop the used filters and mark the informator dirty; Reset first clears the
// preferences named in the loop. Unlike ApplyFilterSelection, this method does not call Refresh
// itself.
void TFrame_KEL_DSFilterConfiguration_FileSource::Button_ResetFilterConfigClick(bool reset) {
  if (Busy || !media_) return;
  TKEL_MediaInformator* info = media_->GetInformator();
  // The informator is tested first, so an update is never opened on a path that returns without
  // closing it.
  if (!info || !media_->BeginUpdate()) return;
  if (reset)
    for (TKEL_DShowFilterConfiguration* c :
         {&info->PreferredSource, &info->PreferredSplitter, &info->PreferredVideoCodec, &info->PreferredAudioCodec})
      c->Clear();
  info->ClearUsedFilterIDs(true, true, true);
  info->MarkDirty(true);
  media_->EndUpdate(false);
}

// ---- One configuration ----

TFrame_KEL_DSFilterConfiguration::TFrame_KEL_DSFilterConfiguration(QWidget* parent) : QWidget(parent) {
  setObjectName("Frame_KEL_DSFilterConfiguration");
  auto* layout = new QVBoxLayout(this);
  GroupBox_Filter = new QGroupBox("Filter", this);
  GroupBox_Filter->setObjectName("GroupBox_Filter");
  auto* filterRow = new QHBoxLayout(GroupBox_Filter);
  ComboBox_Filter = Combo(GroupBox_Filter, "ComboBox_Filter");
  ComboBox_Filter->setEditable(true);
  Button_ClearFilter = new QPushButton("C", GroupBox_Filter);
  Button_ClearFilter->setObjectName("Button_ClearFilter");
  CheckBox_Selected_Configuration = SelectedBox(GroupBox_Filter, "CheckBox_Selected_Configuration");
  filterRow->addWidget(ComboBox_Filter, 1);
  filterRow->addWidget(Button_ClearFilter);
  filterRow->addWidget(CheckBox_Selected_Configuration);
  layout->addWidget(GroupBox_Filter);
  // Makes a titled group with one editable list and stores both through the references. The groups
  // are members because SetConfiguration and RefreshMediaFormats hide the ones whose list is
  // empty.
  auto group = [&](QGroupBox*& g, const char* name, const char* caption, QComboBox*& combo, const char* comboName) {
    g = new QGroupBox(caption, this);
    g->setObjectName(name);
    combo = Combo(g, comboName);
    combo->setEditable(true);
    (new QHBoxLayout(g))->addWidget(combo);
    layout->addWidget(g);
  };
  group(GroupBox_PreferredVideoInputPin, "GroupBox_PreferredVideoInputPin", "Video Input Pin",
        ComboBox_PreferredVideoInputPin, "ComboBox_PreferredVideoInputPin");
  group(GroupBox_PreferredVideoOutputPin, "GroupBox_PreferredVideoOutputPin", "Video Output Pin",
        ComboBox_PreferredVideoOutputPin, "ComboBox_PreferredVideoOutputPin");
  group(GroupBox_PreferredVideoOutputPin_Mediaformat, "GroupBox_PreferredVideoOutputPin_Mediaformat",
        "Video Output Pin Mediaformat", ComboBox_PreferredVideoOutPin_MediaFormatIndex,
        "ComboBox_PreferredVideoOutPin_MediaFormatIndex");
  GroupBox_PreferredVideoOutputPin_StreamConfig = new QGroupBox("Configuration", this);
  GroupBox_PreferredVideoOutputPin_StreamConfig->setObjectName("GroupBox_PreferredVideoOutputPin_StreamConfig");
  layout->addWidget(GroupBox_PreferredVideoOutputPin_StreamConfig);
  layout->addStretch(1);
  auto* g = new QGridLayout(GroupBox_PreferredVideoOutputPin_StreamConfig);
  QWidget* sc = GroupBox_PreferredVideoOutputPin_StreamConfig;
  auto label = [sc](const char* name, const char* text) {
    auto* l = new QLabel(text, sc);
    l->setObjectName(name);
    return l;
  };
  g->addWidget(new QLabel("Set to:", sc), 0, 1);
  g->addWidget(new QLabel("Min:", sc), 0, 2);
  g->addWidget(new QLabel("Max:", sc), 0, 3);
  // Builds one grid row: caption, width and height fields joined by an "x", then the labels for
  // the smallest and largest size. The labels start at "0x0" and RefreshStreamConfig fills them.
  auto sizeRow = [&](int row, const char* caption, QLineEdit*& x, const char* xName, QLineEdit*& y, const char* yName,
                     QLabel*& min, const char* minName, QLabel*& max, const char* maxName) {
    g->addWidget(new QLabel(caption, sc), row, 0);
    auto* pair = new QHBoxLayout;
    x = IntegerEdit(sc, xName);
    y = IntegerEdit(sc, yName);
    pair->addWidget(x);
    pair->addWidget(new QLabel("x", sc));
    pair->addWidget(y);
    g->addLayout(pair, row, 1);
    min = label(minName, "0x0");
    max = label(maxName, "0x0");
    g->addWidget(min, row, 2);
    g->addWidget(max, row, 3);
  };
  sizeRow(1, "Input size", MouseUpDownEdit_VideoOutput_StreamConfig_InputSizeX,
          "MouseUpDownEdit_VideoOutput_StreamConfig_InputSizeX", MouseUpDownEdit_VideoOutput_StreamConfig_InputSizeY,
          "MouseUpDownEdit_VideoOutput_StreamConfig_InputSizeY", Label_VideoOutput_StreamConfig_InputSizeMin,
          "Label_VideoOutput_StreamConfig_InputSizeMin", Label_VideoOutput_StreamConfig_InputSizeMax,
          "Label_VideoOutput_StreamConfig_InputSizeMax");
  sizeRow(2, "Output size", MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeX,
          "MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeX", MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeY,
          "MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeY", Label_VideoOutput_StreamConfig_OutputSizeMin,
          "Label_VideoOutput_StreamConfig_OutputSizeMin", Label_VideoOutput_StreamConfig_OutputSizeMax,
          "Label_VideoOutput_StreamConfig_OutputSizeMax");
  g->addWidget(new QLabel("Framespeed", sc), 3, 0);
  auto* speed = new QHBoxLayout;
  MouseUpDownEdit_VideoOutput_StreamConfig_FrameSpeed = IntegerEdit(sc, "MouseUpDownEdit_VideoOutput_StreamConfig_FrameSpeed");
  speed->addWidget(MouseUpDownEdit_VideoOutput_StreamConfig_FrameSpeed);
  speed->addWidget(new QLabel("ms", sc));
  g->addLayout(speed, 3, 1);
  Label_VideoOutput_StreamConfig_FrameSpeedMin = label("Label_VideoOutput_StreamConfig_FrameSpeedMin", "0");
  Label_VideoOutput_StreamConfig_FrameSpeedMax = label("Label_VideoOutput_StreamConfig_FrameSpeedMax", "0");
  g->addWidget(Label_VideoOutput_StreamConfig_FrameSpeedMin, 3, 2);
  g->addWidget(Label_VideoOutput_StreamConfig_FrameSpeedMax, 3, 3);

  connect(ComboBox_Filter, &QComboBox::activated, this, [this] { ComboBox_FilterClick(); });
  connect(Button_ClearFilter, &QPushButton::clicked, this, [this] { Button_ClearFilterClick(); });
  connect(ComboBox_PreferredVideoInputPin, &QComboBox::activated, this, [this] { ComboBox_PreferredVideoInputPinClick(); });
  connect(ComboBox_PreferredVideoOutputPin, &QComboBox::activated, this,
          [this] { ComboBox_PreferredVideoOutputPinClick(); });
  connect(ComboBox_PreferredVideoOutPin_MediaFormatIndex, &QComboBox::activated, this,
          [this] { ComboBox_PreferredVideoOutPin_MediaFormatIndexClick(); });
  // Qt sends editingFinished on Enter or when the field loses the focus, so values are not stored
  // at each key. All five fields share one handler, which reads and stores them together.
  for (QLineEdit* edit :
       {MouseUpDownEdit_VideoOutput_StreamConfig_InputSizeX, MouseUpDownEdit_VideoOutput_StreamConfig_InputSizeY,
        MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeX, MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeY,
        MouseUpDownEdit_VideoOutput_StreamConfig_FrameSpeed})
    connect(edit, &QLineEdit::editingFinished, this, [this] { MouseUpDownEdit_VideoOutput_StreamConfig_Exit(); });
}

// Qt deletes the child widgets with the frame, and enumerator_ frees its object. The configuration
// is only borrowed and is left alone.
TFrame_KEL_DSFilterConfiguration::~TFrame_KEL_DSFilterConfiguration() = default;

// Decides how ComboBox_Filter relates to the devices: in this category the device index is the
// item's data, in others it is the row itself. Without a configuration the answer is false.
bool TFrame_KEL_DSFilterConfiguration::IsLegacyCategory() const {
  return config_ && config_->CategoryCLSID == CLSID_LegacyAmFilterCategory;
}

// Shows config in all parts of the frame, or empties the lists for null. The pointer is kept
// without ownership, so the configuration must live as long as it is set here.
void TFrame_KEL_DSFilterConfiguration::SetConfiguration(TKEL_DShowFilterConfiguration* config) {
  if (gSetConfigurationRunning) return;
  // Skips the reload only for the same object with the same category and filter index. A change of
  // pin, format or size alone does not get past this test, which is why those handlers call the
  // smaller refresh methods themselves. Null does not match, so it clears the lists again.
  if (config == config_ && config && config->CategoryIndex == shownCategory_ && config->FilterIndex == shownFilter_)
    return;
  TGuard guard(gSetConfigurationRunning);
  config_ = config;
  // These remember what the lists were built for. The value -2 means nothing is shown and stays
  // distinct from -1, which the handlers store for "no filter".
  shownCategory_ = config ? config->CategoryIndex : -2;
  shownFilter_ = config ? config->FilterIndex : -2;
  for (QComboBox* combo : {ComboBox_Filter, ComboBox_PreferredVideoInputPin, ComboBox_PreferredVideoOutputPin,
                           ComboBox_PreferredVideoOutPin_MediaFormatIndex}) {
    const QSignalBlocker block(combo);
    combo->clear();
  }
  // The steps below dereference enumerator_ and config, so a false result ends here with the lists
  // already emptied.
  if (!FindCategoryForConfig(enumerator_, config, true)) return;
  TKEL_ListItems filters;
  {
    const QSignalBlocker block(ComboBox_Filter);
    if (IsLegacyCategory()) {
      ListAdditionalVideoFilters(*enumerator_, filters);
      FillFilterCombo(ComboBox_Filter, filters);
      ComboBox_Filter->setEditText("select filter...");
      const int32_t device = FindDeviceIndex(enumerator_.get(), config);
      // This list may hold only some of the devices, so the device is searched by item data. If
      // the rows carry 2 and 5, device 5 is found at row 1. When it is not found, the hint text
      // stays.
      const int index = ComboBox_Filter->findData(device);
      if (index >= 0) ComboBox_Filter->setCurrentIndex(index);
    } else {
      ListDevices(*enumerator_, filters);
      FillFilterCombo(ComboBox_Filter, filters);
      ComboBox_Filter->setEditText("select filter...");
      const int32_t device = FindDeviceIndex(enumerator_.get(), config);
      // Here the device index is used directly as the row, and device 5 is row 5. The range check
      // leaves the hint text in place for an unknown device.
      if (device >= 0 && device < ComboBox_Filter->count()) ComboBox_Filter->setCurrentIndex(device);
    }
  }
  TKEL_ListItems inputs, outputs;
  // The same two lists go through both calls, first for video pins and then for analog video pins.
  ListFilterPins(*enumerator_, *config, inputs, MEDIATYPE_Video, outputs);
  ListFilterPins(*enumerator_, *config, inputs, MEDIATYPE_AnalogVideo, outputs);
  const std::pair<QComboBox*, const TKEL_ListItems*> pins[] = {{ComboBox_PreferredVideoInputPin, &inputs},
                                                               {ComboBox_PreferredVideoOutputPin, &outputs}};
  for (const auto& [combo, items] : pins) {
    const QSignalBlocker block(combo);
    FillFilterCombo(combo, *items);
  }
  ComboBox_PreferredVideoInputPin->setEditText("select video input-pin...");
  ComboBox_PreferredVideoOutputPin->setEditText("select video output-pin...");
  // Selecting needs the rows to be in place, so it follows the filling. The stored pin numbers are
  // compared with the item data, not with row positions.
  SelectObject(ComboBox_PreferredVideoInputPin, config->PinIndex_PreferredVideoIn);
  SelectObject(ComboBox_PreferredVideoOutputPin, config->PinIndex_PreferredVideoOut);
  GroupBox_PreferredVideoInputPin->setVisible(ComboBox_PreferredVideoInputPin->count() > 0);
  GroupBox_PreferredVideoOutputPin->setVisible(ComboBox_PreferredVideoOutputPin->count() > 0);
  // Both calls read the stored pins and format from the configuration and not from the lists, so
  // they also work while signals are blocked.
  RefreshMediaFormats();
  RefreshStreamConfig();
}

// Lists the formats for the preferred pin stored in the configuration, so a new pin has to be
// stored before this is called. Without a configuration or enumerator the list stays empty, and an
// empty list hides its group.
void TFrame_KEL_DSFilterConfiguration::RefreshMediaFormats() {
  const QSignalBlocker block(ComboBox_PreferredVideoOutPin_MediaFormatIndex);
  ComboBox_PreferredVideoOutPin_MediaFormatIndex->clear();
  if (config_ && enumerator_) {
    TKEL_ListItems formats;
    ListPreferredPinFormats(*enumerator_, *config_, formats);
    FillFilterCombo(ComboBox_PreferredVideoOutPin_MediaFormatIndex, formats);
    SelectObject(ComboBox_PreferredVideoOutPin_MediaFormatIndex, config_->MediaFormatIndex_PreferredVideoOut);
  }
  GroupBox_PreferredVideoOutputPin_Mediaformat->setVisible(ComboBox_PreferredVideoOutPin_MediaFormatIndex->count() > 0);
}

// Shows the limits of the preferred format and the configured sizes and frame speed. It can also
// change the configuration, because stored values are fitted to the limits before they are
// displayed.
void TFrame_KEL_DSFilterConfiguration::RefreshStreamConfig() {
  if (gStreamConfigRefreshing) return;
  TGuard guard(gStreamConfigRefreshing);
  TKEL_VideoStreamCaps caps;
  const bool found = config_ && enumerator_ && GetPreferredFormatCaps(*enumerator_, *config_, caps);
  auto size = [](const TKEL_Size& s) { return QString("%1x%2").arg(s.cx).arg(s.cy); };
  // The group is shown only if limits were found and at least one width or height among them is
  // above zero. Limits made up of zeros alone count as nothing to configure.
  const bool any = found && (caps.MinCroppingSize.cx > 0 || caps.MinCroppingSize.cy > 0 ||
                             caps.MaxCroppingSize.cx > 0 || caps.MaxCroppingSize.cy > 0 ||
                             caps.MinOutputSize.cx > 0 || caps.MinOutputSize.cy > 0 || caps.MaxOutputSize.cx > 0 ||
                             caps.MaxOutputSize.cy > 0);
  GroupBox_PreferredVideoOutputPin_StreamConfig->setVisible(any);
  Label_VideoOutput_StreamConfig_InputSizeMin->setText(size(caps.MinCroppingSize));
  Label_VideoOutput_StreamConfig_InputSizeMax->setText(size(caps.MaxCroppingSize));
  Label_VideoOutput_StreamConfig_OutputSizeMin->setText(size(caps.MinOutputSize));
  Label_VideoOutput_StreamConfig_OutputSizeMax->setText(size(caps.MaxOutputSize));
  // The speed field is in ms, so the interval is scaled down by 10000: 400000 is shown as 40.
  Label_VideoOutput_StreamConfig_FrameSpeedMin->setText(QString::number(caps.MinFrameInterval / 10000));
  Label_VideoOutput_StreamConfig_FrameSpeedMax->setText(QString::number(caps.MaxFrameInterval / 10000));
  if (!config_) return;
  // Has to come before the table below, which copies the values out of the configuration;
  // otherwise the fields would show the numbers from before the fitting.
  if (found) FitStreamConfigToCaps(*config_, caps);
  const std::pair<QLineEdit*, int32_t> edits[] = {
      {MouseUpDownEdit_VideoOutput_StreamConfig_InputSizeX, config_->MediaFormatPreferredVideoOut_SourceX},
      {MouseUpDownEdit_VideoOutput_StreamConfig_InputSizeY, config_->MediaFormatPreferredVideoOut_SourceY},
      {MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeX, config_->MediaFormatPreferredVideoOut_DestX},
      {MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeY, config_->MediaFormatPreferredVideoOut_DestY},
      {MouseUpDownEdit_VideoOutput_StreamConfig_FrameSpeed, config_->MediaFormatPreferredVideoOut_Frametime}};
  // The field that has the focus is skipped, so a refresh does not replace text the operator is
  // still typing.
  for (const auto& [edit, value] : edits)
    if (!edit->hasFocus()) edit->setText(QString::number(value));
}

// Stores the chosen filter with its index, CLSID and names, then reloads the dependent lists. An
// index at or past CountFilters matches neither branch and leaves the configuration unchanged.
void TFrame_KEL_DSFilterConfiguration::ComboBox_FilterClick() {
  if (!config_ || gSetConfigurationRunning || !enumerator_) return;
  const int item = ComboBox_Filter->currentIndex();
  // Mirrors the two ways SetConfiguration selects a device: by item data in the legacy category,
  // by row elsewhere.
  const int32_t index = IsLegacyCategory() ? ComboBox_Filter->itemData(item).toInt() : item;
  config_->BeginUpdate();
  if (index < 0) {
    config_->SetFilterIndex(-1);
    config_->SetFilterCLSID(TGUID{});
    config_->SetFilterName("");
    config_->SetFilterNameDescr("");
  } else if (index < enumerator_->CountFilters()) {
    config_->SetFilterIndex(index);
    config_->SetFilterCLSID(enumerator_->FilterCLSID(index));
    // The stored name depends on the category: the component name for the legacy one, the friendly
    // name for others. The description below is the text of the row as the operator saw it.
    config_->SetFilterName(IsLegacyCategory() ? enumerator_->FilterComponentName(index)
                                              : enumerator_->FilterFriendlyName(index));
    config_->SetFilterNameDescr(ComboBox_Filter->itemText(item).toStdString());
  }
  config_->EndUpdate();
  // Reloads pins and formats if the stored filter index now differs from the shown one. Choosing
  // the same filter again returns early there and keeps the lists.
  SetConfiguration(config_);
}

void TFrame_KEL_DSFilterConfiguration::Button_ClearFilterClick() {
  if (!config_ || gSetConfigurationRunning) return;
  // Setting the index in code does not send activated, so ComboBox_FilterClick does not run and
  // the fields are cleared here.
  ComboBox_Filter->setCurrentIndex(-1);
  config_->BeginUpdate();
  config_->SetFilterIndex(-1);
  config_->SetFilterNameDescr("");
  config_->SetFilterName("");
  config_->EndUpdate();
  SetConfiguration(config_);
}

// "None (-1)" stands for no pin or format: -1 is stored, not its list number, so that no
// graph takes the number for a real index.
namespace {
int32_t ChosenIndex(const QComboBox* combo) {
  const QVariant data = combo->currentData();
  // With no current row the data is invalid, and that counts as no choice too, giving -1.
  const int32_t number = data.isValid() ? data.toInt() : -1;
  return number == kNoChoiceNumber ? -1 : number;
}
}  // namespace

// Only stores the number; the format list and the limits are not refreshed for an input pin.
void TFrame_KEL_DSFilterConfiguration::ComboBox_PreferredVideoInputPinClick() {
  if (!config_ || gSetConfigurationRunning) return;
  config_->SetPinIndex_PreferredVideoIn(ChosenIndex(ComboBox_PreferredVideoInputPin));
}

void TFrame_KEL_DSFilterConfiguration::ComboBox_PreferredVideoOutputPinClick() {
  if (!config_ || gSetConfigurationRunning) return;
  // The pin is stored first because both refreshes read it from the configuration. The first
  // rebuilds the format list for the new pin, the second the limits and the fields.
  config_->SetPinIndex_PreferredVideoOut(ChosenIndex(ComboBox_PreferredVideoOutputPin));
  RefreshMediaFormats();
  RefreshStreamConfig();
}

void TFrame_KEL_DSFilterConfiguration::ComboBox_PreferredVideoOutPin_MediaFormatIndexClick() {
  if (!config_ || gSetConfigurationRunning) return;
  config_->SetMediaFormatIndex_PreferredVideoOut(ChosenIndex(ComboBox_PreferredVideoOutPin_MediaFormatIndex));
  // The limits belong to the chosen format, so they are read again. The format list itself stays,
  // as the pin has not changed.
  RefreshStreamConfig();
}

// Takes over all five fields, whichever one was left. The locals start with the stored values: if
// the input width holds 640 and its field is empty, 640 is written back while the other fields are
// still taken over.
void TFrame_KEL_DSFilterConfiguration::MouseUpDownEdit_VideoOutput_StreamConfig_Exit() {
  if (!config_ || gSetConfigurationRunning) return;
  // A text that is no integer keeps the value it stands for.
  int32_t sx = config_->MediaFormatPreferredVideoOut_SourceX, sy = config_->MediaFormatPreferredVideoOut_SourceY;
  int32_t dx = config_->MediaFormatPreferredVideoOut_DestX, dy = config_->MediaFormatPreferredVideoOut_DestY;
  int32_t frame = config_->MediaFormatPreferredVideoOut_Frametime;
  IntegerOf(MouseUpDownEdit_VideoOutput_StreamConfig_InputSizeX, sx);
  IntegerOf(MouseUpDownEdit_VideoOutput_StreamConfig_InputSizeY, sy);
  IntegerOf(MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeX, dx);
  IntegerOf(MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeY, dy);
  IntegerOf(MouseUpDownEdit_VideoOutput_StreamConfig_FrameSpeed, frame);
  // All fields have been read by now, so nothing that reacts to the change can alter a text before
  // it is used. The five values are set as one update.
  config_->BeginUpdate();
  config_->SetMediaFormatSourceX(sx);
  config_->SetMediaFormatSourceY(sy);
  config_->SetMediaFormatDestX(dx);
  config_->SetMediaFormatDestY(dy);
  config_->SetMediaFormatFrametime(frame);
  config_->EndUpdate();
  // Fits the new values to the limits of the format, if there are any, and writes the result back
  // into the fields without the focus.
  RefreshStreamConfig();
}
