/*
 * Works out the screen size and applies the window layout computed from it. A size set by
 * ScopedScreenSize takes precedence over the primary screen, and both paths raise each side to at
 * least 1. The override is one value shared by the whole process.
 */
#include "ui/screen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace vexmoor::ui {

namespace {

std::optional<QSize>& screen_override() {
    static std::optional<QSize> size;
    return size;
}

}  // namespace

QSize screen_size() {
    if (screen_override()) {
        const QSize size = *screen_override();
        return QSize(std::max(1, size.width()), std::max(1, size.height()));
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return QSize(1, 1);
    }
    const QSize size = screen->size();
    return QSize(std::max(1, size.width()), std::max(1, size.height()));
}

InitialWindow configure_initial_window(QWidget* window) {
    const QSize screen = screen_size();
    const InitialWindow initial =
        vexmoor::configure_initial_window(screen.width(), screen.height());
    if (window != nullptr) {
        window->setMinimumSize(initial.min_width, initial.min_height);
        window->resize(initial.width, initial.height);
        window->move(initial.x, initial.y);
    }
    return initial;
}

// The former override is saved before it is replaced, so nested scopes each restore the one
// outside them, provided they end in reverse order.
ScopedScreenSize::ScopedScreenSize(QSize size) : previous_(screen_override()) {
    screen_override() = size;
}

ScopedScreenSize::~ScopedScreenSize() {
    screen_override() = previous_;
}

}  // namespace vexmoor::ui
