#pragma once
// Shared set-up of the window tests: a private settings INI, the program-wide flags as a
// running program has them, and a stand-in main window.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QWidget>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Definitionen.h"
#include "platform/PlatformTime.h"
#include "support/TempEnvironment.h"
#include "foundation/InputState.h"
#include "ui/MOX_WindowServices.h"

class TFakeMainWindow : public IMOXMainWindow {
 public:
  QWidget* MainWindowWidget() override { return widget; }
  bool IsShortCut(const QKeyEvent& event) override {
    shortcutTests.push_back(event.keyCombination());
    return event.keyCombination() == shortcut;
  }
  void ForwardKeyEvent(const QKeyEvent& event) override {
    forwarded.push_back(event.keyCombination());
  }
  void ShowMainWindow() override { ++shown; }
  bool IsDockedInOtherWindow() override { return docked; }
  void MainWindowCloseQuery(QObject*, bool& canClose) override {
    ++closeQueries;
    canClose = closeQueryAnswer;
  }

  QWidget* widget = nullptr;
  QKeyCombination shortcut{Qt::AltModifier, Qt::Key_P};
  std::vector<QKeyCombination> shortcutTests;
  std::vector<QKeyCombination> forwarded;
  int shown = 0;
  bool docked = false;
  int closeQueries = 0;
  bool closeQueryAnswer = false;
};

class FormTestBase : public ::testing::Test {
 protected:
  void SetUp() override {
    // A test before it that set the program's definitions up without ending them (a
    // control that reads a setting does) left them on its folders: they start afresh here.
    if (IsGlobaleDefinitionenSetUp()) FinalizeGlobaleDefinitionen();
    InitGlobaleDefinitionen();
    saved_ = {ProgramClosing.load(), ProgramStarted.load(), ProgramExitConfirmed.load(),
              ApplicationIsActive.load(), WindowsSessionEnding.load()};
    ProgramClosing = false;
    ProgramStarted = false;
    ProgramExitConfirmed = false;
    ApplicationIsActive = true;
    WindowsSessionEnding = false;
    SetMouseButtonsForTests(Qt::NoButton);
    SetKeyboardModifiersForTests(Qt::NoModifier);
  }
  void TearDown() override {
    SetMOXMainWindow(nullptr);
    SetMOXOutputWindow(nullptr);
    MainWindowList.clear();
    SetCursorPosForTests(std::nullopt);
    SetMouseButtonsForTests(std::nullopt);
    SetKeyboardModifiersForTests(std::nullopt);
    platform::SetTimeSourceForTests(nullptr);
    ProgramClosing = saved_[0];
    ProgramStarted = saved_[1];
    ProgramExitConfirmed = saved_[2];
    ApplicationIsActive = saved_[3];
    WindowsSessionEnding = saved_[4];
    if (IsGlobaleDefinitionenSetUp()) FinalizeGlobaleDefinitionen();
  }

  TTempEnvironment env_;
  TFakeMainWindow mainWindow_;
  std::array<bool, 5> saved_{};
};
