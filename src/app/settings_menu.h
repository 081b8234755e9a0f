// The menu bar with its one menu, "Settings": built once, its rows rebuilt when the sign-in state
// changes; and the two dialogs it opens.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <string>

#include "app/preferences_dialog.h"

class QMainWindow;
class QMenu;
class QMenuBar;

namespace vexmoor {

class InfoDialog;

class SettingsMenu : public QObject {
    Q_OBJECT

  public:
    struct Rows {
        std::function<bool()> signed_in;
        std::function<void()> sign_out;
        std::function<void()> sign_in;
        std::function<void()> preferences;
        std::function<void()> info;
        std::function<void()> check_for_updates;
        std::function<void()> exit;
        // A row whose action failed: the failure's text, for the activity log.
        std::function<void(const std::string&)> report_failure;
    };

    SettingsMenu(QMainWindow& window, Rows rows);

    // Makes the bar and the menu and attaches them to the window; once.
    void build();
    // Deletes the rows and adds them anew for the present sign-in state.
    void refresh();
    [[nodiscard]] QMenuBar* bar() const { return bar_; }
    [[nodiscard]] QMenu* menu() const { return menu_; }

    // Open without waiting: each dialog lives on until it is closed.
    PreferencesDialog* open_preferences(const Preferences& current, PreferencesDialog::Save save);
    InfoDialog* open_info(const std::string& storage_url);
    // Leaving the program: open dialogs go without saving.
    void close_dialogs();

  private:
    QMainWindow& window_;
    Rows rows_;
    QMenuBar* bar_ = nullptr;
    QMenu* menu_ = nullptr;
    QPointer<PreferencesDialog> preferences_;
    QPointer<InfoDialog> info_;
};

}  // namespace vexmoor
