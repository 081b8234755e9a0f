// Window geometry, style and pictures: minimal versions until the shared look is merged.
#include <QApplication>
#include <QScreen>

#include "app/backup_app.h"
#include "app/qt_text.h"

namespace vexmoor {

void BackupApp::configure_initial_window() {
    resize(1174, 629);
}

void BackupApp::configure_style() {}

void BackupApp::load_images() {
    if (const auto logo = asset_path("VEXMOORlogo.png")) {
        QPixmap picture(qt_text(logo->string()));
        if (!picture.isNull()) {
            logo_image = picture.scaled(69, 69, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
    }
    if (const auto background = asset_path("VexmoorBackground.png")) {
        background_image.load(qt_text(background->string()));
    }
}

}  // namespace vexmoor
