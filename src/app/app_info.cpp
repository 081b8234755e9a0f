/*
 * Turns the build's version setting into Qt text and joins it to the program name for the window
 * title.
 */
#include "app/app_info.h"

#include "core/build_settings.h"
#include "core/constants.h"

namespace vexmoor::app {

QString app_version() {
    return QString::fromLatin1(build_settings::VERSION);
}

QString window_title() {
    return QStringLiteral("%1 v%2").arg(
        QString::fromUtf8(APP_NAME.data(), static_cast<qsizetype>(APP_NAME.size())), app_version());
}

}  // namespace vexmoor::app
