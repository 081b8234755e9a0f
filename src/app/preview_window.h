// The main page with its look and empty cards, until the window's sections stand on it.
#pragma once

#include <QWidget>

#include "core/window_layout.h"

namespace vexmoor::ui {
class ScrollPage;
}

namespace vexmoor::app {

class PreviewWindow : public QWidget {
    Q_OBJECT

  public:
    explicit PreviewWindow(QWidget* parent = nullptr);

    ui::ScrollPage* page() const { return page_; }
    const InitialWindow& initial_window() const { return initial_; }

  private:
    InitialWindow initial_;
    ui::ScrollPage* page_ = nullptr;
};

}  // namespace vexmoor::app
