// Ties controls to UI variables both ways: a write of the variable shows in the control, an
// edit of the control writes the variable.
#pragma once

#include "app/ui_variable.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressBar;

namespace vexmoor {

namespace ui {
class ValueLabel;
}  // namespace ui

// The label shows the value and gives it to assistive tools as its name.
void bind_label(ui::ValueLabel* label, TextVariable& variable);
void bind_line_edit(QLineEdit* edit, TextVariable& variable);
void bind_combo(QComboBox* combo, TextVariable& variable);
void bind_check(QCheckBox* check, BoolVariable& variable);
// The bar runs 0 to 1000 so that fractions of a percent still move it.
void bind_progress(QProgressBar* bar, NumberVariable& variable);

}  // namespace vexmoor

#include <QString>
#include <optional>

namespace vexmoor::ui {
class RoundedButton;
}

namespace vexmoor {

// Enables or disables a rounded button, and changes its caption when one is given.
void set_button(ui::RoundedButton* button, bool enabled,
                const std::optional<QString>& text = std::nullopt);

}  // namespace vexmoor
