// Placeholder fields: rounded fields that show a muted hint while empty.
#pragma once

#include <QString>
#include <optional>

#include "ui/rounded_entry.h"

class QWidget;

namespace vexmoor::ui {

struct PlaceholderOptions {
    QString show;                              // mask character of a masked field
    bool accept_placeholder_on_focus = false;  // focus turns the hint into real text
    std::optional<int> width;                  // characters
    int height = 34;
    int radius = 6;
};

// A RoundedEntry showing `placeholder` in "muted" while its text is empty. With
// accept_placeholder_on_focus, focusing an empty field puts the hint in as real text, caret at
// its end.
RoundedEntry* placeholder_entry(QWidget* parent, const QString& placeholder,
                                const PlaceholderOptions& options = {});

// True while the field's hint is showing instead of text.
bool placeholder_active(const RoundedEntry* field);

// The field's text, or the empty text while the hint shows. Every reader of a placeholder field
// goes through this.
QString entry_value(const RoundedEntry* field);

}  // namespace vexmoor::ui
