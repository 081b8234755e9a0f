/*
 * Builds the shell that the window's dialogs share and places them on the screen. dialog_frame
 * puts a margin-free outer layout on the dialog, a styled frame inside it, and hands back the
 * frame's inner layout. The caller adds its rows there and may close them with
 * add_cancel_save_row. Placing comes last, since the position is worked out from the finished
 * size.
 */
#include "app/dialog_frame.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/style.h"
#include "ui/theme.h"

namespace vexmoor {
namespace {

QPushButton* add_button(QHBoxLayout* row, QWidget* parent, const QString& text,
                        const QString& name) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAccessibleName(text);
    button->setAutoDefault(false);
    row->addWidget(button);
    return button;
}

}  // namespace

QVBoxLayout* dialog_frame(QDialog* dialog, const QString& window_title, const QString& heading) {
    dialog->setWindowTitle(window_title);
    dialog->setWindowModality(Qt::WindowModal);
    // Closing the dialog deletes it, so it has to be made with new, and a pointer to it is dead
    // once it has closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setSizeGripEnabled(false);
    ui::set_widget_background(dialog, ui::qcolor(ui::COLORS.surface));
    auto* outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSizeConstraint(QLayout::SetFixedSize);  // not resizable
    auto* frame = new QFrame(dialog);
    frame->setObjectName("dialog_frame");
    ui::set_style_name(frame, ui::style_names::SURFACE);
    outer->addWidget(frame);
    auto* rows = new QVBoxLayout(frame);
    rows->setContentsMargins(18, 18, 18, 18);
    rows->setSpacing(0);
    auto* title = new QLabel(heading, frame);
    title->setObjectName("dialog_heading");
    title->setAccessibleName(heading);
    title->setTextFormat(Qt::PlainText);
    ui::set_style_name(title, ui::style_names::TITLE);
    rows->addWidget(title, 0, Qt::AlignLeft);
    rows->addSpacing(12);
    return rows;
}

void place_over_window(QDialog* dialog, const QWidget* window) {
    // Has to come before the centring, which reads width() and height() and would otherwise work
    // with a size from before the rows were laid out.
    dialog->adjustSize();
    centre_over_window(dialog, window);
}

void centre_over_window(QDialog* dialog, const QWidget* window) {
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    // A window 800 wide and a dialog 500 wide give an offset of 150. A dialog 900 wide would give
    // -50, which becomes 0, so the left edges line up.
    const int x = origin.x() + std::max(0, (window->width() - dialog->width()) / 2);
    const int y = origin.y() + std::max(0, (window->height() - dialog->height()) / 2);
    dialog->move(x, y);
}

CancelSaveButtons add_cancel_save_row(QVBoxLayout* rows, const QString& prefix) {
    // Made without a parent; it gets one from the layout when it is added below.
    auto* buttons = new QWidget;
    buttons->setObjectName(prefix + "_buttons");
    ui::set_style_name(buttons, ui::style_names::SURFACE);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Takes the spare width, which pushes both buttons to the right.
    row->addStretch(1);
    CancelSaveButtons made;
    made.cancel = add_button(row, buttons, "Cancel", prefix + "_cancel_button");
    made.save = add_button(row, buttons, "Save", prefix + "_save_button");
    ui::set_style_name(made.save, ui::style_names::ACCENT);
    rows->addSpacing(8);
    rows->addWidget(buttons);
    return made;
}

}  // namespace vexmoor
