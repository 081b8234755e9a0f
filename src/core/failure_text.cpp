// The one-line text of a caught failure.
#include "core/failure_text.h"

#include <system_error>

#include "core/errors.h"

namespace vexmoor {

std::string failure_text(const std::exception& error) {
    if (dynamic_cast<const BackupError*>(&error) != nullptr) {
        return error.what();
    }
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
        std::string text = system->code().message();
        if (!text.empty()) {
            return text;
        }
    }
    std::string text = error.what();
    return text.empty() ? "Unknown error." : text;
}

std::string current_failure_text() {
    try {
        throw;
    } catch (const std::exception& error) {
        return failure_text(error);
    } catch (...) {
        return "Unknown error.";
    }
}

}  // namespace vexmoor
