#pragma once
// Base class of the small windows (log, media player, explorer, network windows, ...) that
// float on their own or sit as a tab in the tool-window container.
#include <string>

#include "ui/Form_MOX.h"

class TFormMOXToolsContainer;

class TFormMOXToolsWindow : public TFormMOX {
  Q_OBJECT

 public:
  explicit TFormMOXToolsWindow(QWidget* parent = nullptr, const std::string& name = {});
  ~TFormMOXToolsWindow() override;

  // The container the window is docked in; nullptr while it floats.
  TFormMOXToolsContainer* DockedIn() const;
};
