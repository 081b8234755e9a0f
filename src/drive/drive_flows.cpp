// The flows behind the drive button: open the mapped drive, or map it step by step.
#include "drive/drive_flows.h"

#include <exception>
#include <vector>

#include "drive/webclient_service.h"
#include "platform/platform.h"

namespace vexmoor {
namespace {

// Runs the two flows of the drive button and reports each as a DriveFlowResult holding a message
// box, a status text and a button letter where they apply. Mapping goes in a fixed order: check
// the storage, ready the WebClient service, remove earlier mappings, try letters until one is
// verified, then label and open the drive. Expected stops return a box; other failures are thrown
// and turned into an error box by map_drive_steps. The host shows the steps, answers questions and
// tells whether the flow was abandoned.
DriveFlowResult box_result(DriveBox box, std::string text) {
    DriveFlowResult result;
    result.box = box;
    result.box_text = std::move(text);
    return result;
}

// The letter the button shows after a change; a failure to read it leaves "Mount".
std::string letter_after_change(StorageDrive& drive) {
    // The known mappings are dropped before the letter is read, so that the answer reflects the
    // change just made. Everything is caught because map_drive_steps calls this while handling an
    // exception, where another one would escape the flow.
    try {
        drive.forget_network_drive_mappings();
        return drive.current_webdav_drive_letter();
    } catch (...) {
        return {};
    }
}

constexpr const char* ABANDONED_TEXT = "The drive mapping was given up on.";

DriveFlowResult map_steps(StorageDrive& drive, const std::string& username,
                          const std::string& password, DriveFlowHost& host) {
    // Read once, so that the storage check, the cleanup, the mapping, its verification and the
    // label all work with the same URL.
    const std::string mount_url = drive.webdav_mount_url();

    host.show_step("Checking Vexmoor Storage for WebDAV...");
    drive.cleanup_legacy_subst_mappings();
    // Only a definite not_supported stops the flow; with other answers the mapping is still tried.
    if (drive.storage_supports_webdav(mount_url) == WebDavSupport::not_supported) {
        return box_result(DriveBox::error,
                          "Vexmoor Storage is not exposing WebDAV yet.\n\nDeploy the updated "
                          "Storage server that includes the /dav/ endpoint, then try Mount "
                          "Vexmoor Drive again.");
    }

    host.show_step("Preparing the Windows WebClient service...");
    // An empty text means the service is ready. Otherwise the text is the reason, shown inside the
    // box. The question is passed on to the host, so the service code needs no window of its own.
    const std::string service_warning = ensure_webclient_service(
        [&host](const std::string& question) { return host.ask_yes_no(question); });
    if (!service_warning.empty()) {
        return box_result(DriveBox::error,
                          "Windows is not ready to mount WebDAV drives because the WebClient "
                          "service could not be started.\n\n" +
                              service_warning +
                              "\n\nRun the Vexmoor Drive installer again or approve the "
                              "administrator prompt, then try Mount Vexmoor Drive again.");
    }

    host.show_step("Removing earlier Vexmoor Drive mappings...");
    // Runs before the free letters are listed, so that a letter released here can be offered
    // again. From this point a failure may leave the user without the earlier mapping, which is
    // why later results carry a fresh button letter.
    drive.cleanup_existing_webdav_mappings(mount_url);
    const std::vector<std::string> letters = drive.available_drive_letters();
    if (letters.empty()) {
        DriveFlowResult result =
            box_result(DriveBox::error, "No available Windows drive letter was found.");
        result.button_letter = "";
        return result;
    }

    // A flow given up on by the window keeps no mapping it makes: nobody is told of it.
    const auto undo_if_abandoned = [&](const std::string& candidate) {
        // Called after the mapping call and again after the verification, since the window may
        // give up during either. It runs outside the try block below, so its exception ends the
        // whole flow instead of moving on to the next letter.
        if (host.abandoned()) {
            drive.remove_network_mapping(candidate);
            throw DriveMappingError(ABANDONED_TEXT);
        }
    };
    std::string letter;
    std::string last_error;
    // Tries the letters in the order given and stops at the first that is both mapped and
    // verified. With Z and Y, a Z that cannot be verified is removed again before Y is tried, so a
    // failed candidate is not left behind.
    for (const std::string& candidate : letters) {
        // Nothing has been mapped for this candidate yet, so there is no mapping to undo.
        if (host.abandoned())
            throw DriveMappingError(ABANDONED_TEXT);
        host.show_step("Mounting Vexmoor Drive on " + candidate + ":...");
        try {
            // Only a DriveMappingError counts as a failure of this one letter; another exception
            // leaves the loop and ends the flow.
            drive.create_webdav_mapping(candidate, mount_url, username, password);
        } catch (const DriveMappingError& error) {
            drive.remove_network_mapping(candidate);
            last_error = error.what();
            continue;
        }
        undo_if_abandoned(candidate);
        host.show_step("Checking Vexmoor Drive on " + candidate + ":...");
        // A mapping call that succeeded is not enough: the letter counts only once the drive is
        // confirmed to show up.
        const bool listed = drive.verify_webdav_mapping(candidate, mount_url);
        undo_if_abandoned(candidate);
        if (!listed) {
            drive.remove_network_mapping(candidate);
            last_error =
                "Windows did not expose the " + candidate + ": Vexmoor Storage drive mapping.";
            continue;
        }
        letter = candidate;
        break;
    }
    // No letter worked. The message of the last one tried is reported, and the general text stands
    // in when that message is empty.
    if (letter.empty()) {
        throw DriveMappingError(
            last_error.empty() ? "Windows could not mount Vexmoor Storage to any available drive "
                                 "letter."
                               : last_error);
    }

    const std::string root = letter + ":\\";
    drive.apply_drive_label(letter, mount_url);
    DriveFlowResult result;
    // The mapping is kept from here on: each return below, warnings included, carries this letter
    // and the mounted status.
    result.button_letter = letter_after_change(drive);
    result.status = "Mounted " + root + " to Vexmoor Storage";

    // Linked connections are asked about only when running as administrator. This warning returns
    // before Explorer is started, so no window opens in that case.
    const bool explorer_visibility_warning =
        is_running_as_admin() && !drive.linked_connections_enabled();
    if (explorer_visibility_warning) {
        result.box = DriveBox::warning;
        result.box_text =
            "Mounted " + root +
            " as Vexmoor Drive, but this app is running as Administrator.\n\nWindows Explorer "
            "usually runs without Administrator rights and may not show drive mappings created "
            "by an elevated app.\n\nClose Vexmoor Drive and VS Code, reopen them without Run as "
            "administrator, then mount again. The mapping itself was created and can be used "
            "from this elevated session.";
        return result;
    }
    const SystemOutcome explorer = current_platform().start_explorer(root);
    // Failing to open Explorer does not undo the mapping; it only turns the closing message into a
    // warning with the system's error text.
    if (!explorer) {
        result.box = DriveBox::warning;
        result.box_text = "Mounted " + root +
                          " as Vexmoor Drive, but Windows Explorer could not be opened.\n\nThe "
                          "drive mapping was still created. Use Open Vexmoor Drive after Windows "
                          "refreshes the mapping.\n\n" +
                          explorer.error;
        return result;
    }
    result.box = DriveBox::information;
    result.box_text =
        "Mounted " + root + " as Vexmoor Drive.\nOpened Vexmoor Drive in File Explorer.";
    return result;
}

}  // namespace

// Success sets only the status and no box, as the Explorer window itself is the answer. A failed
// start gives a warning, not an error, because the drive is still mounted.
DriveFlowResult open_mounted_drive_steps(const std::string& letter) {
    if (!current_platform().is_windows())
        return box_result(DriveBox::error, DRIVE_OPENING_WINDOWS_ONLY);
    const std::string root = drive_letter_of(letter) + ":\\";
    const SystemOutcome explorer = current_platform().start_explorer(root);
    if (!explorer) {
        return box_result(DriveBox::warning, "Vexmoor Drive is mounted at " + root +
                                                 ", but Windows Explorer could not be "
                                                 "opened.\n\n" +
                                                 explorer.error);
    }
    DriveFlowResult result;
    result.status = "Opened " + root + " Vexmoor Drive";
    return result;
}

DriveFlowResult map_drive_steps(StorageDrive& drive, const std::string& username,
                                const std::string& password, DriveFlowHost& host) {
    if (!current_platform().is_windows())
        return box_result(DriveBox::error, DRIVE_MAPPING_WINDOWS_ONLY);
    try {
        return map_steps(drive, username, password, host);
    } catch (const std::exception& error) {
        // An abandoned flow ends here too, as an error box. The button letter is read again
        // because the failure may have come after the earlier mappings were removed.
        DriveFlowResult result = box_result(
            DriveBox::error, std::string("Could not mount Vexmoor Drive:\n") + error.what());
        result.button_letter = letter_after_change(drive);
        return result;
    }
}

}  // namespace vexmoor
