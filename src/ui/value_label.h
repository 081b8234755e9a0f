// A label that shows a value: assistive tools hear the value itself, the caption describes it.
#pragma once

#include <QLabel>

namespace vexmoor::ui {

// Qt's labels offer assistive tools only their accessible name, so a label whose name is its
// caption hides the value it shows. This one keeps the accessible name equal to its text on
// every change (and Qt sends the name-changed event with it), carries the caption as its
// accessible description, and shows its text as plain text: values come from servers and files.
class ValueLabel : public QLabel {
    Q_OBJECT

  public:
    enum class Announce {
        change,  // a change reaches assistive tools as a new name
        alert,   // a new value that is not empty is also sent as an alert (an error line)
    };

    explicit ValueLabel(const QString& caption, QWidget* parent = nullptr,
                        Announce announce = Announce::change);

    // Shows the value and hands it to assistive tools.
    void set_value(const QString& value);
    void clear_value() { set_value(QString()); }

  private:
    // The value goes through set_value only, so that the name cannot fall behind the text.
    using QLabel::clear;
    using QLabel::setNum;
    using QLabel::setText;

    Announce announce_;
};

}  // namespace vexmoor::ui
