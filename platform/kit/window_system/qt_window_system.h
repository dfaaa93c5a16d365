// Windows hosted in top-level QWidgets, displays from QScreen.
//
// Created on the Qt main thread after QApplication; every host it opens is a QWidget it deletes
// when the kit drops the host. Window flags are set before the first show (Qt applies them only
// then).
#pragma once

#include "platform/kit/window_system/window_system.h"

namespace kit {

class QtWindowSystem : public WindowSystem {
 public:
  std::unique_ptr<WindowHost> open_window(const WindowOptions& options,
                                          WindowHostDelegate& delegate) override;
  std::vector<Display> displays() const override;
  void activate_application() override;
  void quit() override;
};

}  // namespace kit
