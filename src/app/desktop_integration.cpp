// The tray icon with its menu, the hand-over of tray actions to the window, the tray watch.
#include "app/desktop_integration.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "app/qt_text.h"
#include "core/constants.h"
#include "core/failure_text.h"

namespace vexmoor {

QImage tray_icon_image(const std::optional<std::filesystem::path>& logo) {
    QImage canvas(TRAY_ICON_SIZE, TRAY_ICON_SIZE, QImage::Format_ARGB32);
    canvas.fill(QColor(17, 28, 44, 255));
    if (!logo) {
        return canvas;
    }
    QImage picture;
    if (!picture.load(QString::fromStdString(logo->string())) || picture.isNull()) {
        return canvas;  // a damaged or unreadable logo: the plain square
    }
    picture = picture.convertToFormat(QImage::Format_ARGB32);
    // A 128 x 32 logo becomes 64 x 16 and is drawn at (0, 24); a 32 x 32 one keeps its size and
    // lands at (16, 16).
    if (picture.width() > TRAY_ICON_SIZE || picture.height() > TRAY_ICON_SIZE) {
        picture = picture.scaled(TRAY_ICON_SIZE, TRAY_ICON_SIZE, Qt::KeepAspectRatio,
                                 Qt::SmoothTransformation);
    }
    // The dark square was only the fallback; without this clearing it would show around and
    // through the logo.
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage((TRAY_ICON_SIZE - picture.width()) / 2,
                      (TRAY_ICON_SIZE - picture.height()) / 2, picture);
    return canvas;
}

DesktopIntegration::DesktopIntegration(QWidget& window, std::shared_ptr<TrayIcon> tray,
                                       Timers& timers, Actions actions)
    : QObject(&window),
      window_(window),
      tray_(std::move(tray)),
      timers_(timers),
      actions_(std::move(actions)) {
    if (tray_) {
        tray_->on_message_clicked([this] { call_from_tray(actions_.message_chosen); });
    }
}

DesktopIntegration::~DesktopIntegration() {
    if (watch_timer_) {
        timers_.cancel(*watch_timer_);
    }
    remove_icon();
    if (tray_) {
        tray_->on_message_clicked(nullptr);  // the tray may outlive this object
    }
    delete menu_;
}

void DesktopIntegration::report(const std::string& text) const {
    if (actions_.report_failure) {
        actions_.report_failure(text);
    }
}

void DesktopIntegration::build_menu() {
    // A menu without a parent: the tray keeps a pointer to it, the window does not own it.
    menu_ = new QMenu;
    menu_->setObjectName("tray_menu");
    QAction* title =
        menu_->addAction(qt_text(std::string(APP_NAME) + " v" + build_settings::VERSION));
    title->setObjectName("tray_title_action");
    title->setEnabled(false);
    menu_->addSeparator();
    QAction* open = menu_->addAction(qt_text("Open " + std::string(APP_NAME)));
    open->setObjectName("tray_open_action");
    QAction* exit = menu_->addAction(qt_text("Exit " + std::string(APP_NAME)));
    exit->setObjectName("tray_exit_action");
    connect(open, &QAction::triggered, this, [this] { call_from_tray(actions_.open); });
    connect(exit, &QAction::triggered, this, [this] { call_from_tray(actions_.exit); });
}

bool DesktopIntegration::ensure_tray_icon(const std::function<QImage()>& image) {
    try {
        if (!tray_ || !tray_->available()) {
            return false;
        }
        if (shown_) {
            return true;
        }
        const QImage picture = image();
        if (picture.isNull()) {
            return false;
        }
        if (menu_ == nullptr) {
            build_menu();
        }
        tray_->show(picture, qt_text(APP_NAME), menu_);
        shown_ = true;
        return true;
    } catch (...) {
        report(current_failure_text());
        return false;  // no tray to be had: the caller minimises instead
    }
}

void DesktopIntegration::remove_icon() {
    if (!shown_) {
        return;
    }
    shown_ = false;
    try {
        tray_->remove();
    } catch (...) {
        // Leaving goes on whatever the tray says.
        report(current_failure_text());
    }
}

bool DesktopIntegration::show_message(const std::string& text, bool failure) {
    try {
        if (!shown_ || !tray_ || !tray_->available()) {
            return false;
        }
        return tray_->show_message(qt_text(APP_NAME), qt_text(text), failure);
    } catch (...) {
        // A notice is a courtesy: the run's end goes on without it.
        report(current_failure_text());
        return false;
    }
}

void DesktopIntegration::call_from_tray(std::function<void()> callback) {
    if (calls_stopped_ || !callback) {
        return;
    }
    // The window is the context: a call still queued when it is gone is never made.
    QTimer::singleShot(0, &window_, [this, callback = std::move(callback)] {
        if (calls_stopped_) {
            return;
        }
        try {
            callback();
        } catch (...) {
            report(current_failure_text());
        }
    });
}

void DesktopIntegration::watch_tray(const std::function<bool()>& still_hidden) {
    if (watch_timer_) {
        timers_.cancel(*watch_timer_);
    }
    watch_timer_ = timers_.single_shot(TRAY_WATCH_MS, "tray_watch", [this, still_hidden] {
        watch_timer_.reset();
        if (calls_stopped_ || !still_hidden()) {
            return;
        }
        if (tray_ && tray_->available()) {
            watch_tray(still_hidden);
            return;
        }
        // The icon went with the tray host: the window must not stay out of reach.
        shown_ = false;
        try {
            tray_->remove();
        } catch (...) {
            report(current_failure_text());
        }
        if (actions_.tray_lost) {
            actions_.tray_lost();
        }
    });
}

}  // namespace vexmoor
