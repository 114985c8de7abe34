#pragma once
// What the preset frames' tests share: a presets folder, a renderer fake with its preset
// manager, the captured message boxes, a working preset and the plain widget that hosts
// the frame.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <memory>

#include "output/OutputFakes.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "support/CapturedDialogs.h"
#include "support/TempEnvironment.h"

class TPresetFrameTest : public ::testing::Test {
 protected:
  using TPreset = TKEL_MultiAdapterPresentationConfiguration_Preset;

  TPresetFrameTest() : folders_(env_.Root()), manager_(&renderer_, true) {
    previousDialogs_ = SetUserDialogs(&dialogs_);
    preset_ = std::make_unique<TPreset>(&manager_);
    ref_ = preset_.get();
  }
  ~TPresetFrameTest() override { SetUserDialogs(previousDialogs_); }
  // Shows the host at that size, its window the active one.
  void ShowHost(int width, int height) {
    host_.resize(width, height);
    host_.show();
    QApplication::setActiveWindow(&host_);
  }
  void Focus(QWidget* w) {
    w->setFocus();
    QApplication::processEvents();
  }

  TTempEnvironment env_;
  TPresetFolders folders_;
  TFakeOutputRenderer renderer_;
  TKEL_MultiAdapterPresentationConfiguration_Preset_Manager manager_;
  TCapturedDialogs dialogs_;
  IUserDialogs* previousDialogs_ = nullptr;
  std::unique_ptr<TPreset> preset_;
  TPreset* ref_ = nullptr;
  QWidget host_;
  int signals_ = 0;
};
