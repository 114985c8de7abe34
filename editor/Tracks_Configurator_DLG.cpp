/*
 * Runs a non-modal window where at most one track type is ticked and tracks of that type are added
 * to or removed from a timeline. Switch_Tracktype turns the ticked box into chosen_; Add_Track and
 * Remove_Track combine chosen_ with the timeline's own track selection to find the index they work
 * on. The launcher remembers the window in form_. The window deletes itself on close and clears
 * form_ in its destructor, so the next Execute builds a new one.
 */
#include "editor/Tracks_Configurator_DLG.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "editor/MehrSpur_Component.h"
#include "editor/SelectTrackName_DLG.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/InputState.h"
#include "project/ClassDescriptors.h"
#include "project/CommandList_Manager.h"

// Stays null until InitUnit_Tracks_Configurator_DLG has run, and for good in a further application
// instance, so test it before use.
TConfigurateTracksDLG* ConfigurateTracksDLG = nullptr;

// A row's position is also the index into classes_, GroupBoxes, CheckBoxes and Images. Change
// kTypeCount together with the number of rows: a row left out would be filled with null pointers.
const std::array<TForm_ConfigurateTracks::TTrackType, TForm_ConfigurateTracks::kTypeCount>
    TForm_ConfigurateTracks::kTypes = {{
        {"CheckBox_Tracktype_Locator", "Image_LocatorTrack", "Locator track", "TCustomSpurControl"},
        {"CheckBox_Tracktype_Wave", "Image_WaveTrack", "Wave track", "TWaveSpurControl"},
        {"CheckBox_Tracktype_ZLNK", "Image_ZLNKTrack", "Z-LNK track", "TZLNKSpurControl"},
        {"CheckBox_Tracktype_DMX", "Image_DMXTrack", "DMX track", "TDMXSpurControl"},
        {"CheckBox_Tracktype_Control", "Image_ControlTrack", "Control track", "TControlSpurControl"},
        {"CheckBox_Tracktype_lumaGRID_Global", "Image_lumaGRIDGlobalTrack", "lumaGRID-Global track",
         "TLumaGRIDGlobalSpurControl"},
        {"CheckBox_Tracktype_lumaGRID_Object", "Image_lumaGRIDObjectTrack", "lumaGRID-Object track",
         "TLumaGRIDObjectSpurControl"},
    }};

namespace {

// Program-wide, as the boxes' clicks may nest through the focus change.
bool gSwitchingTracktype = false;

}  // namespace

TForm_ConfigurateTracks::TForm_ConfigurateTracks(TConfigurateTracksDLG* launcher, TMehrSpurControl* timeline,
                                                 QWidget* parent)
    : TFormMOXDialog(parent), launcher_(launcher), timeline_(timeline) {
  setObjectName("Form_ConfigurateTracks");
  setWindowTitle("Configure tracks");
  setToolTip("Adds or Removes the (selected!) track of the given type with the highest possible track-number.");
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  const QIcon icon = style()->standardIcon(QStyle::SP_FileDialogDetailedView);
  for (int i = 0; i < kTypeCount; ++i) {
    const TTrackType& type = kTypes[size_t(i)];
    classes_[size_t(i)] = SpurControlClassOf(FindTrackClassByName(type.ClassName));
    auto* group = new QGroupBox(this);
    auto* row = new QHBoxLayout(group);
    auto* image = new QLabel(group);
    image->setObjectName(type.ImageName);
    image->setPixmap(icon.pixmap(16, 16));
    auto* box = new QCheckBox(type.Caption, group);
    box->setObjectName(type.BoxName);
    box->setToolTip("Add / remove tracks of this type if checked");
    row->addWidget(image);
    row->addWidget(box, 1);
    layout->addWidget(group);
    // A type the program does not have stays out.
    group->setVisible(classes_[size_t(i)] && classes_[size_t(i)]->CanCreateInRow());
    GroupBoxes[size_t(i)] = group;
    CheckBoxes[size_t(i)] = box;
    Images[size_t(i)] = image;
    // clicked comes from the user only; the setChecked calls in Switch_Tracktype do not emit it.
    connect(box, &QCheckBox::clicked, this, [this, box] { Switch_Tracktype(box, true); });
  }
  auto* buttons = new QHBoxLayout;
  Button_Add = new QPushButton("Add", this);
  Button_Add->setToolTip("Add track of given type (below lowest selected track)");
  Button_Remove = new QPushButton("Remove", this);
  Button_Remove->setToolTip("Remove lowest / all selected track(s) (of given track type)");
  Button_OK = new QPushButton("OK", this);
  buttons->addWidget(Button_Add);
  buttons->addWidget(Button_Remove);
  buttons->addStretch(1);
  buttons->addWidget(Button_OK);
  layout->addLayout(buttons);
  connect(Button_Add, &QPushButton::clicked, this, [this] { Add_Track(); });
  connect(Button_Remove, &QPushButton::clicked, this, [this] { Remove_Track(); });
  connect(Button_OK, &QPushButton::clicked, this, [this] { close(); });
  ApplyDialogTransparency(this);
  adjustSize();
}

// The launcher is told here because closing deletes the window; otherwise form_ would dangle and
// the next Execute would use it.
TForm_ConfigurateTracks::~TForm_ConfigurateTracks() {
  if (launcher_ && launcher_->form_ == this) {
    launcher_->form_ = nullptr;
  }
}

// Clears every box except the sender, and that one too unless the user has just ticked it. Ticking
// "Wave track" while "DMX track" is ticked leaves only Wave; clicking Wave again arrives here
// unticked, so chosen_ ends null and Button_Add disabled.
void TForm_ConfigurateTracks::Switch_Tracktype(QCheckBox* sender, bool byUser) {
  if (gSwitchingTracktype) return;
  gSwitchingTracktype = true;
  chosen_ = nullptr;
  Button_Add->setEnabled(false);
  const bool senderChecked = sender && sender->isChecked();
  for (int i = 0; i < kTypeCount; ++i) {
    QCheckBox* box = CheckBoxes[size_t(i)];
    const bool checked = box == sender && senderChecked && byUser;
    box->setChecked(checked);
    if (checked) {
      Button_Add->setEnabled(true);
      chosen_ = classes_[size_t(i)];
    }
  }
  gSwitchingTracktype = false;
}

// Classes are compared by address, so a track of a derived class does not match. False for a
// missing track, a timeline already destroyed or no chosen type.
bool TForm_ConfigurateTracks::OfChosenClass(int32_t index) const {
  const TCustomSpurControl* track = timeline_ ? timeline_->GetTrack(index) : nullptr;
  return track && chosen_ && &track->SpurClass() == chosen_;
}

void TForm_ConfigurateTracks::Add_Track() {
  if (!timeline_ || !chosen_) return;
  const TCommandStoreAccess access(timeline_->Store(), true);  // tracks and their lists change
  const int32_t count = timeline_->GetTrackCount();
  int32_t index = -1;
  // The highest selected index wins, whatever that track's type: with tracks 1 and 3 of five
  // selected, index is 3. With none selected the last track of the chosen type is taken, and
  // failing that index becomes count, here 5.
  for (int32_t i = count - 1; i >= 0 && index < 0; --i)
    if (timeline_->GetTrack(i) && timeline_->GetTrack(i)->IsTrackSelected()) index = i;
  for (int32_t i = count - 1; i >= 0 && index < 0; --i)
    if (OfChosenClass(i)) index = i;
  if (index < 0) index = count;
  TCustomSpurControl* track = timeline_->AddTrackOfClass(index, chosen_, true, true);
  if (!track) return;
  timeline_->RenumberTracks(false);
  for (int32_t i = 0; i < timeline_->GetTrackCount(); ++i)
    if (TCustomSpurControl* other = timeline_->GetTrack(i); other && other != track) other->SetTrackSelected(false);
  timeline_->MarkSelectedTracksDirty();
  Button_Remove->setEnabled(true);
}

void TForm_ConfigurateTracks::Remove_Track() {
  if (!timeline_) return;
  const TCommandStoreAccess access(timeline_->Store(), true);  // tracks and their lists change
  const int32_t count = timeline_->GetTrackCount();
  bool anySelected = false;
  // Runs downwards so that a removal shifts only tracks already visited.
  for (int32_t i = count - 1; i >= 0; --i) {
    TCustomSpurControl* track = timeline_->GetTrack(i);
    if (!track || !track->IsTrackSelected()) continue;
    anySelected = true;
    if (!chosen_ || &track->SpurClass() == chosen_) timeline_->RemoveTrack(i);
  }
  // Reached only when nothing was selected. A selection holding no track of the chosen type
  // therefore removes nothing, rather than falling back to an unselected track. Without a chosen
  // type the last track goes.
  if (!anySelected && count > 0) {
    int32_t index = chosen_ ? -1 : count - 1;
    for (int32_t i = count - 1; i >= 0 && index < 0; --i)
      if (OfChosenClass(i)) index = i;
    if (index >= 0) timeline_->RemoveTrack(index);
  }
  Button_Remove->setEnabled(timeline_->GetTrackCount() > 0);
}

void TConfigurateTracksDLG::Execute(TMehrSpurControl* timeline) {
  if (!timeline || timeline->GetEditMode() == 0) return;
  if (!form_) {
    form_ = new TForm_ConfigurateTracks(this, timeline);
    form_->move(CurrentCursorPos());
    form_->KeepFormOnMonitor();
  }
  form_->Button_Add->setEnabled(false);
  // With byUser false this only clears the boxes and chosen_, so a window that is already open
  // starts without a type as well.
  form_->Switch_Tracktype(form_->CheckBoxes[0], false);
  form_->show();
  form_->raise();
}

void InitUnit_Tracks_Configurator_DLG() {
  if (IsFirstApplicationInstance() && !ConfigurateTracksDLG) ConfigurateTracksDLG = new TConfigurateTracksDLG;
}

void FinalizeUnit_Tracks_Configurator_DLG() {
  // The form goes first, as its destructor still writes to the launcher.
  if (ConfigurateTracksDLG && ConfigurateTracksDLG->Form()) delete ConfigurateTracksDLG->Form();
  delete ConfigurateTracksDLG;
  ConfigurateTracksDLG = nullptr;
}
