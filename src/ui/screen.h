// The screen size the window is sized from, with a seam for tests.
#pragma once

#include <QSize>
#include <optional>

#include "core/window_layout.h"

class QWidget;

namespace vexmoor::ui {

// The primary screen's size in device-independent pixels; 1 x 1 at the least.
QSize screen_size();

// Sizes, centres and limits `window` for screen_size() and gives the layout metrics with it.
InitialWindow configure_initial_window(QWidget* window);

// Makes screen_size() answer `size` while it lives (tests).
class ScopedScreenSize {
  public:
    explicit ScopedScreenSize(QSize size);
    ~ScopedScreenSize();
    ScopedScreenSize(const ScopedScreenSize&) = delete;
    ScopedScreenSize& operator=(const ScopedScreenSize&) = delete;

  private:
    std::optional<QSize> previous_;
};

}  // namespace vexmoor::ui
