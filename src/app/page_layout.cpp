// The window's first geometry, its style and its two pictures, from the shared look.
#include <QPixmap>

#include "app/backup_app.h"
#include "ui/assets.h"
#include "ui/screen.h"
#include "ui/theme.h"

namespace vexmoor {

void BackupApp::configure_initial_window() {
    initial_window_ = ui::configure_initial_window(this);
}

// The application style is set once in main(); the window itself stands on "app_bg".
void BackupApp::configure_style() {
    ui::set_widget_background(this, ui::qcolor(ui::COLORS.app_bg));
}

void BackupApp::load_images() {
    const int limit = initial_window_.metrics.logo_max_size;
    const QImage logo = ui::load_asset_image(QString::fromLatin1(ui::LOGO_ASSET), limit, limit);
    if (!logo.isNull()) {
        logo_image_ = QPixmap::fromImage(logo);
    }
    const QImage background = ui::load_asset_image(QString::fromLatin1(ui::BACKGROUND_ASSET));
    if (!background.isNull()) {
        background_image_ = QPixmap::fromImage(background);
    }
}

}  // namespace vexmoor
