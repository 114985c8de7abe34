// The keys of the operator's commands reach their actions: each key of the table is sent to
// the active main window as the window system would deliver it, and exactly its action runs.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QFileDialog>
#include <QMenu>
#include <QKeyEvent>
#include <QApplication>
#include <QKeySequence>
#include <QTimer>
#include <map>

#include "MainWindowTestSupport.h"

// The window system's shortcut dispatch of a key press (Qt's own key simulation uses it).
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text, bool autorep, ushort count);

namespace mainwindowtest {
namespace {

struct TKeyCase {
  const char* action;
  Qt::KeyboardModifiers modifiers;
  Qt::Key key;
};

constexpr auto S = Qt::ShiftModifier;
constexpr auto C = Qt::ControlModifier;
constexpr auto A = Qt::AltModifier;
constexpr auto N = Qt::NoModifier;
constexpr auto K = Qt::KeypadModifier;

const TKeyCase kKeys[] = {
    // Transport and position steps.
    {"Action_Playback_Start", C, Qt::Key_Space},
    {"Action_Playback_Pause", S, Qt::Key_Space},
    {"Action_Playback_Stop", A, Qt::Key_Space},
    {"Action_Playback_StartPause", N, Qt::Key_Space},
    {"Action_Playback_StopPause", S | C, Qt::Key_Space},
    {"Action_ShortCut_GlobalPosition_Next", N, Qt::Key_Right},
    {"Action_ShortCut_GlobalPosition_Next", C, Qt::Key_Right},
    {"Action_ShortCut_GlobalPosition_Next", S, Qt::Key_Right},
    {"Action_ShortCut_GlobalPosition_Next", S | C, Qt::Key_Right},
    {"Action_ShortCut_GlobalPosition_Prev", N, Qt::Key_Left},
    {"Action_ShortCut_GlobalPosition_Prev", S | C, Qt::Key_Left},
    // Jumps, speed and volume.
    {"Action_Goto_0", N, Qt::Key_Backspace},
    {"Action_Goto_NextControlCommand", N, Qt::Key_PageDown},
    {"Action_Goto_PrevControlCommand", N, Qt::Key_PageUp},
    {"Action_Goto_ID", N, Qt::Key_Return},
    {"Action_ID_Add_3", N, Qt::Key_3},
    {"Action_ID_Add_7", K, Qt::Key_7},
    {"Action_Speed_ResetToOne", S, Qt::Key_Up},
    {"Action_Speed_ResetToOne", S, Qt::Key_Down},
    {"Action_Speed_Faster", N, Qt::Key_Up},
    {"Action_Speed_Faster", C, Qt::Key_Up},
    {"Action_Speed_Slower", N, Qt::Key_Down},
    {"Action_Speed_Slower", C, Qt::Key_Down},
    {"Action_PlaybackVolumeUP", K, Qt::Key_Plus},
    {"Action_PlaybackVolumeDOWN", K, Qt::Key_Minus},
    {"Action_SystemVolumeUp", A | K, Qt::Key_Plus},
    {"Action_SystemVolumeDown", A | K, Qt::Key_Minus},
    {"Action_Playback_Continue_ON", N, Qt::Key_Tab},
    // View.
    {"Action_View_Zoom_In", C | K, Qt::Key_9},
    {"Action_View_Zoom_Out", C | K, Qt::Key_Slash},
    {"Action_View_Zoom_Area", C | S | A, Qt::Key_A},
    {"Action_View_Zoom_Selected", C | S | A, Qt::Key_S},
    // Selection and edit.
    {"Action_Commands_Select_None", S, Qt::Key_A},
    {"Action_Commands_Select_All", C, Qt::Key_A},
    {"Action_Commands_Select_RightOfLocator", C | S, Qt::Key_R},
    {"Action_Commands_Select_AllWithinMarkedArea", C | S, Qt::Key_A},
    {"Action_Edit_Cut", C, Qt::Key_X},
    {"Action_Edit_Copy", C, Qt::Key_C},
    {"Action_Edit_Copy_Alt", A, Qt::Key_C},
    {"Action_Edit_Copy_AltCtrl", C | A, Qt::Key_C},
    {"Action_Edit_Paste", C, Qt::Key_V},
    {"Action_Edit_Delete", N, Qt::Key_Delete},
    {"Action_Edit_Group", N, Qt::Key_G},
    {"Action_Edit_TotalUngroup", C, Qt::Key_G},
    {"Action_Edit_Undo", C, Qt::Key_Z},
    {"Action_Edit_Redo", C | S, Qt::Key_Z},
    // Modes.
    {"Action_Modes_SwapSnapMode", N, Qt::Key_A},
    {"Action_Modes_SwapXFineMode", N, Qt::Key_X},
    {"Action_Modes_SwapYFineMode", N, Qt::Key_Y},
    {"Action_Modes_SingleMode", N, Qt::Key_S},
    {"Action_ShortCut_Modes_Grid_SwapGridMode", C, Qt::Key_D},
    {"Action_EditMode_Function_StretchSelectedCommands", S, Qt::Key_S},
    {"Action_ShortCut_Modes_Toggle_EditparametersMode", N, Qt::Key_E},
    {"Action_ShortCut_Modes_Toggle_InsertValuesMode", N, Qt::Key_V},
    {"Action_ToggleToNextInsertCommandsMode", N, Qt::Key_Insert},
    {"Action_Mode_Presenter", S | C, Qt::Key_P},
    {"Action_SelectAllCommandsInProgress", A, Qt::Key_S},
    {"Action_SelectAllCommandsInProgress", C | A, Qt::Key_S},
    // Fine steps.
    {"Action_Modes_XFine_Increment", S, Qt::Key_X},
    {"Action_Modes_XFine_Decrement", A, Qt::Key_X},
    {"Action_Modes_XFine_Reset", S | A, Qt::Key_X},
    {"Action_Modes_YFine_Increment", S, Qt::Key_Y},
    {"Action_Modes_YFine_Decrement", A, Qt::Key_Y},
    {"Action_Modes_YFine_Reset", S | A, Qt::Key_Y},
};

class ShortcutsTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // The key table alone is under test: no idle refresh may apply the enabled rules
    // (no project is open) while the keys are sent, however slowly the test runs.
    window_->Timer_IdleUpdate()->stop();
    window_->show();
    window_->activateWindow();
    QApplication::processEvents();
  }
};

TEST_F(ShortcutsTest, EveryKeyOfTheTableReachesItsAction) {
  ASSERT_EQ(QApplication::activeWindow(), window_.get()) << "shortcuts go to the active window";
  // Every action of the window counts its runs; the handlers find no project and do nothing.
  std::map<std::string, int> runs;
  for (QAction* action : window_->actions()) {
    action->setEnabled(true);
    QObject::connect(action, &QAction::triggered, window_.get(),
                     [&runs, action] { ++runs[action->objectName().toStdString()]; });
  }
  for (const TKeyCase& c : kKeys) {
    runs.clear();
    QAction* action = window_->Action(c.action);
    ASSERT_NE(action, nullptr) << c.action;
    const bool taken = qt_sendShortcutOverrideEvent(window_.get(), 0, c.key, c.modifiers, QString(), false, 1);
    const QString key = QKeySequence(QKeyCombination(c.modifiers, c.key)).toString();
    EXPECT_TRUE(taken) << c.action << " " << key.toStdString();
    EXPECT_EQ(runs, (std::map<std::string, int>{{c.action, 1}})) << key.toStdString();
  }
}

// The key left of "1" and the one beside the left SHIFT work where they lie, whatever they
// type on the layout in use (and with SHIFT): their native scan codes pick the action.
TEST_F(ShortcutsTest, TheKeysLeftOfOneAndBesideTheLeftShiftWorkOnEveryLayout) {
  constexpr quint32 kLeftOfOne = 49, kBesideShift = 94;  // X11 key codes
  struct TLayoutKey {
    quint32 scanCode;
    Qt::Key plain, shifted;  // what the key types on a layout
  };
  const TLayoutKey layouts[] = {
      {kBesideShift, Qt::Key_Less, Qt::Key_Greater},      // German, French
      {kBesideShift, Qt::Key_Backslash, Qt::Key_Bar},     // UK and US 102-key
      {kLeftOfOne, Qt::Key_AsciiCircum, Qt::Key_degree},  // German
      {kLeftOfOne, Qt::Key_QuoteLeft, Qt::Key_AsciiTilde},  // US
      {kLeftOfOne, Qt::Key_twosuperior, Qt::Key_twosuperior},  // French
  };
  struct TPhysicalCase {
    quint32 scanCode;
    Qt::KeyboardModifiers modifiers;
    const char* action;
  };
  const TPhysicalCase cases[] = {
      {kBesideShift, N, "Action_View_Zoom_In"},       {kBesideShift, S, "Action_View_Zoom_Out"},
      {kBesideShift, S | C, "Action_View_Zoom_1min"}, {kBesideShift, S | A, "Action_View_Zoom_10s"},
      {kBesideShift, A | C, "Action_View_Zoom_All"},  {kLeftOfOne, S, "Action_Modes_ActualEditMode"},
      {kLeftOfOne, N, "Action_ToggleToNextInsertCommandsMode"}, {kLeftOfOne, C, "Action_WindowManagerStandard"},
  };
  std::map<std::string, int> runs;
  for (QAction* action : window_->actions()) {
    action->setEnabled(true);
    QObject::connect(action, &QAction::triggered, window_.get(),
                     [&runs, action] { ++runs[action->objectName().toStdString()]; });
  }
  for (const TLayoutKey& layout : layouts)
    for (const TPhysicalCase& c : cases) {
      if (c.scanCode != layout.scanCode) continue;
      runs.clear();
      const Qt::Key key = (c.modifiers & S) ? layout.shifted : layout.plain;
      QKeyEvent override(QEvent::ShortcutOverride, key, c.modifiers, c.scanCode, 0, 0);
      QApplication::sendEvent(window_.get(), &override);
      EXPECT_TRUE(override.isAccepted()) << c.action << " " << key;
      QKeyEvent press(QEvent::KeyPress, key, c.modifiers, c.scanCode, 0, 0);
      QApplication::sendEvent(window_.get(), &press);
      EXPECT_EQ(runs, (std::map<std::string, int>{{c.action, 1}})) << "key " << key;
    }
}

// A key press and release delivered to a widget, through the application's filters.
void PressKey(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers);
  QApplication::sendEvent(target, &release);
}

// Escape closes what is open over the main window: its own handling is the window's, not the
// application's key router's.
TEST_F(ShortcutsTest, EscapeClosesAnOpenMenuAFileDialogAndADialog) {
  QMenu menu(window_.get());
  menu.addAction("Item");
  menu.popup(QPoint(10, 10));
  QApplication::processEvents();
  ASSERT_EQ(QApplication::activePopupWidget(), &menu);
  PressKey(&menu, Qt::Key_Escape);
  EXPECT_FALSE(menu.isVisible()) << "the menu closes";

  QFileDialog files(window_.get());
  files.setOption(QFileDialog::DontUseNativeDialog);
  files.open();
  QApplication::processEvents();
  files.activateWindow();
  QApplication::processEvents();
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  PressKey(focus, Qt::Key_Escape);
  EXPECT_FALSE(files.isVisible()) << "the file dialog closes";

  // A dialog that is not modal, as the command editor is.
  QDialog editor(window_.get());
  editor.setModal(false);
  editor.show();
  editor.activateWindow();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::activeWindow(), &editor);
  PressKey(&editor, Qt::Key_Escape);
  EXPECT_FALSE(editor.isVisible()) << "the editor closes";
}

}  // namespace
}  // namespace mainwindowtest
