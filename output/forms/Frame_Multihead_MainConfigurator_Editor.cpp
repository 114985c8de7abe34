/*
 * Builds the panel of one multi-head preset's global settings and keeps its controls and the
 * preset in step. ShowPreset stores the preset reference, copies the values into the controls with
 * Fill and then sets what can be edited with UpdateEnabled. User edits run the other way: a Qt
 * signal leads to a handler, mostly through Handle, which compares the new value with the preset,
 * calls the setter and reports through SetChanged. A fill counter shared by the settings frames
 * silences the handlers while controls are being written. ShowPreset clears the changed flag, so a
 * handler that refreshes the controls has to report its change afterwards.
 */
#include "output/forms/Frame_Multihead_MainConfigurator_Editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QSpinBox>
#include <QVBoxLayout>
#include <charconv>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_Routines.h"
#include "foundation/KELIniFile.h"
#include "foundation/Program_Log.h"
#include "foundation/UserDialogs.h"
#include "output/OutputRendererPeer.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset.h"
#include "renderer/KEL_Renderer_Types.h"
#include "ui/Form_MOX.h"

namespace {
// A count rather than a flag, so that nested guards work: handlers wake up when the outermost
// guard is gone. It is a plain int without a lock, so guards belong on the GUI thread.
int gFilling = 0;
constexpr uint32_t kConversionBoxMs = 10000;

// The position in this table is the preset's Mode value: 0 is manual, and UpdateEnabled treats
// every other value as automatic. Reordering the captions would change what a stored Mode means to
// the operator.
const char* const kModeCaptions[] = {"Manual: Directly configurate heads", "Automatic: Left -> Right (Top -> Down)",
                                     "Automatic: Right -> Left (Bottom -> Up)"};

// Leaves the edit that has the focus alone, so a refresh does not reformat a number or move the
// cursor while the operator is typing. Such a field can differ from the preset's own spelling
// until a later fill.
void SetEditText(QLineEdit* edit, double value) {
  if (!edit->hasFocus()) edit->setText(FormatSettingsNumber(value, TFrame_Multihead_MainConfigurator_Editor::kDecimals));
}

// Puts a line break between the lines but none after the last one: {"a", "b"} becomes "a\nb", and
// an empty list becomes an empty text.
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
  return text;
}

// The reverse of JoinLines. Blank lines survive: "a\n\nb" gives three lines, and "a\n" gives "a"
// and an empty line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // The loop yields one empty line even for an empty text. Dropping it lets an empty description
  // come back as an empty list, not as a list with one blank line.
  if (lines.size() == 1 && lines[0].empty()) lines.clear();
  return lines;
}
}  // namespace

// Narrows the value to a float first, then looks for the shortest digits that still identify that
// float. With 7 decimals, 16/9 shows as "1.7777778" and 3 as "3.0". The plain fixed text is the
// fallback for other decimal counts, for exponent notation and for numbers whose shortest form is
// too long.
QString FormatSettingsNumber(double value, int decimals) {
  const float single = static_cast<float>(value);
  const std::string fixed = FormatFloatFixed(true, decimals, false, single);
  // A trimmed text shows the single's own digits ("2.4"), not the tail its widening adds
  // ("2.4000001"), when those fit the decimals.
  if (decimals != 7 || fixed.find_first_of("eE") != std::string::npos) return QString::fromStdString(fixed);
  // Room enough for every finite float in fixed notation: the largest needs 39 digits, the
  // smallest about 47 characters.
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, single, std::chars_format::fixed);
  if (error != std::errc()) return QString::fromStdString(fixed);
  std::string shortest(buffer, end);
  const size_t dot = shortest.find('.');
  // Whole numbers come out of to_chars without a point, so 3 would read "3"; the added ".0" marks
  // the field as a decimal one.
  if (dot == std::string::npos) return QString::fromStdString(shortest + ".0");
  // Counts the digits behind the point. For example, 0.00000012 needs 8 of them, more than the 7
  // allowed, so the fixed text is used.
  if (shortest.size() - dot - 1 > static_cast<size_t>(decimals)) return QString::fromStdString(fixed);
  return QString::fromStdString(shortest);
}

// Blanks around the number are accepted, while infinity and not-a-number are refused even if the
// text parses. The parser writes directly into value, so callers hand in a local variable and pass
// it to the preset only after a true result.
bool ReadSettingsNumber(const QString& text, double& value) {
  const std::string s = text.trimmed().toStdString();
  if (TextToFloatDot(s, value) && std::isfinite(value)) return true;
  ShowConversionMessage("'" + text.toStdString() + "' is not a valid floating point value");
  return false;
}

void ShowConversionMessage(const std::string& message) {
  TMOXDialogWithTimeOut::MessageBoxWithTimeOut(message, "Error", kConversionBoxMs, MB_OK | MB_ICONERROR);
}

void LogSettingsFrameError(const std::exception& e) {
  WriteLogLine(std::string("Multihead settings: ") + e.what(), true, "MOX Multitrack-Editor");
}

// The result tells the event filter whether the wheel was used up here. While the active control
// takes keys it returns false at once, so the event goes on its normal way.
bool WheelScrollSettings(QScrollArea* box, int delta, bool shift) {
  if (ActiveControlTakesKeys()) return false;
  return ScrollBoxByWheel(box->verticalScrollBar(), box->horizontalScrollBar(), shift, delta, 6);
}

bool PresetSettingsFilling() { return gFilling > 0; }
// Counting up here and down in the destructor ends the fill on every way out of the scope,
// including an exception thrown half way through.
TPresetSettingsFillGuard::TPresetSettingsFillGuard() { ++gFilling; }
TPresetSettingsFillGuard::~TPresetSettingsFillGuard() { --gFilling; }

TFrame_Multihead_MainConfigurator_Editor::TFrame_Multihead_MainConfigurator_Editor(QWidget* parent)
    : TOutputPresetSettingsFrame(parent) {
  setObjectName("Frame_Multihead_MainConfigurator_Editor");
  Build();
}

// Creates all controls first and connects them last, so the ranges and texts set on the way reach
// no handler. The combo boxes stay empty here; ShowPreset fills them on its first run.
void TFrame_Multihead_MainConfigurator_Editor::Build() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  ScrollBox = new QScrollArea(this);
  ScrollBox->setWidgetResizable(true);
  // Wheel events over a scroll area arrive at its viewport, not at the area itself, so the filter
  // has to sit there.
  ScrollBox->viewport()->installEventFilter(this);
  outer->addWidget(ScrollBox);
  Panel_Inner = new QWidget;
  // Panel_Inner was made without a parent; the scroll area takes ownership of it here.
  ScrollBox->setWidget(Panel_Inner);
  auto* column = new QVBoxLayout(Panel_Inner);

  // Returns the widget with its concrete type, so creating, naming and assigning fit into one
  // expression.
  auto named = [](auto* w, const char* name) {
    w->setObjectName(name);
    return w;
  };
  auto edit = [&](const char* name) { return named(new QLineEdit(Panel_Inner), name); };
  auto check = [&](const char* name, const char* caption) { return named(new QCheckBox(caption, Panel_Inner), name); };
  auto spin = [&](const char* name, int lo, int hi) {
    auto* s = named(new QSpinBox(Panel_Inner), name);
    s->setRange(lo, hi);
    return s;
  };
  // Adds a titled box to the column and returns the grid inside it. The variable g below is
  // pointed at the newest grid each time, so the order of the groups here is their order on
  // screen.
  auto group = [&](const char* caption) {
    auto* g = new QGroupBox(caption, Panel_Inner);
    column->addWidget(g);
    return new QGridLayout(g);
  };
  auto label = [&](const char* caption) { return new QLabel(caption, Panel_Inner); };

  QGridLayout* g = group("Heads");
  SpinEdit_Heads = spin("SpinEdit_Heads", 1, 100);
  SpinEdit_Lines = spin("SpinEdit_Lines", 1, 10);
  ComboBox_Mode = named(new QComboBox(Panel_Inner), "ComboBox_Mode");
  g->addWidget(label("Heads:"), 0, 0);
  g->addWidget(SpinEdit_Heads, 0, 1);
  g->addWidget(label("Lines:"), 0, 2);
  g->addWidget(SpinEdit_Lines, 0, 3);
  g->addWidget(label("Mode:"), 1, 0);
  g->addWidget(ComboBox_Mode, 1, 1, 1, 3);

  g = group("Aspect ratio");
  Edit_AR_Screen = edit("Edit_AR_Screen");
  // Stands in the field until a fill replaces it with the preset's ratio as a decimal number.
  Edit_AR_Screen->setText("4:3");
  ComboBox_AR_ScreenPreset = named(new QComboBox(Panel_Inner), "ComboBox_AR_ScreenPreset");
  CheckBox_AR_FromProject = check("CheckBox_AR_FromProject", "= current project");
  CheckBox_AR_FromProject->setToolTip("Always use AR of the current project");
  Edit_AR_Head = edit("Edit_AR_Head");
  ComboBox_AR_HeadPreset = named(new QComboBox(Panel_Inner), "ComboBox_AR_HeadPreset");
  CheckBox_AutoAdjust = check("CheckBox_AutoAdjust", "Auto. adjust");
  g->addWidget(label("Screen:"), 0, 0);
  g->addWidget(Edit_AR_Screen, 0, 1);
  g->addWidget(ComboBox_AR_ScreenPreset, 0, 2);
  g->addWidget(CheckBox_AR_FromProject, 0, 3);
  g->addWidget(label("Head:"), 1, 0);
  g->addWidget(Edit_AR_Head, 1, 1);
  g->addWidget(ComboBox_AR_HeadPreset, 1, 2);
  g->addWidget(CheckBox_AutoAdjust, 1, 3);
  CheckBox_ExpandView = check("CheckBox_ExpandView", "");
  Label_ExpandView = label("Expand view");
  CheckBox_ExpandViewFromProject = check("CheckBox_ExpandViewFromProject", "Use expand view of current project");
  g->addWidget(CheckBox_ExpandView, 2, 0);
  g->addWidget(Label_ExpandView, 2, 1);
  g->addWidget(CheckBox_ExpandViewFromProject, 2, 2, 1, 2);

  g = group("Softedge");
  CheckBox_DrawSoftedgeMasks = check("CheckBox_DrawSoftedgeMasks", "Softedge");
  CheckBox_DrawSoftedgeMasks->setToolTip("Draw softedge-masks in overlapping areas");
  g->addWidget(CheckBox_DrawSoftedgeMasks, 0, 0, 1, 4);
  Panel_Softedge = new QWidget(Panel_Inner);
  Panel_Softedge->setObjectName("Panel_Softedge");
  // Adding controls to this layout moves them from Panel_Inner to Panel_Softedge, so disabling
  // that panel disables the factors and their "Auto" box together.
  auto* se = new QGridLayout(Panel_Softedge);
  se->setContentsMargins(0, 0, 0, 0);
  Edit_SoftedgeFactorX = edit("Edit_SoftedgeFactorX");
  Edit_SoftedgeFactorY = edit("Edit_SoftedgeFactorY");
  CheckBox_SoftedgeAuto = check("CheckBox_SoftedgeAuto", "Auto");
  se->addWidget(label("Factor X:"), 0, 0);
  se->addWidget(Edit_SoftedgeFactorX, 0, 1);
  se->addWidget(label("Y:"), 0, 2);
  se->addWidget(Edit_SoftedgeFactorY, 0, 3);
  se->addWidget(CheckBox_SoftedgeAuto, 0, 4);
  g->addWidget(Panel_Softedge, 1, 0, 1, 4);
  Edit_SoftedgeCorrection = edit("Edit_SoftedgeCorrection");
  Edit_SoftedgeCorrectionY = edit("Edit_SoftedgeCorrectionY");
  SpinEdit_SoftedgeCenter = spin("SpinEdit_SoftedgeCenter", 0, 255);
  g->addWidget(label("Correction:"), 2, 0);
  g->addWidget(Edit_SoftedgeCorrection, 2, 1);
  g->addWidget(label("Y:"), 2, 2);
  g->addWidget(Edit_SoftedgeCorrectionY, 2, 3);
  g->addWidget(label("Center:"), 3, 0);
  g->addWidget(SpinEdit_SoftedgeCenter, 3, 1);

  g = group("Head positioning");
  CheckBox_PositioningAuto = check("CheckBox_PositioningAuto", "Auto");
  Edit_PositioningX = edit("Edit_PositioningX");
  Edit_PositioningY = edit("Edit_PositioningY");
  g->addWidget(CheckBox_PositioningAuto, 0, 0);
  g->addWidget(label("X:"), 0, 1);
  g->addWidget(Edit_PositioningX, 0, 2);
  g->addWidget(label("Y:"), 0, 3);
  g->addWidget(Edit_PositioningY, 0, 4);

  g = group("Description");
  Memo_Description = named(new QPlainTextEdit(Panel_Inner), "Memo_Description");
  Memo_Description->setMaximumHeight(60);
  g->addWidget(Memo_Description, 0, 0);

  g = group("Overrides");
  // Creates one override row and stores the new controls in the members passed by reference. The
  // linear box goes through a pointer to the member because the position row has none and passes
  // null.
  auto overrideRow = [&](int row, QCheckBox*& box, const char* name, const char* caption, QLineEdit*& x,
                         const char* xName, QLineEdit*& y, const char* yName, QCheckBox** linear,
                         const char* linearName) {
    box = check(name, caption);
    x = edit(xName);
    y = edit(yName);
    g->addWidget(box, row, 0);
    g->addWidget(x, row, 1);
    g->addWidget(y, row, 2);
    if (linear) {
      *linear = check(linearName, "Linear (X = Y)");
      g->addWidget(*linear, row, 3);
    }
  };
  overrideRow(0, CheckBox_ZoomT, "CheckBox_ZoomT", "Zoom (T):", Edit_ZoomTX, "Edit_ZoomTX", Edit_ZoomTY,
              "Edit_ZoomTY", &CheckBox_ZoomTLinear, "CheckBox_ZoomTLinear");
  overrideRow(1, CheckBox_Position, "CheckBox_Position", "Position:", Edit_PositionX, "Edit_PositionX",
              Edit_PositionY, "Edit_PositionY", nullptr, nullptr);
  overrideRow(2, CheckBox_ZoomH, "CheckBox_ZoomH", "Zoom (H):", Edit_ZoomHX, "Edit_ZoomHX", Edit_ZoomHY,
              "Edit_ZoomHY", &CheckBox_ZoomHLinear, "CheckBox_ZoomHLinear");
  // Takes up the spare height, so the groups stay together at the top of a tall window.
  column->addStretch(1);

  // The handlers.
  using P = TPreset;
  // The pattern of most handlers: the lambda returns false if the preset already holds the value,
  // and otherwise the comma expression calls the setter and yields true. Handle reports a change
  // on true only, so setting an equal value stays silent.
  connect(SpinEdit_Heads, &QSpinBox::valueChanged, this, [this](int v) {
    Handle([&](P& p) { return v != p.AdaptersCount() ? (p.SetHeadCount(v), true) : false; });
  });
  connect(SpinEdit_Lines, &QSpinBox::valueChanged, this, [this](int v) {
    Handle([&](P& p) { return v != p.NumLines ? (p.SetNumLines(v), true) : false; });
  });
  // An index of -1 means that no entry is selected. Without the check the cast would turn it into
  // mode 255.
  connect(ComboBox_Mode, &QComboBox::currentIndexChanged, this, [this](int v) {
    Handle([&](P& p) { return v >= 0 && v != p.Mode ? (p.SetMode(static_cast<uint8_t>(v)), true) : false; });
  });
  // The screen ratio is read when editing ends, unlike the head ratio below, which is read on
  // every text change. Code that sets this text itself must therefore emit editingFinished as
  // well.
  connect(Edit_AR_Screen, &QLineEdit::editingFinished, this, [this] {
    Handle([&](P& p) {
      double v = 0;
      if (!ReadSettingsNumber(Edit_AR_Screen->text(), v) || v == p.Aspectratio_Screen) return false;
      p.SetAspectratioScreen(v);
      return true;
    });
  });
  connect(Edit_AR_Head, &QLineEdit::textChanged, this, [this] {
    Handle([&](P& p) {
      double v = 0;
      if (!ReadSettingsNumber(Edit_AR_Head->text(), v) || v == p.Aspectratio_Head) return false;
      p.SetAspectratioHead(v);
      return true;
    });
  });
  // The activated signal comes from a choice by the user, not from setCurrentIndex, so refilling
  // the list does not overwrite the ratio.
  connect(ComboBox_AR_ScreenPreset, &QComboBox::activated, this, [this](int i) { ScreenPresetChosen(i); });
  connect(ComboBox_AR_HeadPreset, &QComboBox::activated, this, [this](int i) { HeadPresetChosen(i); });
  // Does not use Handle because switching the source of the ratio needs two more steps: the preset
  // is recalculated, and all controls are shown again, since other values and the enabled state
  // can follow from it.
  connect(CheckBox_AR_FromProject, &QCheckBox::toggled, this, [this](bool v) {
    if (PresetSettingsFilling() || !Preset()) return;
    TPreset* p = Preset();
    if (v == p->Aspectratio_Preset_From_Project) return;
    try {
      p->SetAspectratioFromProject(v);
      p->Recalculate();
    } catch (const std::exception& e) {
      LogSettingsFrameError(e);
    }
    // ShowPreset resets the changed flag, so the change is reported after it; in the opposite
    // order IsChanged would return false. Both steps also run when the setter threw, which brings
    // the controls back to what the preset really holds.
    ShowPreset(presetRef_);
    SetChanged(true);
  });
  // Connects a check box to a bool field and its setter through member pointers. The field is only
  // read, to skip equal values; writing is left to the setter.
  auto boolSetter = [this](QCheckBox* box, bool P::*field, void (P::*setter)(bool)) {
    connect(box, &QCheckBox::toggled, this, [this, field, setter](bool v) {
      Handle([&](P& p) { return v != p.*field ? ((p.*setter)(v), true) : false; });
    });
  };
  boolSetter(CheckBox_AutoAdjust, &P::FitAspectRatioCF, &P::SetFitAspectRatioCF);
  boolSetter(CheckBox_ExpandView, &P::ExpandView, &P::SetExpandView);
  boolSetter(CheckBox_ExpandViewFromProject, &P::ExpandView_From_Project, &P::SetExpandViewFromProject);
  boolSetter(CheckBox_DrawSoftedgeMasks, &P::DrawSoftedgeMasks, &P::SetDrawSoftedgeMasks);
  boolSetter(CheckBox_PositioningAuto, &P::Fit_Automatic_ViewPlanePosition, &P::SetFitAutomaticViewPlanePosition);
  boolSetter(CheckBox_ZoomT, &P::Enable_UserViewportZoomFactor, &P::SetEnableUserViewportZoomFactor);
  boolSetter(CheckBox_Position, &P::Enable_UserViewportPositionOffset, &P::SetEnableUserViewportPositionOffset);
  boolSetter(CheckBox_ZoomH, &P::Enable_UserPerHeadZoomFactor, &P::SetEnableUserPerHeadZoomFactor);
  connect(CheckBox_SoftedgeAuto, &QCheckBox::toggled, this, [this](bool v) {
    Handle([&](P& p) {
      if (v == p.Automatic_SoftedgeMaskCalculation) return false;
      p.SetAutomaticSoftedgeMaskCalculation(v);
      return true;
    });
    // Locks or frees the two factor edits at once, because this handler does not call ShowPreset
    // and UpdateEnabled would otherwise run only with the next refresh.
    if (!PresetSettingsFilling() && Preset()) {
      Edit_SoftedgeFactorX->setEnabled(!v);
      Edit_SoftedgeFactorY->setEnabled(!v);
    }
  });
  // A pair of edits of one setter: the other member keeps its value.
  auto pair = [this](QLineEdit* x, QLineEdit* y, float P::*fx, float P::*fy, void (P::*setter)(float, float),
                     bool linearX) {
    // Serves both edits of the pair; isX tells which one was typed in. The setter takes both
    // values, so the one not typed comes from the preset and not from the other edit's text, which
    // may be unfinished.
    auto apply = [this, x, y, fx, fy, setter, linearX](bool isX) {
      Handle([&](P& p) {
        double v = 0;
        if (!ReadSettingsNumber((isX ? x : y)->text(), v)) return false;
        // Narrowed before the comparison because the fields are floats: the double 2.4 differs
        // from the float 2.4, so an unchanged text would otherwise count as a change.
        const float f = static_cast<float>(v);
        if (f == (isX ? p.*fx : p.*fy)) return false;
        // Only the two zoom pairs pass linearX, and the field pointer tells which "Linear" box
        // belongs to the pair. With that box ticked, typing 1.5 for X over a Y of 1.0 sets 1.5 and
        // 1.5; unticked, it sets 1.5 and 1.0.
        const bool linear = isX && linearX &&
                            (fx == &P::UserViewportZoomFactorX ? CheckBox_ZoomTLinear : CheckBox_ZoomHLinear)->isChecked();
        (p.*setter)(isX ? f : p.*fx, isX ? (linear ? f : p.*fy) : f);
        return true;
      });
    };
    // Each connection keeps its own copy of apply. A captured reference would dangle as soon as
    // pair returns.
    connect(x, &QLineEdit::textChanged, this, [apply] { apply(true); });
    connect(y, &QLineEdit::textChanged, this, [apply] { apply(false); });
  };
  pair(Edit_SoftedgeFactorX, Edit_SoftedgeFactorY, &P::SoftedgeOverlappingX, &P::SoftedgeOverlappingY,
       &P::SetSoftedgeOverlapping, false);
  pair(Edit_PositioningX, Edit_PositioningY, &P::AutoOffset_ViewPlanePositionX, &P::AutoOffset_ViewPlanePositionY,
       &P::SetAutoOffsetViewPlanePosition, false);
  pair(Edit_ZoomTX, Edit_ZoomTY, &P::UserViewportZoomFactorX, &P::UserViewportZoomFactorY,
       &P::SetUserViewportZoomFactor, true);
  pair(Edit_PositionX, Edit_PositionY, &P::UserViewportPositionOffsetX, &P::UserViewportPositionOffsetY,
       &P::SetUserViewportPositionOffset, false);
  pair(Edit_ZoomHX, Edit_ZoomHY, &P::UserPerHeadZoomFactorX, &P::UserPerHeadZoomFactorY, &P::SetUserPerHeadZoomFactor,
       true);
  // For the fields stored as double, which can be compared with the parsed value without narrowing
  // it.
  auto single = [this](QLineEdit* e, double P::*field, void (P::*setter)(double)) {
    connect(e, &QLineEdit::textChanged, this, [this, e, field, setter] {
      Handle([&](P& p) {
        double v = 0;
        if (!ReadSettingsNumber(e->text(), v) || v == p.*field) return false;
        (p.*setter)(v);
        return true;
      });
    });
  };
  single(Edit_SoftedgeCorrection, &P::SoftedgeCorrectionOffset, &P::SetSoftedgeCorrectionOffsetEdges);
  single(Edit_SoftedgeCorrectionY, &P::SoftedgeCorrectionOffsetY, &P::SetSoftedgeCorrectionOffsetY);
  connect(SpinEdit_SoftedgeCenter, &QSpinBox::valueChanged, this, [this](int v) {
    Handle([&](P& p) {
      if (v == p.SoftedgeCorrectionOffsetCenterBrightness) return false;
      p.SetSoftedgeCorrectionOffsetCenterBrightness(v);
      return true;
    });
  });
  // The description is written directly into the preset, without a setter, so the preset's own
  // Changed mark has to be set here too.
  connect(Memo_Description, &QPlainTextEdit::textChanged, this, [this] {
    Handle([&](P& p) {
      const std::string text = Memo_Description->toPlainText().toStdString();
      if (SameTextLocked(text, JoinLines(p.Description))) return false;
      p.Description = SplitLines(text);
      p.Changed = true;
      return true;
    });
  });
  // Listens to clicked, not toggled: Fill ticks these boxes with setChecked, and that must not be
  // taken for a wish of the operator.
  connect(CheckBox_ZoomTLinear, &QCheckBox::clicked, this, [this] { LinearClicked(true); });
  connect(CheckBox_ZoomHLinear, &QCheckBox::clicked, this, [this] { LinearClicked(false); });
}

// The callback gets the preset by reference and returns whether it changed something. False means
// an unreadable or equal value, and then nothing is reported.
template <typename F>
void TFrame_Multihead_MainConfigurator_Editor::Handle(F&& apply) {
  TPreset* p = Preset();
  if (PresetSettingsFilling() || !p) return;
  bool applied = false;
  try {
    applied = apply(*p);
  } catch (const std::exception& e) {
    // A setter that threw may already have changed part of the preset, so the change is reported
    // as if it had succeeded.
    applied = true;
    LogSettingsFrameError(e);
  } catch (...) {
    // Exceptions not derived from std::exception are caught as well, since none may travel through
    // Qt's signal code.
    applied = true;
    LogSettingsFrameError(std::runtime_error("unknown error"));
  }
  if (applied) SetChanged(true);
}

// Ticking "Linear" copies X over Y. Unticking changes no number but sets the unlinked flag,
// without which the ShowPreset below would find X equal to Y and tick the box again.
void TFrame_Multihead_MainConfigurator_Editor::LinearClicked(bool zoomT) {
  TPreset* p = Preset();
  if (PresetSettingsFilling() || !p) return;
  // While the override is off, a click changes neither the flags nor the zoom.
  if (!(zoomT ? p->Enable_UserViewportZoomFactor : p->Enable_UserPerHeadZoomFactor)) return;
  QCheckBox* box = zoomT ? CheckBox_ZoomTLinear : CheckBox_ZoomHLinear;
  const bool linear = box->isChecked();
  (zoomT ? unlinkedT_ : unlinkedH_) = !linear;
  try {
    if (linear && zoomT) p->SetUserViewportZoomFactor(p->UserViewportZoomFactorX, p->UserViewportZoomFactorX);
    if (linear && !zoomT) p->SetUserPerHeadZoomFactor(p->UserPerHeadZoomFactorX, p->UserPerHeadZoomFactorX);
  } catch (const std::exception& e) {
    LogSettingsFrameError(e);
  }
  // Puts the copied value into the Y edit and locks or frees it. The change report has to follow,
  // because ShowPreset clears the flag.
  ShowPreset(presetRef_);
  SetChanged(true);
}

// The combo box lists AspectRatioPresets in its own order, so the chosen index is also the index
// into that list.
void TFrame_Multihead_MainConfigurator_Editor::ScreenPresetChosen(int index) {
  if (index < 0 || index >= static_cast<int>(AspectRatioPresets.size())) return;
  ComboBox_AR_ScreenPreset->setToolTip(AspectRatioPresets[static_cast<size_t>(index)].Name);
  Edit_AR_Screen->setText(FormatSettingsNumber(AspectRatioPresets[static_cast<size_t>(index)].Ratio, kDecimals));
  // The handler of this edit waits for the end of editing, which setText does not signal, so it is
  // emitted by hand.
  emit Edit_AR_Screen->editingFinished();
}

void TFrame_Multihead_MainConfigurator_Editor::HeadPresetChosen(int index) {
  if (index < 0 || index >= static_cast<int>(AspectRatioPresets.size())) return;
  ComboBox_AR_HeadPreset->setToolTip(AspectRatioPresets[static_cast<size_t>(index)].Name);
  // Setting the text is enough here, as the head ratio's handler reacts to textChanged.
  Edit_AR_Head->setText(FormatSettingsNumber(AspectRatioPresets[static_cast<size_t>(index)].Ratio, kDecimals));
}

// Clearing the flag is silent; the host's callback runs for true only, and only if one was set.
void TFrame_Multihead_MainConfigurator_Editor::SetChanged(bool value) {
  changed_ = value;
  if (value && onChange_) onChange_(this);
}

// A call that arrives while any settings frame is filling returns at once, without taking over the
// new reference. Otherwise the guard covers everything down to the end, the combo lists included.
void TFrame_Multihead_MainConfigurator_Editor::ShowPreset(TMultiheadPresetRef presetRef) {
  if (PresetSettingsFilling()) return;
  TPresetSettingsFillGuard guard;
  // Keeps the reference, not the preset behind it: Preset() follows it anew on each call and may
  // return null.
  presetRef_ = presetRef;
  // The lists are rebuilt only if the number of ratios differs. The first addItem would select
  // entry 0, hence the -1 afterwards: no ratio is shown as chosen.
  for (QComboBox* c : {ComboBox_AR_ScreenPreset, ComboBox_AR_HeadPreset})
    if (c->count() != static_cast<int>(AspectRatioPresets.size())) {
      c->clear();
      for (const TKEL_AspectRatioPreset& r : AspectRatioPresets) c->addItem(r.Name);
      c->setCurrentIndex(-1);
    }
  if (ComboBox_Mode->count() == 0)
    for (const char* caption : kModeCaptions) ComboBox_Mode->addItem(caption);
  TPreset* p = Preset();
  if (!p) {
    Memo_Description->setPlainText("no assigned Configuration");
  } else {
    try {
      // Held over both calls, so the values and the enabled states derived from them come from the
      // same state of the preset, as far as its writers take this mutex.
      std::lock_guard lock(p->Mutex());
      Fill(*p);
      UpdateEnabled(*p);
    } catch (const std::exception& e) {
      LogSettingsFrameError(e);
    }
  }
  // The controls now mirror the preset, so nothing counts as changed. This happens without a
  // preset and after a failed fill too.
  changed_ = false;
}

// Expects to run under the fill guard: the setters of the controls emit the same signals as a
// user's edit, and the handlers would write half-filled values back.
void TFrame_Multihead_MainConfigurator_Editor::Fill(TPreset& p) {
  SpinEdit_Heads->setValue(p.AdaptersCount());
  SpinEdit_Lines->setValue(p.NumLines);
  // A Mode beyond the captions, such as 3 with three entries, selects nothing instead of a wrong
  // entry.
  ComboBox_Mode->setCurrentIndex(p.Mode < ComboBox_Mode->count() ? p.Mode : -1);
  SetEditText(Edit_AR_Screen, p.Aspectratio_Screen);
  CheckBox_AR_FromProject->setChecked(p.Aspectratio_Preset_From_Project);
  SetEditText(Edit_AR_Head, p.Aspectratio_Head);
  CheckBox_AutoAdjust->setChecked(p.FitAspectRatioCF);
  CheckBox_ExpandView->setChecked(p.ExpandView);
  CheckBox_ExpandViewFromProject->setChecked(p.ExpandView_From_Project);
  CheckBox_DrawSoftedgeMasks->setChecked(p.DrawSoftedgeMasks);
  SetEditText(Edit_SoftedgeFactorX, p.SoftedgeOverlappingX);
  SetEditText(Edit_SoftedgeFactorY, p.SoftedgeOverlappingY);
  CheckBox_SoftedgeAuto->setChecked(p.Automatic_SoftedgeMaskCalculation);
  SetEditText(Edit_SoftedgeCorrection, p.SoftedgeCorrectionOffset);
  SetEditText(Edit_SoftedgeCorrectionY, p.SoftedgeCorrectionOffsetY);
  SpinEdit_SoftedgeCenter->setValue(p.SoftedgeCorrectionOffsetCenterBrightness);
  CheckBox_PositioningAuto->setChecked(p.Fit_Automatic_ViewPlanePosition);
  SetEditText(Edit_PositioningX, p.AutoOffset_ViewPlanePositionX);
  SetEditText(Edit_PositioningY, p.AutoOffset_ViewPlanePositionY);
  const std::string description = JoinLines(p.Description);
  // Replacing the text would throw away the cursor and the scroll position, so it is done only if
  // the text differs and the memo is not being edited.
  if (!Memo_Description->hasFocus() && Memo_Description->toPlainText().toStdString() != description)
    Memo_Description->setPlainText(QString::fromStdString(description));
  CheckBox_ZoomT->setChecked(p.Enable_UserViewportZoomFactor);
  SetEditText(Edit_ZoomTX, p.UserViewportZoomFactorX);
  SetEditText(Edit_ZoomTY, p.UserViewportZoomFactorY);
  // No "Linear" state is read from the preset; it is derived from equal factors, unless the
  // operator has unlinked them in this frame.
  CheckBox_ZoomTLinear->setChecked(!unlinkedT_ && p.UserViewportZoomFactorX == p.UserViewportZoomFactorY);
  CheckBox_Position->setChecked(p.Enable_UserViewportPositionOffset);
  SetEditText(Edit_PositionX, p.UserViewportPositionOffsetX);
  SetEditText(Edit_PositionY, p.UserViewportPositionOffsetY);
  CheckBox_ZoomH->setChecked(p.Enable_UserPerHeadZoomFactor);
  SetEditText(Edit_ZoomHX, p.UserPerHeadZoomFactorX);
  SetEditText(Edit_ZoomHY, p.UserPerHeadZoomFactorY);
  CheckBox_ZoomHLinear->setChecked(!unlinkedH_ && p.UserPerHeadZoomFactorX == p.UserPerHeadZoomFactorY);
}

// Must follow Fill, because it reads most conditions from the check boxes that Fill has just set.
void TFrame_Multihead_MainConfigurator_Editor::UpdateEnabled(TPreset& p) {
  const bool automatic = p.Mode != 0;
  const bool fromProjectView = CheckBox_ExpandViewFromProject->isChecked();
  CheckBox_ExpandView->setEnabled(!fromProjectView);
  Label_ExpandView->setEnabled(!fromProjectView);
  // Adjusting the ratio is open to the operator only together with automatic positioning.
  CheckBox_AutoAdjust->setEnabled(p.Fit_Automatic_ViewPlanePosition);
  const bool ownScreen = !CheckBox_AR_FromProject->isChecked();
  Edit_AR_Screen->setEnabled(ownScreen);
  ComboBox_AR_ScreenPreset->setEnabled(ownScreen);
  CheckBox_PositioningAuto->setEnabled(automatic);
  // In an automatic grid the operator sets the step of the longer direction.
  const bool autoPos = CheckBox_PositioningAuto->isChecked();
  // The small allowance makes nearly equal ratios count as narrower: a head of 1.3333334 on a
  // screen of 1.3333333 still passes.
  const bool headNarrower = p.Aspectratio_Head - 0.000001 <= p.Aspectratio_Screen;
  // Manual mode locks both steps, and automatic mode without "Auto" opens both. With "Auto", one
  // line locks both and several lines open one: two lines with a head of 1.25 on a screen of 1.78
  // open X and lock Y.
  Edit_PositioningX->setEnabled(automatic && (!autoPos || (p.NumLines > 1 && headNarrower)));
  Edit_PositioningY->setEnabled(automatic && (!autoPos || (p.NumLines > 1 && !headNarrower)));
  const bool softedge = CheckBox_DrawSoftedgeMasks->isChecked();
  Panel_Softedge->setEnabled(softedge);
  Edit_SoftedgeCorrection->setEnabled(softedge);
  Edit_SoftedgeCorrectionY->setEnabled(softedge);
  SpinEdit_SoftedgeCenter->setEnabled(softedge);
  Edit_SoftedgeFactorX->setEnabled(softedge && !CheckBox_SoftedgeAuto->isChecked());
  Edit_SoftedgeFactorY->setEnabled(softedge && !CheckBox_SoftedgeAuto->isChecked());
  CheckBox_SoftedgeAuto->setEnabled(softedge && automatic);
  // Y can be edited only while its override is on and not linked to X. The position row passes
  // null, as it has no "Linear" box.
  auto overrides = [](QCheckBox* box, QLineEdit* x, QLineEdit* y, QCheckBox* linear) {
    const bool on = box->isChecked();
    x->setEnabled(on);
    y->setEnabled(on && !(linear && linear->isChecked()));
    if (linear) linear->setEnabled(on);
  };
  overrides(CheckBox_ZoomT, Edit_ZoomTX, Edit_ZoomTY, CheckBox_ZoomTLinear);
  overrides(CheckBox_Position, Edit_PositionX, Edit_PositionY, nullptr);
  overrides(CheckBox_ZoomH, Edit_ZoomHX, Edit_ZoomHY, CheckBox_ZoomHLinear);
}

bool TFrame_Multihead_MainConfigurator_Editor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ScrollBox->viewport() && event->type() == QEvent::Wheel) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    // A true result stops the event here, so the area does not scroll a second time by its own
    // wheel handling; false lets it through.
    return WheelScrollSettings(ScrollBox, wheel->angleDelta().y(), wheel->modifiers() & Qt::ShiftModifier);
  }
  return TOutputPresetSettingsFrame::eventFilter(watched, event);
}

// At least what the boxes need, or the scroll box would squeeze them into its height
// instead of scrolling.
void TFrame_Multihead_MainConfigurator_Editor::PeriodicUpdate(uint32_t) {
  // The larger value counts for width and height separately: a layout that needs 420 x 380 gives
  // 420 x 400.
  const QSize least = QSize(371, 400).expandedTo(Panel_Inner->layout()->minimumSize());
  // Set only on a real difference, so the periodic call does not start a new layout each time.
  if (Panel_Inner->minimumSize() != least) Panel_Inner->setMinimumSize(least);
}
