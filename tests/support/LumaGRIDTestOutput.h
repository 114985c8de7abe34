#pragma once
// A real 3D output for an engine under test: a LumaGRID manager on the fake render device,
// drawing into a window that only answers its queries.
#include <memory>
#include <utility>

#include "presentation/LumaGRID_Manager.h"
#include "project/GlobalMedia_Manager.h"
#include "support/LumaGRIDTestEnvironment.h"
#include "support/LumaGRIDTestOutputWindow.h"

struct TLumaGRIDTestOutput {
  // A manager on `environment` put among the engine's managers, drawing into the window.
  TLumaGRIDManager& AddTo(TEngineOutputManagers& managers,
                          TLumaGRIDManagerEnvironment environment = LumaGRIDTestEnvironment()) {
    auto output = std::make_unique<TLumaGRIDManager>(std::move(environment));
    manager = output.get();
    manager->SetOutputWindow(&window);
    managers.LumaGRID = std::move(output);
    return *manager;
  }
  // The window taken from the manager while the engine that owns it still lives.
  void Detach() {
    if (manager) manager->SetOutputWindow(nullptr);
    manager = nullptr;
  }

  TLumaGRIDTestOutputWindow window;
  TLumaGRIDManager* manager = nullptr;
};
