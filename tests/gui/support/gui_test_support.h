// Helpers for window tests: render a widget to an image at device pixel ratio 1, read pixels.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <functional>
#include <string>

class QPainter;
class QWidget;

namespace vexmoor::test {

// The widget as it paints itself, children included, one image pixel per widget pixel.
QImage render_widget(QWidget* widget);

// Paints with `draw` onto a width x height image first filled with `background`.
QImage render_with(int width, int height, const QColor& background,
                   const std::function<void(QPainter&)>& draw);

// The colour at (x, y), opaque, as "#rrggbb"; outside the image: "outside".
std::string pixel(const QImage& image, int x, int y);

// Runs the event loop until nothing is pending (deferred layouts and timers at 0 ms).
void settle();

// A child of `root` by object name, of type T; fails the test when absent.
template <typename T>
T* find_named(QWidget* root, const QString& name);

}  // namespace vexmoor::test

#include "gui/support/gui_test_support_impl.h"
