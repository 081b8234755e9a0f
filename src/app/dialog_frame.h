// What the window's dialogs share: the surface look with its titled frame, and their place
// centred over the main window.
#pragma once

#include <QString>

class QDialog;
class QFrame;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace vexmoor {

// Makes `dialog` window-modal to its window (the tray menu keeps working meanwhile), fixed in
// size, on the "surface" colour, with a frame 18 pixels in from every side and a title label
// 12 pixels above the rest. Returns the frame's layout for the rows.
QVBoxLayout* dialog_frame(QDialog* dialog, const QString& window_title, const QString& heading);

struct CancelSaveButtons {
    QPushButton* cancel = nullptr;
    QPushButton* save = nullptr;
};

// Adds the closing row under `rows`: Cancel and Save (in the accent look) at its right end,
// named "<prefix>_buttons", "<prefix>_cancel_button" and "<prefix>_save_button". Neither button
// is an auto default, so Enter in an editor stays in the editor.
CancelSaveButtons add_cancel_save_row(QVBoxLayout* rows, const QString& prefix);

// Sizes the dialog to its content and centres it over `window`, never left of or above it.
void place_over_window(QDialog* dialog, const QWidget* window);

// Centres the dialog at its present size over `window`, never left of or above it.
void centre_over_window(QDialog* dialog, const QWidget* window);

}  // namespace vexmoor
