#pragma once
// The control track: the show's cue points (TControlCommand) on the timeline. Each cue is
// drawn as a line with the picture of its action and its texts, which reach up to the next
// cue; the header has the enable button of the control manager and shows the comment of the
// cue at the locator. In the insert mode of control commands a press makes a new cue at the
// mouse, one undo step. The unit also makes the pictures of the actions, which the
// commander window shows as well.
//
// User-interface thread only; painting and the mouse read the command store under its
// shared access, the insertion writes under its exclusive access.
#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

#include "control/Control_Command.h"
#include "editor/MehrSpur_Component.h"

class QLabel;
class QMenu;

// The 16 x 16 pictures of the actions in action order; an action outside the table gets
// the marker's.
const QImage& ControlActionImage(uint8_t action);
// "IC_TRACK_Control": the header icon of the control track.
const QImage& ControlTrackIcon();
// The enable button's two glyphs.
const QImage& ControlTrackEnabledGlyph(bool enabled);

// The text of an action with its goto ID: actions 6 to 8 put the ID in place of "%s",
// the others append it to their text.
std::string FormatControlActionText(uint8_t action, const std::string& gotoID);
// The lines drawn beside a cue: its list number and comment (a line per comment line),
// then its ID, goto target or command text, on-jump text, the two video-sync options and
// the freeze-screen setting.
std::vector<std::string> ControlCommandTextLines(const TControlCommand& command);

class TControlSpurControl : public TCustomSpurControl {
  Q_OBJECT

 public:
  class TClass : public TSpurControlClass {
   public:
    using TSpurControlClass::TSpurControlClass;
    int32_t GetCommandClassCount() const override { return 1; }
    TCommandList* GetCommandListByIndex(TCommandListmanager* store, int32_t classIndex,
                                        int32_t address) const override;
    std::string GetTrackTypeName() const override { return "Control"; }
  };
  static const TClass& ClassDescriptor();
  const TSpurControlClass& SpurClass() const override { return ClassDescriptor(); }

  explicit TControlSpurControl(TSpurPanel* row);
  ~TControlSpurControl() override;

  // ---- The track base's slots ----
  void AlignHeaderControls() override;
  void PaintCommands(TTrackCanvas& canvas) override;
  // A cue shows its number in the list and its texts run up to the next cue: a change at a
  // time reaches back to the cue before it and on to the end of the track.
  void InvalidateCommandArea(const TCommandClassDescriptor* commandClass, int64_t fromTime, int64_t toTime) override;
  uint8_t BeginMouseAction() override;
  // The enable button shows the control manager's state.
  void UpdateAddressDisplay() override;
  // The comment label shows the comment of the cue at the locator.
  void UpdateHeaderAndCursor() override;
  // The control manager's enabled state.
  void SetTrackEnabled(bool enabled) override;
  bool IsTrackEnabled() override;
  void EditModeChanged() override;

  // One cue, drawing pass 0: its line, the picture of its action and its text lines.
  void DrawControlCommand(TControlCommand& command, int32_t pass, TTrackCanvas& canvas);

  TKELSpeedButtonNoSubClassing* GetEnableButton() const { return enableButton_; }
  QLabel* GetCommentLabel() const { return commentLabel_; }
  // The glyph the enable button shows: 1 enabled, 0 disabled, -1 none yet.
  int32_t GetEnableGlyph() const { return enableGlyph_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void InsertControlCommand();
  void PopupHeaderMenu(const QPoint& pos);

  TKELSpeedButtonNoSubClassing* enableButton_ = nullptr;
  QLabel* commentLabel_ = nullptr;
  int32_t enableGlyph_ = -1;
  bool ownEnabled_ = true;  // without a control manager
};

// The main window's popup menus of the control track, its header and its cues (built on
// first use, their entries bound to the main window's actions).
QMenu* ControlSpurPopupMenu();
QMenu* ControlSpurHeaderPopupMenu();
QMenu* ControlCommandPopupMenu();

// Unit start and end ("Control_SpurControl"): the track class is installed for the control
// commands and registered; called in the fixed order from the program entry.
void InitUnit_Control_SpurControl();
void FinalizeUnit_Control_SpurControl();
