/*
 * Edits the head records of a multi-head preset in place, with one group box for each head and a
 * scrolling list that holds them. A control's handler writes to the head, sets a change flag and
 * calls OnChange; the owner polls the flags through the list and clears them once the preset is
 * applied. Handlers act just while their control has focus, which keeps ShowHead's own filling
 * from counting as an edit. Content changes and display changes have separate flags, so showing a
 * description does not count as editing the preset. UpdateEnabled reads the check boxes and
 * therefore has to follow ShowHead.
 */
#include "output/forms/Frame_Multihead_HeadPreset_Editor.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QWheelEvent>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "foundation/Globale_Routines.h"
#include "foundation/InputState.h"
#include "foundation/UserDialogs.h"
#include "output/forms/Frame_Multihead_MainConfigurator_Editor.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "output/softedge/KEL_SoftedgeMaskConfiguration.h"
#include "output/softedge/KEL_SoftedgeMaskConfiguration_Manager.h"
#include "output/warp/KEL_WarpConfiguration.h"
#include "output/warp/KEL_WarpConfiguration_Manager.h"
#include "renderer/KEL_D3D_Renderer.h"

namespace {
using THead = TKEL_SingleAdapterPresentationConfiguration;
using TPreset = TKEL_MultiAdapterPresentationConfiguration_Preset;

// The position in this table is the value stored in ViewportAdjustment, for example 3 for "Right /
// Top". Reordering the entries would change what stored heads mean.
const char* const kAlignments[] = {"Centered",        "Left / Top",   "Centered / Top",
                                   "Right / Top",     "Left / Centered", "Right / Centered",
                                   "Left / Bottom",   "Centered / Bottom", "Right / Bottom"};
// Must equal the number of entries above; ShowHead refills the combo whenever its count differs.
constexpr int kAlignmentCount = 9;

QString Number(double v) { return FormatSettingsNumber(v, TFrame_Multihead_HeadPreset_Editor::kDecimals); }

void SetNumber(QLineEdit* edit, double v) {
  // A focused field is left alone, so a redraw does not replace text the user is typing.
  if (!edit->hasFocus()) edit->setText(Number(v));
}

TKEL_MultiAdapterPresentationConfiguration_Preset_Manager* ManagerOf(const THead* head) {
  // A missing head, owner or manager gives null here, and WarpsOf and MasksOf pass that null on to
  // their callers.
  return head && head->Owner ? head->Owner->Manager() : nullptr;
}
TKEL_WarpConfiguration_Manager* WarpsOf(const THead* head) {
  auto* m = ManagerOf(head);
  return m ? m->WarpManager() : nullptr;
}
TKEL_SoftedgeMaskConfiguration_Manager* MasksOf(const THead* head) {
  auto* m = ManagerOf(head);
  return m ? m->SoftedgeMaskManager() : nullptr;
}

// Head records are written under their preset's lock.
template <typename F>
void WithHeadLock(THead& head, F&& write) {
  // A head without an owner has no lock to take and is written directly. Otherwise the lock is
  // held until write returns, so lookups and modal editors are run outside it.
  if (!head.Owner) return write();
  std::lock_guard lock(head.Owner->Mutex());
  write();
}

void SetItems(QComboBox* combo, const std::vector<std::string>& names) {
  // clear() also empties the edit text, so it is saved and put back. The combos are editable, so a
  // name that is not in the new list survives as well.
  const QString text = combo->currentText();
  combo->clear();
  for (const std::string& n : names) combo->addItem(QString::fromStdString(n));
  combo->setCurrentText(text);
}
}  // namespace

void TDropDownComboBox::showPopup() {
  // Runs before the base class opens the list, so the popup already shows the refilled entries.
  if (OnDropDown) OnDropDown();
  QComboBox::showPopup();
}

TFrame_Multihead_HeadPreset_Editor::TFrame_Multihead_HeadPreset_Editor(QWidget* parent) : QGroupBox(parent) {
  Build();
  // Stays hidden until ShowHead is given a head.
  hide();
}

// Creates the controls row by row with the small helpers below, then connects them. Fixed object
// names and the edge number tie a control to its field in the head record.
void TFrame_Multihead_HeadPreset_Editor::Build() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 2, 4, 2);
  column->setSpacing(1);
  auto edit = [this](const char* name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    e->setFixedWidth(62);
    // eventFilter looks for this property to decide which fields a double-click sets to 0.
    e->setProperty("numeric", true);
    e->installEventFilter(this);
    return e;
  };
  auto check = [this](const char* name, const char* caption) {
    auto* c = new QCheckBox(caption, this);
    c->setObjectName(name);
    return c;
  };
  auto label = [this](const char* caption) { return new QLabel(caption, this); };
  auto row = [&] {
    auto* l = new QHBoxLayout;
    l->setSpacing(3);
    column->addLayout(l);
    return l;
  };
  auto panel = [this](QWidget*& p, QHBoxLayout* into) {
    p = new QWidget(this);
    auto* l = new QHBoxLayout(p);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(3);
    into->addWidget(p);
    return l;
  };
  auto combo = [this](const char* name, int width) {
    auto* c = new TDropDownComboBox(this);
    c->setObjectName(name);
    c->setEditable(true);
    c->setFixedWidth(width);
    // The filter sits on the inner line edit because eventFilter compares against that object when
    // it stores a typed name on focus loss.
    c->lineEdit()->installEventFilter(this);
    return c;
  };
  auto button = [this](const QString& name) {
    auto* b = new QPushButton("Edit", this);
    b->setObjectName(name);
    b->setFixedWidth(44);
    return b;
  };

  QHBoxLayout* r = row();
  Edit_Description = new QLineEdit(this);
  Edit_Description->setObjectName("Edit_Description");
  Edit_Description->setToolTip("Description for this head - click mouse here to show this text in center of this head(s)");
  Edit_Description->installEventFilter(this);
  Button_Black = new QToolButton(this);
  Button_Black->setObjectName("Button_Black");
  Button_Black->setText("BLACK (OFF)");
  Button_Black->setCheckable(true);
  // Without focus of its own, the button leaves the field being edited focused, so a click here
  // does not end the description display.
  Button_Black->setFocusPolicy(Qt::NoFocus);
  Button_Black->setToolTip("Temporarily darken / disable this head (Right-click to toggle all other heads)");
  // The filter takes over presses and releases completely, which is how the right button can have
  // its own effect.
  Button_Black->installEventFilter(this);
  ComboBox_Alignment = new QComboBox(this);
  ComboBox_Alignment->setObjectName("ComboBox_Alignment");
  ComboBox_Alignment->setToolTip("Viewport-alignment for this head, if borders are drawn");
  CheckBox_RightEye = check("CheckBox_RightEye", "3D right eye");
  r->addWidget(Edit_Description, 1);
  r->addWidget(Button_Black);
  r->addWidget(ComboBox_Alignment);
  r->addWidget(CheckBox_RightEye);

  r = row();
  QHBoxLayout* l = panel(Panel_ViewPlane, r);
  l->addWidget(label("Viewplane position"));
  l->addWidget(Edit_ViewPlaneX = edit("Edit_ViewPlaneX"));
  l->addWidget(Edit_ViewPlaneY = edit("Edit_ViewPlaneY"));
  l = panel(Panel_Zoom, r);
  Panel_Zoom->setToolTip("Viewplane zoomfactor (X = width, Y = height)");
  l->addWidget(label("Zoom"));
  l->addWidget(Edit_ZoomX = edit("Edit_ZoomX"));
  l->addWidget(Edit_ZoomY = edit("Edit_ZoomY"));
  r->addStretch(1);
  r->addWidget(label("Cam. VA-offset:"));
  r->addWidget(Edit_CamViewingAngle = edit("Edit_CamViewingAngle"));

  r = row();
  const char* const dirNames[] = {"Edit_CamDirectionX", "Edit_CamDirectionY", "Edit_CamDirectionZ"};
  const char* const posNames[] = {"Edit_CamPositionX", "Edit_CamPositionY", "Edit_CamPositionZ"};
  r->addWidget(label("3D camera direction"));
  for (int i = 0; i < 3; ++i) r->addWidget(Edit_CamDirection[static_cast<size_t>(i)] = edit(dirNames[i]));
  r->addStretch(1);
  r->addWidget(label("3D Camera position"));
  for (int i = 0; i < 3; ++i) r->addWidget(Edit_CamPosition[static_cast<size_t>(i)] = edit(posNames[i]));

  auto* grid = new QGridLayout;
  grid->setVerticalSpacing(1);
  grid->setHorizontalSpacing(3);
  column->addLayout(grid);
  CheckBox_DrawMask[0] = check("CheckBox_DrawMask_Center", "Center");
  SpinEdit_CenterBrightness = new QSpinBox(this);
  SpinEdit_CenterBrightness->setObjectName("SpinEdit_CenterBrightness");
  // The spin box clamps to this range, so a stored correction of 300 would be shown as 255.
  SpinEdit_CenterBrightness->setRange(-255, 255);
  SpinEdit_CenterBrightness->setToolTip("Adjust center-brightness for this head (relative to main center-brightness)");
  grid->addWidget(CheckBox_DrawMask[0], 0, 0);
  grid->addWidget(SpinEdit_CenterBrightness, 0, 1, 1, 2);
  CheckBox_EnableWarp = check("CheckBox_EnableWarp", "Enable warp");
  ComboBox_Warp = combo("ComboBox_Warp", 160);
  ComboBox_Warp->setToolTip("Select Warp for this head");
  Button_EditWarp = button("Button_EditWarp");
  grid->addWidget(CheckBox_EnableWarp, 0, 5);
  grid->addWidget(ComboBox_Warp, 0, 6);
  grid->addWidget(Button_EditWarp, 0, 7);

  // Edge 0 is the centre and has just its check box and brightness, placed in row 0 above. The
  // edge number doubles as the grid row, so edge 1 lands in row 1 with its eight controls in
  // columns 0 to 7.
  for (int e = 1; e < kEdgeCount; ++e) {
    const size_t i = static_cast<size_t>(e);
    const std::string edge = EdgeName(e);
    CheckBox_DrawMask[i] = check(("CheckBox_DrawMask_" + edge).c_str(), edge.c_str());
    Edit_MaskCorrection[i] = edit(("Edit_MaskCorrection_" + edge).c_str());
    Edit_MaskCorrection[i]->setToolTip("Softedge mask correction offset");
    Edit_ManualPosition[i] = edit(("Edit_ManualPosition_" + edge).c_str());
    ComboBox_Mask[i] = combo(("ComboBox_Mask_" + edge).c_str(), 120);
    ComboBox_Mask[i]->setEditText("Default");
    Button_EditMask[i] = button(QString::fromStdString("Button_EditMask_" + edge));
    CheckBox_MaskWarp[i] = check(("CheckBox_MaskWarp_" + edge).c_str(), "Warp");
    CheckBox_MaskWarp[i]->setToolTip("Enable softedge mask warping (Warp and Softedge must be enabled)");
    ComboBox_MaskWarp[i] = combo(("ComboBox_MaskWarp_" + edge).c_str(), 160);
    Button_EditMaskWarp[i] = button(QString::fromStdString("Button_EditMaskWarp_" + edge));
    QWidget* cells[] = {CheckBox_DrawMask[i], Edit_MaskCorrection[i], Edit_ManualPosition[i], ComboBox_Mask[i],
                        Button_EditMask[i],   CheckBox_MaskWarp[i],   ComboBox_MaskWarp[i],   Button_EditMaskWarp[i]};
    for (int c = 0; c < 8; ++c) grid->addWidget(cells[c], e, c);
  }
  grid->setColumnStretch(8, 1);

  // Handlers: only the focused control's change is an edit.
  connect(ComboBox_Alignment, &QComboBox::currentIndexChanged, this, [this](int v) {
    // Clearing the combo in ShowHead reports index -1, which must not be stored as an alignment.
    if (!head_ || !ComboBox_Alignment->hasFocus() || v < 0) return;
    head_->ViewportAdjustment = static_cast<uint8_t>(v);
    Changed();
  });
  // The last argument asks for UpdateEnabled after the change; the boxes that pass true are those
  // other controls depend on.
  CheckEdit(CheckBox_RightEye, [](THead& h, bool v) { h.StereoRightEye = v; }, false);
  NumberEdit(Edit_ViewPlaneX, [](THead& h, double v) { h.Offset_ViewPlanePositionX = static_cast<float>(v); });
  NumberEdit(Edit_ViewPlaneY, [](THead& h, double v) { h.Offset_ViewPlanePositionY = static_cast<float>(v); });
  NumberEdit(Edit_ZoomX, [](THead& h, double v) { h.Offset_ViewZoomX = static_cast<float>(v); });
  NumberEdit(Edit_ZoomY, [](THead& h, double v) { h.Offset_ViewZoomY = static_cast<float>(v); });
  float THead::*const dirs[] = {&THead::Offset_CamDirectionX, &THead::Offset_CamDirectionY, &THead::Offset_CamDirectionZ};
  float THead::*const poss[] = {&THead::Offset_CamPositionX, &THead::Offset_CamPositionY, &THead::Offset_CamPositionZ};
  for (size_t i = 0; i < 3; ++i) {
    // The member pointers are copied into locals and captured by value, because the handlers
    // outlive the arrays of this function.
    float THead::*d = dirs[i];
    float THead::*p = poss[i];
    NumberEdit(Edit_CamDirection[i], [d](THead& h, double v) { h.*d = static_cast<float>(v); });
    NumberEdit(Edit_CamPosition[i], [p](THead& h, double v) { h.*p = static_cast<float>(v); });
  }
  NumberEdit(Edit_CamViewingAngle, [](THead& h, double v) { h.Offset_CamViewingAngle = static_cast<float>(v); });
  for (int e = 0; e < kEdgeCount; ++e) {
    const size_t i = static_cast<size_t>(e);
    CheckEdit(CheckBox_DrawMask[i], [e](THead& h, bool v) { h.AreaOf(e) = v; }, true);
    if (e == 0) continue;
    NumberEdit(Edit_MaskCorrection[i], [e](THead& h, double v) { h.CorrectionOf(e) = v; });
    NumberEdit(Edit_ManualPosition[i], [this, e](THead& h, double v) {
      // The field shows overlap plus offset, so the overlap is taken off again before storing:
      // with an overlap of 0.2, typing 0.25 stores 0.05.
      h.ManualOffsetOf(e) = v - Overlap(e);
      const QSignalBlocker block(Edit_ManualPosition[static_cast<size_t>(e)]);
      // The field has focus here, so SetNumber leaves its text alone and the call just brings the
      // tooltip up to date.
      ShowManualPosition(e);
    });
    CheckEdit(CheckBox_MaskWarp[i], [e](THead& h, bool v) { h.SoftedgeMaskWarp_Enabled[e] = v; }, true);
    ComboBox_Mask[i]->OnDropDown = [this, e] { FillMasks(ComboBox_Mask[static_cast<size_t>(e)]); };
    ComboBox_MaskWarp[i]->OnDropDown = [this, e] { FillWarps(ComboBox_MaskWarp[static_cast<size_t>(e)], true); };
    connect(ComboBox_Mask[i], &QComboBox::activated, this, [this, e] { StoreMask(e); });
    connect(ComboBox_MaskWarp[i], &QComboBox::activated, this, [this, e] { StoreMaskWarp(e); });
    connect(Button_EditMask[i], &QPushButton::clicked, this, [this, e] { EditMask(e); });
    connect(Button_EditMaskWarp[i], &QPushButton::clicked, this, [this, e] { EditMaskWarp(e); });
  }
  connect(SpinEdit_CenterBrightness, &QSpinBox::valueChanged, this, [this](int v) {
    if (!head_ || !SpinEdit_CenterBrightness->hasFocus()) return;
    head_->SoftedgeCorrection_Center = v;
    Changed();
  });
  CheckEdit(CheckBox_EnableWarp, [](THead& h, bool v) { h.WARP_Enabled = v; }, true);
  // Opening the head's warp list refills the mask-warp lists of the edges as well.
  ComboBox_Warp->OnDropDown = [this] {
    FillWarps(ComboBox_Warp, false);
    for (int e = 1; e < kEdgeCount; ++e) FillWarps(ComboBox_MaskWarp[static_cast<size_t>(e)], true);
  };
  connect(ComboBox_Warp, &QComboBox::activated, this, [this] { StoreWarp(); });
  connect(Button_EditWarp, &QPushButton::clicked, this, [this] { EditWarp(); });
  // Typing alone stores nothing; the description is taken on Return or when the field loses focus.
  connect(Edit_Description, &QLineEdit::returnPressed, this, [this] { StoreDescription(); });
}

void TFrame_Multihead_HeadPreset_Editor::Notify() {
  if (OnChange) OnChange(this);
}

void TFrame_Multihead_HeadPreset_Editor::Changed() {
  // Set before the callback, so a listener that polls IsChanged already sees the edit.
  changed_ = true;
  Notify();
}

// Connects a number field to a setter that runs under the head's lock. Text that
// ReadSettingsNumber refuses is skipped, so the head keeps its last valid value while the user is
// in the middle of typing.
void TFrame_Multihead_HeadPreset_Editor::NumberEdit(QLineEdit* edit, std::function<void(THead&, double)> store) {
  connect(edit, &QLineEdit::textChanged, this, [this, edit, store = std::move(store)] {
    if (!head_ || !edit->hasFocus()) return;
    double v = 0;
    if (!ReadSettingsNumber(edit->text(), v)) return;
    WithHeadLock(*head_, [&] { store(*head_, v); });
    Changed();
  });
}

void TFrame_Multihead_HeadPreset_Editor::CheckEdit(QCheckBox* box, std::function<void(THead&, bool)> store,
                                                   bool updateEnabled) {
  connect(box, &QCheckBox::toggled, this, [this, box, store = std::move(store), updateEnabled](bool v) {
    if (!head_ || !box->hasFocus()) return;
    WithHeadLock(*head_, [&] { store(*head_, v); });
    // Comes after the lock is released and works from the boxes' check states, which are already
    // up to date when toggled arrives.
    if (updateEnabled) UpdateEnabled();
    Changed();
  });
}

float TFrame_Multihead_HeadPreset_Editor::Overlap(int edge) const {
  const TPreset* p = head_ ? head_->Owner : nullptr;
  if (!p) return 0;
  // Edges 1 and 2 use the X overlap, the higher ones the Y overlap. Without an owner the overlap
  // is 0 and the shown position equals the stored offset.
  return edge <= 2 ? p->SoftedgeOverlappingX : p->SoftedgeOverlappingY;
}

// Needs a head. With an overlap of 0.2 and an offset of -0.05 the field shows 0.15, while the
// tooltip lists both parts.
void TFrame_Multihead_HeadPreset_Editor::ShowManualPosition(int edge) {
  QLineEdit* e = Edit_ManualPosition[static_cast<size_t>(edge)];
  const double overlap = Overlap(edge);
  const double offset = head_->ManualOffsetOf(edge);
  SetNumber(e, overlap + offset);
  e->setToolTip(QString("Softedge position (%1)\r\n  - Overlapping: %2\r\n  - Manual offset: %3  (Double-click to reset)")
                    .arg(EdgeName(edge), Number(overlap), Number(offset)));
}

// Binds the frame to a head and fills the controls from it; null unbinds and hides the frame. The
// head is read under one lock, so the values shown belong together. The call can also write: empty
// warp names are replaced by default ones.
void TFrame_Multihead_HeadPreset_Editor::ShowHead(THead* head) {
  if (ComboBox_Alignment->count() != kAlignmentCount) {
    ComboBox_Alignment->clear();
    for (const char* a : kAlignments) ComboBox_Alignment->addItem(a);
  }
  head_ = head;
  setVisible(head != nullptr);
  if (!head) return;
  WithHeadLock(*head, [&] {
    THead& h = *head;
    if (!Edit_Description->hasFocus()) Edit_Description->setText(QString::fromStdString(h.HeadDescription));
    ShowHighlight(h.ShowDescription);
    // The low seven bits are the table index: a stored 131 gives 3, "Right / Top".
    ComboBox_Alignment->setCurrentIndex(h.ViewportAdjustment & 127);
    CheckBox_RightEye->setChecked(h.StereoRightEye);
    ShowBlack(h.BlackHead);
    SetNumber(Edit_ViewPlaneX, h.Offset_ViewPlanePositionX);
    SetNumber(Edit_ViewPlaneY, h.Offset_ViewPlanePositionY);
    SetNumber(Edit_ZoomX, h.Offset_ViewZoomX);
    SetNumber(Edit_ZoomY, h.Offset_ViewZoomY);
    const float dirs[] = {h.Offset_CamDirectionX, h.Offset_CamDirectionY, h.Offset_CamDirectionZ};
    const float poss[] = {h.Offset_CamPositionX, h.Offset_CamPositionY, h.Offset_CamPositionZ};
    for (size_t i = 0; i < 3; ++i) {
      SetNumber(Edit_CamDirection[i], dirs[i]);
      SetNumber(Edit_CamPosition[i], poss[i]);
    }
    SetNumber(Edit_CamViewingAngle, h.Offset_CamViewingAngle);
    if (!SpinEdit_CenterBrightness->hasFocus())
      SpinEdit_CenterBrightness->setValue(static_cast<int>(std::lround(h.SoftedgeCorrection_Center)));
    CheckBox_EnableWarp->setChecked(h.WARP_Enabled);
    // An unnamed warp gets a name made from the head index, stored in the head itself so that
    // later lookups use the name shown.
    if (h.WARP_Name.empty()) h.WARP_Name = FormatWarpHeadName(h.HeadIndex);
    if (!ComboBox_Warp->hasFocus()) ComboBox_Warp->setEditText(QString::fromStdString(h.WARP_Name));
    for (int e = 0; e < kEdgeCount; ++e) {
      const size_t i = static_cast<size_t>(e);
      CheckBox_DrawMask[i]->setChecked(h.AreaOf(e));
      if (e == 0) continue;
      SetNumber(Edit_MaskCorrection[i], h.CorrectionOf(e));
      ShowManualPosition(e);
      if (!ComboBox_Mask[i]->hasFocus()) ComboBox_Mask[i]->setEditText(QString::fromStdString(h.SoftedgeMask_Name[i]));
      CheckBox_MaskWarp[i]->setChecked(h.SoftedgeMaskWarp_Enabled[i]);
      // As for the head's warp, but the default name also depends on the edge, which keeps the
      // edges apart.
      if (h.SoftedgeMaskWarp_Name[i].empty()) h.SoftedgeMaskWarp_Name[i] = FormatMaskHeadName(h.HeadIndex, e);
      if (!ComboBox_MaskWarp[i]->hasFocus())
        ComboBox_MaskWarp[i]->setEditText(QString::fromStdString(h.SoftedgeMaskWarp_Name[i]));
    }
  });
  // Filling the controls is no edit. This also drops flags that were still pending, so an owner
  // must read them before it shows the preset again.
  changed_ = displayChanged_ = false;
}

void TFrame_Multihead_HeadPreset_Editor::ShowBlack(bool on) {
  Button_Black->setChecked(on);
  // Starting from the frame's palette brings the normal colours back when the head is no longer
  // black.
  QPalette palette = this->palette();
  if (on) {
    palette.setColor(QPalette::Button, Qt::black);
    palette.setColor(QPalette::ButtonText, Qt::white);
  }
  Button_Black->setPalette(palette);
}

void TFrame_Multihead_HeadPreset_Editor::ShowHighlight(bool on) {
  // The highlight colours mark the head whose description is shown on the output.
  if (on == highlighted_) return;
  highlighted_ = on;
  QPalette palette = Edit_Description->palette();
  palette.setColor(QPalette::Base, on ? QColor(Qt::darkBlue) : this->palette().color(QPalette::Base));
  palette.setColor(QPalette::Text, on ? QColor(Qt::yellow) : this->palette().color(QPalette::Text));
  Edit_Description->setPalette(palette);
}

// Derives the enabled states from the preset and from the check boxes as they stand, not from the
// head record. It must run after the boxes are filled and after a change to one that others depend
// on.
void TFrame_Multihead_HeadPreset_Editor::UpdateEnabled() {
  const TPreset* p = head_ ? head_->Owner : nullptr;
  // In modes 1 and 2 the view plane and zoom fields are locked; a head without a preset counts as
  // manual.
  const bool automatic = p && (p->Mode == 1 || p->Mode == 2);
  Panel_ViewPlane->setEnabled(!automatic);
  Panel_Zoom->setEnabled(!automatic);
  const bool autoMasks = p && p->Automatic_SoftedgeMaskCalculation;
  for (QCheckBox* box : CheckBox_DrawMask) box->setEnabled(!autoMasks);
  const bool warp = CheckBox_EnableWarp->isChecked();
  // Centre brightness needs the centre to be drawn and warp to be off.
  SpinEdit_CenterBrightness->setEnabled(CheckBox_DrawMask[0]->isChecked() && !warp);
  for (size_t i = 1; i < kEdgeCount; ++i) {
    const bool drawn = CheckBox_DrawMask[i]->isChecked();
    Edit_ManualPosition[i]->setEnabled(drawn);
    Edit_MaskCorrection[i]->setEnabled(drawn);
    ComboBox_Mask[i]->setEnabled(drawn);
    Button_EditMask[i]->setEnabled(drawn);
    CheckBox_MaskWarp[i]->setEnabled(drawn && warp);
    ComboBox_MaskWarp[i]->setEnabled(drawn && warp);
    // Stricter than the combo beside it: with the edge drawn, warp on and mask warp unticked, a
    // name can be chosen but not edited.
    Button_EditMaskWarp[i]->setEnabled(drawn && warp && CheckBox_MaskWarp[i]->isChecked());
  }
  Button_EditWarp->setEnabled(CheckBox_EnableWarp->isEnabled() && warp);
}

// Compares and stores under the lock but notifies after it is released, so a listener can take the
// lock itself. Unchanged text raises no flag.
void TFrame_Multihead_HeadPreset_Editor::StoreDescription() {
  if (!head_) return;
  const std::string text = Edit_Description->text().toStdString();
  bool differs = false;
  WithHeadLock(*head_, [&] {
    differs = !SameTextLocked(text, head_->HeadDescription);
    if (differs) head_->HeadDescription = text;
  });
  if (!differs) return;
  changed_ = true;
  Notify();
}

bool TFrame_Multihead_HeadPreset_Editor::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched == Button_Black) {
    // Qt sends a double-click event in place of the second press, so it has to count as a press or
    // a fast second click would be lost.
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
      BlackPressed();
      // Consuming the event stops the tool button from toggling itself; its checked state is set
      // by ShowBlack alone.
      return true;
    }
    if (type == QEvent::MouseButtonRelease) {
      BlackReleased();
      return true;
    }
    return false;
  }
  if (watched == Edit_Description && head_) {
    if (type == QEvent::FocusIn) {
      // Entering the field shows the description on the head. This raises the display flag instead
      // of changed_, so the owner can pass it on without treating the preset as edited.
      if (!head_->ShowDescription) {
        head_->ShowDescription = true;
        displayChanged_ = true;
        ShowHighlight(true);
        Notify();
      }
    } else if (type == QEvent::FocusOut) {
      head_->ShowDescription = false;
      displayChanged_ = true;
      ShowHighlight(false);
      StoreDescription();
      // StoreDescription has already notified if the text differed, so this covers the case where
      // just the display changed.
      if (!changed_) Notify();
    }
    return false;
  }
  for (int e = 1; e < kEdgeCount; ++e) {
    const size_t i = static_cast<size_t>(e);
    // There is no early return here, so the line edit still handles its own focus loss.
    if (type == QEvent::FocusOut && watched == ComboBox_Mask[i]->lineEdit()) StoreMask(e);
    if (type == QEvent::FocusOut && watched == ComboBox_MaskWarp[i]->lineEdit()) StoreMaskWarp(e);
    if (type == QEvent::MouseButtonDblClick && watched == Edit_ManualPosition[i] && head_ &&
        Edit_ManualPosition[i]->hasFocus() && Edit_ManualPosition[i]->isEnabled()) {
      // A double-click drops the manual offset and leaves the plain overlap: with an overlap of
      // 0.2 and an offset of 0.05 the field goes from 0.25 to 0.2.
      WithHeadLock(*head_, [&] { head_->ManualOffsetOf(e) = 0; });
      {
        const QSignalBlocker block(Edit_ManualPosition[i]);
        Edit_ManualPosition[i]->setText(Number(Overlap(e)));
        // SetNumber skips a focused field, so focus is given up for the refresh and taken back
        // afterwards.
        Edit_ManualPosition[i]->clearFocus();
        ShowManualPosition(e);
        Edit_ManualPosition[i]->setFocus();
      }
      // The blocked signals kept the text handler from running, so the edit is reported by hand.
      Changed();
      // Returning here matters because this field is numeric too, and the general rule below would
      // write 0 instead of the overlap.
      return true;
    }
  }
  if (type == QEvent::FocusOut && watched == ComboBox_Warp->lineEdit()) StoreWarp();
  if (type == QEvent::MouseButtonDblClick) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    // Signals are not blocked in this branch: setText triggers the NumberEdit handler, which
    // stores the 0 and reports the change.
    if (edit && edit->property("numeric").toBool() && edit->hasFocus() && edit->isEnabled()) {
      // The zoom collapses to 0 like any other value: nothing divides by it.
      edit->setText(Number(0));
      return true;
    }
  }
  return QGroupBox::eventFilter(watched, event);
}

// Notes which buttons are down at the press; the toggle itself waits for the release.
void TFrame_Multihead_HeadPreset_Editor::BlackPressed() {
  const Qt::MouseButtons held = CurrentMouseButtons();
  leftPressed_ = held.testFlag(Qt::LeftButton);
  rightPressed_ = held.testFlag(Qt::RightButton);
}

void TFrame_Multihead_HeadPreset_Editor::BlackReleased() {
  if (!head_ || !(leftPressed_ || rightPressed_)) return;
  // With both buttons held the left one wins and just this head is toggled.
  const bool right = rightPressed_ && !leftPressed_;
  // Cleared at the first release, so letting go of a second button does not toggle again.
  leftPressed_ = rightPressed_ = false;
  WithHeadLock(*head_, [&] {
    head_->BlackHead = !head_->BlackHead;
    if (right && head_->Owner)
      for (THead& other : head_->Owner->Heads)
        if (&other != head_) other.BlackHead = !head_->BlackHead;
  });
  ShowBlack(head_->BlackHead);
  if (right && parentWidget())
    for (auto* f : parentWidget()->findChildren<TFrame_Multihead_HeadPreset_Editor*>(Qt::FindDirectChildrenOnly))
      if (f->head_) f->ShowBlack(f->head_->BlackHead);
  Changed();
}

void TFrame_Multihead_HeadPreset_Editor::FillMasks(TDropDownComboBox* combo) {
  std::vector<std::string> names;
  // Without a mask manager the list is emptied, but SetItems keeps the combo's text.
  if (auto* masks = MasksOf(head_)) masks->FillMaskNames(&names, true, true);
  SetItems(combo, names);
}

void TFrame_Multihead_HeadPreset_Editor::FillWarps(TDropDownComboBox* combo, bool maskWarps) {
  std::vector<std::string> names;
  if (auto* warps = WarpsOf(head_)) {
    // Mask warps and head warps have separate name lists, so the flag must match the combo being
    // filled.
    if (maskWarps)
      warps->FillMaskWarpNames(&names, true, true);
    else
      warps->FillWarpNames(&names, true, true);
  }
  SetItems(combo, names);
}

// The combo's text becomes the head's name, with the configuration of that name looked up
// (so that it exists) and kept where the head caches it; false when the name is the same.
template <typename TConfig, typename F>
bool StoreName(THead& head, const QComboBox* combo, std::string& name, TConfig** cached, F&& lookUp) {
  const std::string text = combo->currentText().toStdString();
  if (text == name) return false;
  // Looked up before the lock is taken, so the preset is not blocked while a configuration is
  // fetched.
  TConfig* config = lookUp(text);
  WithHeadLock(head, [&] {
    name = text;
    // Name and cached pointer change under the same lock, so a reader that takes it does not see a
    // new name with the old configuration. A failed lookup caches null, but the name is still
    // stored.
    if (cached) *cached = config;
  });
  return true;
}

// Called both when an entry is picked and when the field loses focus; the second call finds the
// same name and does nothing.
void TFrame_Multihead_HeadPreset_Editor::StoreMask(int edge) {
  const size_t i = static_cast<size_t>(edge);
  auto* masks = MasksOf(head_);
  auto lookUp = [masks](const std::string& n) { return masks ? masks->GetMaskConfiguration(n) : nullptr; };
  if (head_ && StoreName(*head_, ComboBox_Mask[i], head_->SoftedgeMask_Name[i], &head_->SoftedgeMaskConfig[i], lookUp))
    Changed();
}

void TFrame_Multihead_HeadPreset_Editor::StoreWarp() {
  auto* warps = WarpsOf(head_);
  auto lookUp = [warps](const std::string& n) { return warps ? warps->GetWarpConfiguration(n) : nullptr; };
  // The head's own warp passes no cache slot, and a bare nullptr cannot tell the template its
  // type, so the type is given explicitly.
  if (head_ && StoreName<TKEL_WarpConfiguration>(*head_, ComboBox_Warp, head_->WARP_Name, nullptr, lookUp)) Changed();
}

void TFrame_Multihead_HeadPreset_Editor::StoreMaskWarp(int edge) {
  const size_t i = static_cast<size_t>(edge);
  auto* warps = WarpsOf(head_);
  // Uses the mask-warp lookup, not the one for head warps that StoreWarp uses.
  auto lookUp = [warps](const std::string& n) { return warps ? warps->GetMaskWarpConfiguration(n) : nullptr; };
  if (head_ && StoreName(*head_, ComboBox_MaskWarp[i], head_->SoftedgeMaskWarp_Name[i],
                         &head_->SoftedgeMaskWarpConfig[i], lookUp))
    Changed();
}

// An "Edit" that finds nothing to edit says why, rather than doing nothing.
void TFrame_Multihead_HeadPreset_Editor::TellCannotEdit(const std::string& what, const std::string& why) {
  TMOXDialogWithTimeOut::MessageBoxWithTimeOut("Cannot edit " + what + ": " + why, "Edit", kCannotEditTimeOutMs,
                                               MB_OK | MB_ICONWARNING);
}

// Opens the mask editor for one edge and waits for its result. The checks go from the head to the
// name, the manager and the configuration, so the message names the first thing that is lacking.
void TFrame_Multihead_HeadPreset_Editor::EditMask(int edge) {
  const size_t i = static_cast<size_t>(edge);
  if (!head_ || !Button_EditMask[i]->hasFocus()) return;
  const std::string what = "the " + std::string(EdgeName(edge)) + " mask of head " + std::to_string(head_->HeadIndex);
  if (head_->SoftedgeMask_Name[i].empty()) return TellCannotEdit(what, "no mask is chosen for this edge.");
  auto* masks = MasksOf(head_);
  if (!masks) return TellCannotEdit(what, "this preset is not bound to the output's mask manager.");
  TKEL_SoftedgeMaskConfiguration* config = masks->GetMaskConfiguration(head_->SoftedgeMask_Name[i]);
  if (!config)
    return TellCannotEdit(what, "the mask \"" + head_->SoftedgeMask_Name[i] + "\" could not be read or created.");
  // The editor works on a copy of the name, so a cancelled or failed edit leaves the head's name
  // as it was.
  std::string name = head_->SoftedgeMask_Name[i];
  bool edited = false;
  try {
    edited = config->EditMask(name, head_->HeadIndex, nullptr, edge);
  } catch (const std::exception& e) {
    // After an exception edited is still false, so a failed edit is treated like a cancelled one.
    LogSettingsFrameError(e);
  }
  if (!edited) return;
  WithHeadLock(*head_, [&] { head_->SoftedgeMask_Name[i] = name; });
  ComboBox_Mask[i]->setEditText(QString::fromStdString(name));
  // Reported even if the name stayed the same, because the content of the mask may differ now.
  Changed();
}

void TFrame_Multihead_HeadPreset_Editor::EditWarp() {
  // A disabled or unnamed warp ends quietly, while a missing manager or configuration is explained
  // to the user.
  if (!head_ || !Button_EditWarp->hasFocus() || !head_->WARP_Enabled || head_->WARP_Name.empty()) return;
  const std::string what = "the warp of head " + std::to_string(head_->HeadIndex);
  auto* warps = WarpsOf(head_);
  if (!warps) return TellCannotEdit(what, "this preset is not bound to the output's warp manager.");
  TKEL_WarpConfiguration* config = warps->GetWarpConfiguration(head_->WARP_Name);
  if (!config) return TellCannotEdit(what, "the warp \"" + head_->WARP_Name + "\" could not be read or created.");
  std::string name = head_->WARP_Name;
  bool edited = false;
  try {
    edited = config->ShowEditor(name, head_->HeadIndex, 0, true, nullptr);
  } catch (const std::exception& e) {
    LogSettingsFrameError(e);
  }
  if (!edited) return;
  WithHeadLock(*head_, [&] { head_->WARP_Name = name; });
  ComboBox_Warp->setEditText(QString::fromStdString(name));
  Changed();
}

void TFrame_Multihead_HeadPreset_Editor::EditMaskWarp(int edge) {
  const size_t i = static_cast<size_t>(edge);
  if (!head_ || !Button_EditMaskWarp[i]->hasFocus() || !head_->SoftedgeMaskWarp_Enabled[i] ||
      head_->SoftedgeMaskWarp_Name[i].empty())
    return;
  auto* warps = WarpsOf(head_);
  if (!warps)
    return TellCannotEdit("the " + std::string(EdgeName(edge)) + " mask warp of head " + std::to_string(head_->HeadIndex),
                          "this preset is not bound to the output's warp manager.");
  std::string name = head_->SoftedgeMaskWarp_Name[i];
  bool edited = false;
  // The manager is told the head's own warp name for as long as the mask-warp editor is open.
  warps->SetEditedWarpName(head_->WARP_Name);
  try {
    if (TKEL_WarpConfiguration* config = warps->GetMaskWarpConfiguration(name))
      edited = config->ShowEditor(name, head_->HeadIndex, static_cast<uint8_t>(edge), false, nullptr);
  } catch (const std::exception& e) {
    LogSettingsFrameError(e);
  }
  // Placed after the try block so that the name is also reset when the editor throws a standard
  // exception.
  warps->SetEditedWarpName("");
  if (!edited) return;
  WithHeadLock(*head_, [&] { head_->SoftedgeMaskWarp_Name[i] = name; });
  ComboBox_MaskWarp[i]->setEditText(QString::fromStdString(name));
  Changed();
}

// ---- The head list ----

TFrame_Multihead_HeadList_Editor::TFrame_Multihead_HeadList_Editor(QWidget* parent) : TOutputHeadListFrame(parent) {
  setObjectName("Frame_Multihead_HeadList_Editor");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  ScrollBox_Heads = new QScrollArea(this);
  ScrollBox_Heads->setObjectName("ScrollBox_Heads");
  // The panel keeps the size given by ShowPreset and PeriodicUpdate, and the scroll area shows
  // bars when it does not fit.
  ScrollBox_Heads->setWidgetResizable(false);
  layout->addWidget(ScrollBox_Heads);
  Panel_Heads = new QWidget;
  Panel_Heads->setObjectName("Panel_Heads");
  ScrollBox_Heads->setWidget(Panel_Heads);
  ScrollBox_Heads->viewport()->installEventFilter(this);
}

bool TFrame_Multihead_HeadList_Editor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ScrollBox_Heads->viewport() && event->type() == QEvent::Wheel) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    // Returning true consumes the wheel event, so the scroll area does not scroll a second time.
    return WheelScrollSettings(ScrollBox_Heads, wheel->angleDelta().y(), wheel->modifiers() & Qt::ShiftModifier);
  }
  return TOutputHeadListFrame::eventFilter(watched, event);
}

// Matches the number of frames to the preset's adapters, reusing existing frames and adding or
// removing at the end. Positions and titles are set again just when the count changes. A null
// reference or a null preset leaves no frames.
void TFrame_Multihead_HeadList_Editor::ShowPreset(TMultiheadPresetRef presetRef) {
  // Filling the controls can call back into the owner; a nested call returns at once instead of
  // changing Frames in the middle of a loop.
  if (showing_) return;
  showing_ = true;
  presetRef_ = presetRef;
  TPreset* p = presetRef ? *presetRef : nullptr;
  const size_t count = p ? static_cast<size_t>(p->AdaptersCount()) : 0;
  const bool recount = count != Frames.size();
  if (p && recount) Panel_Heads->hide();
  while (Frames.size() > count) {
    delete Frames.back();
    Frames.pop_back();
  }
  while (Frames.size() < count) {
    auto* f = new TFrame_Multihead_HeadPreset_Editor(Panel_Heads);
    f->setObjectName(QString("Frame_Multihead_HeadPreset_Editor%1").arg(Frames.size()));
    // SetOnChange reaches just the frames that exist at that time, so new ones take the stored
    // callback here.
    if (onChange_) f->OnChange = onChange_;
    Frames.push_back(f);
  }
  for (size_t i = 0; i < Frames.size(); ++i) Frames[i]->ShowHead(p ? p->GetHead(static_cast<int32_t>(i)) : nullptr);
  if (recount && !Frames.empty()) {
    // One size for every frame, taken from the first one made.
    if (frameSize_.isEmpty())
      frameSize_ = Frames.front()->sizeHint().expandedTo(QSize(kMinFrameWidth, kMinFrameHeight));
    const QSize size = frameSize_;
    for (size_t i = 0; i < Frames.size(); ++i) {
      // One pixel separates the frames: at a height of 200 they start at 0, 201 and 402, and the
      // panel for three is 603 high.
      Frames[i]->setGeometry(0, (size.height() + 1) * static_cast<int>(i), size.width(), size.height());
      Frames[i]->setTitle(QString("Head [%1]").arg(i));
    }
    Panel_Heads->resize(size.width(), (size.height() + 1) * static_cast<int>(Frames.size()));
  }
  // Runs after the ShowHead loop because the enabled states come from the check boxes filled
  // there.
  for (TFrame_Multihead_HeadPreset_Editor* f : Frames) f->UpdateEnabled();
  if (p) Panel_Heads->show();
  showing_ = false;
}

bool TFrame_Multihead_HeadList_Editor::IsAnyHeadChanged() const {
  for (const auto* f : Frames)
    if (f->IsChanged()) return true;
  return false;
}

bool TFrame_Multihead_HeadList_Editor::IsAnyHeadDisplayChanged() const {
  for (const auto* f : Frames)
    if (f->IsDisplayChanged()) return true;
  return false;
}

void TFrame_Multihead_HeadList_Editor::ClearHeadsChanged() {
  for (auto* f : Frames) f->ClearChanged();
}

void TFrame_Multihead_HeadList_Editor::ClearHeadsDisplayChanged() {
  for (auto* f : Frames) f->ClearDisplayChanged();
}

void TFrame_Multihead_HeadList_Editor::SetOnChange(TOutputFrameChange onChange) {
  // Kept as well as handed out, so frames made later by ShowPreset get the same callback.
  onChange_ = std::move(onChange);
  for (auto* f : Frames) f->OnChange = onChange_;
}

void TFrame_Multihead_HeadList_Editor::resizeEvent(QResizeEvent* event) {
  // The resize just leaves a mark; the layout work is done once on the next PeriodicUpdate,
  // however many resize events come before it.
  relayout_ = true;
  TOutputHeadListFrame::resizeEvent(event);
}

void TFrame_Multihead_HeadList_Editor::PeriodicUpdate(uint32_t) {
  // Without frames the mark stays set, so the layout is made up for as soon as there are some.
  if (!relayout_ || Frames.empty()) return;
  relayout_ = false;
  for (auto* f : Frames) f->setMinimumSize(kMinFrameWidth, kMinFrameHeight);
  const QWidget* last = Frames.back();
  // bottom() is the last pixel inside the frame, hence the 1: a frame at 402 with height 200 ends
  // at 601 and needs 602.
  Panel_Heads->setMinimumSize(Frames.front()->width(), last->geometry().bottom() + 1);
  // Grows the panel to at least the visible area but does not shrink it.
  Panel_Heads->resize(Panel_Heads->size().expandedTo(ScrollBox_Heads->viewport()->size()));
}
