// The application's name and version as the window shows them.
#pragma once

#include <QString>

namespace vexmoor::app {

// "1.1.34": the project version set once in the build.
QString app_version();
// "Vexmoor Drive v1.1.34"
QString window_title();

}  // namespace vexmoor::app
