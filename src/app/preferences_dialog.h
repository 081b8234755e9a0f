// The preferences dialog: the options edited on copies, saved only by Save.
#pragma once

#include <QDialog>
#include <functional>

class QCheckBox;
class QDoubleSpinBox;
class QPushButton;

namespace vexmoor {

struct Preferences {
    bool minimize_to_tray = true;
    bool start_on_windows_startup = false;
    bool start_minimized_on_startup = false;
    bool remember_login = true;
    // Added after the first four, below them in the dialog.
    bool notify_on_failure = true;
    double upload_limit_mbps = 0.0;  // 0: no limit

    bool operator==(const Preferences&) const = default;
};

class PreferencesDialog : public QDialog {
    Q_OBJECT

  public:
    // `save` gets the options as shown and answers whether the dialog may close.
    using Save = std::function<bool(const Preferences&)>;

    PreferencesDialog(QWidget* window, const Preferences& current, Save save);

    [[nodiscard]] Preferences values() const;
    // The "minimized" box is usable only while start with Windows is ticked; it keeps its tick.
    void refresh_startup_minimized_state();
    void save_preferences();

    QCheckBox* minimize_check = nullptr;
    QCheckBox* startup_check = nullptr;
    QCheckBox* startup_minimized_check = nullptr;
    QCheckBox* remember_check = nullptr;
    QCheckBox* notify_check = nullptr;
    QDoubleSpinBox* upload_limit_spin = nullptr;
    QPushButton* save_button = nullptr;
    QPushButton* cancel_button = nullptr;

  private:
    Save save_;
};

}  // namespace vexmoor
