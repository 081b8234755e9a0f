// UTF-8 text of the core <-> Qt strings.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace vexmoor {

inline QString qt_text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string std_text(const QString& text) {
    return text.toStdString();
}

}  // namespace vexmoor
