/*
 * Builds the dialog that edits a set of options on its own widgets, so the values it was opened
 * with stay as they were until the user saves. The constructor fills each widget from the passed
 * Preferences, values() reads them all back into a new one, and save_preferences() hands that to
 * the callback. The callback's answer decides whether the dialog closes, so a failed save leaves
 * the user's edits on screen. Cancel rejects without calling it.
 */
#include "app/preferences_dialog.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialog_frame.h"
#include "app/qt_text.h"
#include "core/added_settings.h"
#include "core/constants.h"
#include "ui/style.h"

namespace vexmoor {
namespace {

QString with_app_name(const char* before, const char* after) {
    return QString::fromUtf8(before) + qt_text(APP_NAME) + QString::fromUtf8(after);
}

// Makes one ticked or unticked row with the same 5-pixel gap above and below. The box is created
// without a parent and gets its owner through the layout. `name` is the object name; the visible
// text doubles as the accessible name.
QCheckBox* add_check(QVBoxLayout* rows, const QString& text, const char* name, bool ticked) {
    auto* check = new QCheckBox(text);
    check->setObjectName(name);
    check->setAccessibleName(text);
    check->setChecked(ticked);
    rows->addSpacing(5);
    rows->addWidget(check, 0, Qt::AlignLeft);
    rows->addSpacing(5);
    return check;
}

}  // namespace

PreferencesDialog::PreferencesDialog(QWidget* window, const Preferences& current, Save save)
    : QDialog(window), save_(std::move(save)) {
    setObjectName("preferences_dialog");
    QVBoxLayout* rows =
        dialog_frame(this, qt_text(std::string(APP_NAME) + " Preferences"), "Settings");

    minimize_check = add_check(rows, with_app_name("Minimize ", " to tray when closing"),
                               "minimize_to_tray_check", current.minimize_to_tray);
    startup_check = add_check(rows, with_app_name("Start ", " on Windows startup"),
                              "start_on_windows_startup_check", current.start_on_windows_startup);
    startup_minimized_check =
        add_check(rows, with_app_name("Start ", " minimized when launching on Windows startup"),
                  "start_minimized_on_startup_check", current.start_minimized_on_startup);
    remember_check = add_check(rows,
                               QString::fromUtf8("Remember ") + qt_text(STORAGE_NAME) +
                                   " username and password on this PC",
                               "remember_login_check", current.remember_login);
    // clicked is emitted for user actions, not for setChecked(), so the constructor has to call
    // the refresh itself once the boxes are filled.
    connect(startup_check, &QCheckBox::clicked, this,
            [this] { refresh_startup_minimized_state(); });

    const QString note = "Saved passwords are protected with Windows user-level encryption.";
    auto* muted = new QLabel(note);
    muted->setObjectName("preferences_note");
    muted->setAccessibleName(note);
    muted->setTextFormat(Qt::PlainText);
    ui::set_style_name(muted, ui::style_names::MUTED);
    rows->addSpacing(2);
    rows->addWidget(muted, 0, Qt::AlignLeft);
    rows->addSpacing(12);

    // The added options, in the look of the four above.
    notify_check = add_check(rows, "Notify me when a backup fails", "notify_on_failure_check",
                             current.notify_on_failure);
    auto* limit_row = new QWidget;
    limit_row->setObjectName("upload_limit_row");
    ui::set_style_name(limit_row, ui::style_names::SURFACE);
    auto* limit_layout = new QHBoxLayout(limit_row);
    limit_layout->setContentsMargins(0, 0, 0, 0);
    limit_layout->setSpacing(6);
    const QString before_value = "Limit upload speed to";
    auto* limit_caption = new QLabel(before_value);
    limit_caption->setObjectName("upload_limit_caption");
    limit_caption->setAccessibleName(before_value);
    limit_caption->setTextFormat(Qt::PlainText);
    upload_limit_spin = new QDoubleSpinBox;
    upload_limit_spin->setObjectName("upload_limit_spin");
    upload_limit_spin->setAccessibleName("Limit upload speed to … MB/s");
    upload_limit_spin->setAccessibleDescription("0 means no limit");
    // Decimals and range come before setValue(), which rounds to the decimals and clamps to the
    // range in force at that moment. With one decimal, a stored 2.26 is shown, and later saved, as
    // 2.3.
    upload_limit_spin->setDecimals(1);
    upload_limit_spin->setRange(0.0, MAX_UPLOAD_LIMIT_MBPS);
    upload_limit_spin->setSingleStep(0.5);
    // Shown in place of the number when the value is the range's minimum, here 0.0.
    upload_limit_spin->setSpecialValueText("no limit");
    upload_limit_spin->setValue(current.upload_limit_mbps);
    auto* limit_unit = new QLabel("MB/s");
    limit_unit->setObjectName("upload_limit_unit");
    limit_unit->setAccessibleName("MB/s");
    limit_unit->setTextFormat(Qt::PlainText);
    limit_layout->addWidget(limit_caption);
    limit_layout->addWidget(upload_limit_spin);
    limit_layout->addWidget(limit_unit);
    limit_layout->addStretch(1);
    rows->addSpacing(5);
    rows->addWidget(limit_row);
    rows->addSpacing(12);
    refresh_startup_minimized_state();

    const CancelSaveButtons buttons = add_cancel_save_row(rows, "preferences");
    cancel_button = buttons.cancel;
    save_button = buttons.save;
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    // Save isn't wired to accept(): the dialog may close only after the callback has agreed.
    connect(save_button, &QPushButton::clicked, this, [this] { save_preferences(); });
    place_over_window(this, window);
}

// The order must match the members of Preferences: five of the six are bools, so a swapped pair
// would still compile. A disabled "minimized" box still reports its tick, so the pair can come
// back as false, true.
Preferences PreferencesDialog::values() const {
    return {minimize_check->isChecked(),
            startup_check->isChecked(),
            startup_minimized_check->isChecked(),
            remember_check->isChecked(),
            notify_check->isChecked(),
            upload_limit_spin->value()};
}

void PreferencesDialog::refresh_startup_minimized_state() {
    startup_minimized_check->setEnabled(startup_check->isChecked());
}

// An empty callback counts as a refusal, and so does an exception, which must not travel on into
// Qt's event loop. In both cases the dialog stays open.
void PreferencesDialog::save_preferences() {
    bool may_close = false;
    try {
        may_close = save_ && save_(values());
    } catch (...) {
        may_close = false;
    }
    if (may_close) {
        accept();
    }
}

}  // namespace vexmoor
