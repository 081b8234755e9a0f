// The window's place on the desktop: the notification-area icon with its menu, the hand-over of
// tray actions to the window, and the Run value that starts the program with Windows.
#pragma once

#include <QImage>
#include <QObject>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/app_seams.h"

class QAction;
class QMenu;
class QWidget;

namespace vexmoor {

inline constexpr int TRAY_ICON_SIZE = 64;
// How often a window hidden in the tray checks that the notification area is still there.
inline constexpr int TRAY_WATCH_MS = 2000;

// The 64 x 64 tray picture: the logo shrunk to fit (never enlarged) and centred on a clear
// canvas, or a square of #111c2c when there is no logo or it can't be read.
QImage tray_icon_image(const std::optional<std::filesystem::path>& logo);

class DesktopIntegration : public QObject {
    Q_OBJECT

  public:
    struct Actions {
        std::function<void()> open;            // "Open Vexmoor Drive"
        std::function<void()> exit;            // "Exit Vexmoor Drive"
        std::function<void()> tray_lost;       // the notification area went away while in use
        std::function<void()> message_chosen;  // the user chose a message of the icon
        // A failure of the tray or of an action; the tray's work goes on without it.
        std::function<void(const std::string&)> report_failure;
    };

    DesktopIntegration(QWidget& window, std::shared_ptr<TrayIcon> tray, Timers& timers,
                       Actions actions);
    ~DesktopIntegration() override;
    DesktopIntegration(const DesktopIntegration&) = delete;
    DesktopIntegration& operator=(const DesktopIntegration&) = delete;

    // True when the icon is shown now; made once, on first need, with `image`.
    bool ensure_tray_icon(const std::function<QImage()>& image);
    [[nodiscard]] bool has_icon() const { return shown_; }
    // Takes the icon away for good (leaving the program); a failure of the tray is ignored.
    void remove_icon();
    // A message from the icon with the caption APP_NAME, while the icon is shown; false (and
    // nothing shown) without an icon or a notification area, or when the tray fails.
    bool show_message(const std::string& text, bool failure);
    // Runs `callback` on the window's loop once the current event is done; dropped when the
    // window is gone by then or calls were stopped.
    void call_from_tray(std::function<void()> callback);
    void stop_calls() { calls_stopped_ = true; }
    // While the window is hidden in the tray: look now and then whether the tray is still there.
    void watch_tray(const std::function<bool()>& still_hidden);

    [[nodiscard]] QMenu* menu() const { return menu_; }

  private:
    void build_menu();
    void report(const std::string& text) const;

    QWidget& window_;
    std::shared_ptr<TrayIcon> tray_;
    Timers& timers_;
    Actions actions_;
    QMenu* menu_ = nullptr;
    bool shown_ = false;
    bool calls_stopped_ = false;
    std::optional<Timers::Id> watch_timer_;
};

}  // namespace vexmoor
