// The flows behind the drive button: open the mapped drive, or map it step by step. They run off
// the window's thread; the window shows their questions, steps and final box.
#pragma once

#include <optional>
#include <string>

#include "drive/storage_drive.h"

namespace vexmoor {

enum class DriveBox { none, information, warning, error };

struct DriveFlowResult {
    DriveBox box = DriveBox::none;
    std::string box_text;
    std::string status;  // empty: the status line stays
    // The letter the button shows from now on (empty: "Mount Vexmoor Drive"); no value: the
    // button stays as it was.
    std::optional<std::string> button_letter;
};

// The window's side of a flow.
class DriveFlowHost {
  public:
    virtual ~DriveFlowHost() = default;
    // Puts a Yes/No question on the window's thread and waits for the answer.
    virtual bool ask_yes_no(const std::string& text) = 0;
    // The step under way, for the status line.
    virtual void show_step(const std::string& text) = 0;
    // True once the window has given up on the flow (its deadline passed while a system call
    // hung): the flow then starts nothing more and undoes a mapping it still makes.
    [[nodiscard]] virtual bool abandoned() const { return false; }
};

inline constexpr const char* DRIVE_MAPPING_WINDOWS_ONLY =
    "Drive mapping is only available on Windows.";
inline constexpr const char* DRIVE_OPENING_WINDOWS_ONLY =
    "Opening Vexmoor Drive is only available on Windows.";

// "Opened X:\ Vexmoor Drive", or a warning with the system's reason.
DriveFlowResult open_mounted_drive_steps(const std::string& letter);

// Mapping after the sign-in check: legacy cleanup, WebDAV probe, WebClient service, removal of
// earlier mappings, the letters in turn (map, verify, remove again on failure), label, Explorer.
DriveFlowResult map_drive_steps(StorageDrive& drive, const std::string& username,
                                const std::string& password, DriveFlowHost& host);

}  // namespace vexmoor
