// A label whose accessible name is the value it shows.
#include "ui/value_label.h"

#include <QAccessible>

namespace vexmoor::ui {

ValueLabel::ValueLabel(const QString& caption, QWidget* parent, Announce announce)
    : QLabel(parent), announce_(announce) {
    setTextFormat(Qt::PlainText);
    setAccessibleDescription(caption);
}

void ValueLabel::set_value(const QString& value) {
    const bool changed = value != text();
    setText(value);
    // Sends the name-changed event when the name differs.
    setAccessibleName(value);
    if (announce_ == Announce::alert && changed && !value.isEmpty()) {
        QAccessibleEvent alert(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

}  // namespace vexmoor::ui
