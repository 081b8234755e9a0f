/*
 * Shows a small table of captions and values above a Close button, all set up in the constructor.
 * A local array holds the rows; a loop turns each into a caption_cell and a value_cell side by
 * side in a grid. Nothing is read again later, so the dialog keeps the values it was built with.
 */
#include "app/info_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/dialog_frame.h"
#include "app/qt_text.h"
#include "core/constants.h"
#include "ui/style.h"
#include "ui/value_label.h"

namespace vexmoor {
namespace {

QLabel* caption_cell(const QString& caption, const QString& name) {
    auto* label = new QLabel(caption);
    label->setObjectName(name);
    label->setAccessibleName(caption);
    label->setTextFormat(Qt::PlainText);
    // The same margins as in value_cell, so the two texts of a row stay level; they also make the
    // gap between rows, as the grid has no vertical spacing.
    label->setContentsMargins(0, 4, 0, 4);
    return label;
}

// Read out as the value, described by its row's caption.
ui::ValueLabel* value_cell(const QString& value, const QString& caption, const QString& name) {
    auto* label = new ui::ValueLabel(caption);
    label->setObjectName(name);
    label->set_value(value);
    label->setContentsMargins(0, 4, 0, 4);
    return label;
}

}  // namespace

InfoDialog::InfoDialog(QWidget* window, const std::string& storage_url) : QDialog(window) {
    setObjectName("info_dialog");
    QVBoxLayout* rows = dialog_frame(this, qt_text(std::string(APP_NAME) + " Info"), "Info");

    const QString url = qt_text(storage_url);
    // Rows appear in this order. Each key must be unique, because the object names are built from
    // it: "app" gives info_app_name and info_app_value. The "Storage" row shows only the host part
    // of the address and is blank when QUrl finds none.
    const struct {
        const char* key;
        QString name;
        QString value;
    } info[] = {
        {"app", "App", qt_text(APP_NAME)},
        {"version", "Version", QString::fromUtf8(build_settings::VERSION)},
        {"storage", "Storage", QUrl(url).host()},
        {"storage_url", "Storage URL", url},
    };
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(0);
    int row = 0;
    for (const auto& line : info) {
        const QString key = QString::fromLatin1(line.key);
        QLabel* name = caption_cell(line.name, "info_" + key + "_name");
        ui::set_style_name(name, ui::style_names::MUTED);
        grid->addWidget(name, row, 0, Qt::AlignLeft);
        ui::ValueLabel* value = value_cell(line.value, line.name, "info_" + key + "_value");
        name->setBuddy(value);
        grid->addWidget(value, row, 1, Qt::AlignLeft);
        ++row;
    }
    // The value column takes the spare width, so the captions stay as narrow as their text.
    grid->setColumnStretch(1, 1);
    rows->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close_button = new QPushButton("Close");
    close_button->setObjectName("info_close_button");
    close_button->setAccessibleName("Close");
    close_button->setAutoDefault(false);
    ui::set_style_name(close_button, ui::style_names::ACCENT);
    buttons->addWidget(close_button);
    rows->addSpacing(14);
    rows->addLayout(buttons);
    connect(close_button, &QPushButton::clicked, this, &QDialog::accept);
    place_over_window(this, window);
}

}  // namespace vexmoor
