// The Windows WebClient service that WebDAV drives need: query it, start it, ask for approval.
#include "drive/webclient_service.h"

#include "core/ascii_text.h"
#include "core/console_command.h"
#include "core/text_rules.h"
#include "drive/drive_rules.h"
#include "platform/platform.h"

namespace vexmoor {
namespace {

// Brings the WebClient service up by escalating steps: query it, try a plain start, then configure
// it directly when already an administrator, or through an approval prompt otherwise. Results
// travel as text, where empty means success and anything else is the reason for the user. After
// either configuration step the service is queried again, because a command that succeeded does
// not prove the service runs. No state is kept between calls.
std::string combined_output(const ConsoleResult& result) {
    return result.stdout_text + "\n" + result.stderr_text;
}

// `sc query WebClient`; no value when it timed out.
std::optional<ConsoleResult> query_service() {
    try {
        // Only a time-out turns into no value; a command that cannot be started still raises to
        // the caller.
        return run_console_command({"sc", "query", "WebClient"}, true,
                                   DRIVE_COMMAND_TIMEOUT_SECONDS);
    } catch (const ConsoleTimeoutError&) {
        return std::nullopt;
    }
}

// Both output streams are searched without regard to case, but only after a zero exit code, so the
// text of a failed query cannot count as running.
bool reports_running(const ConsoleResult& query) {
    return query.exit_code == 0 &&
           ascii_uppercase(combined_output(query)).find("RUNNING") != std::string::npos;
}

// A query that times out counts as not running, so the caller reports a failure instead of
// assuming success.
bool service_now_running() {
    const auto query = query_service();
    return query && reports_running(*query);
}

const char* const QUERY_TIMED_OUT = "Timed out while querying the Windows WebClient service.";

}  // namespace

bool is_running_as_admin() {
    Platform& platform = current_platform();
    return platform.is_windows() && platform.is_user_admin();
}

// Runs with the rights the process already has and shows no prompt. The command also sets the
// start type to Automatic, so the service comes up again after a restart of Windows.
std::string start_webclient_service_current_user() {
    try {
        const ConsoleResult result =
            run_console_command({"powershell.exe", "-NoProfile", "-ExecutionPolicy", "Bypass",
                                 "-WindowStyle", "Hidden", "-Command", WEBCLIENT_SERVICE_COMMAND},
                                true, WEBCLIENT_DIRECT_TIMEOUT_SECONDS);
        if (result.exit_code == 0)
            return {};
        const std::string output = trim_text(combined_output(result));
        return output.empty() ? "Windows could not configure and start WebClient." : output;
    } catch (const ConsoleTimeoutError&) {
        return "Timed out while configuring Windows WebClient.";
    }
}

// The wrapper starts a second PowerShell with RunAs and waits for it. Its exit code tells whether
// that launch worked, not how the inner command ended, so ensure_webclient_service checks the
// service afterwards. The 120 seconds include the time the user takes to answer the prompt.
std::string start_webclient_service_elevated() {
    if (!current_platform().is_windows())
        return "Windows WebClient service is only available on Windows.";
    try {
        const ConsoleResult result =
            run_console_command({"powershell.exe", "-NoProfile", "-ExecutionPolicy", "Bypass",
                                 "-Command", WEBCLIENT_ELEVATED_WRAPPER},
                                true, WEBCLIENT_ELEVATED_TIMEOUT_SECONDS);
        if (result.exit_code == 0)
            return {};
        const std::string output = trim_text(combined_output(result));
        // A declined prompt makes Start-Process fail with this wording, which is swapped for a
        // plainer message; other errors are passed on as they are.
        if (ascii_lowercase(output).find("operation was canceled") != std::string::npos) {
            return "Administrator approval was canceled, so Windows WebClient could not be "
                   "started.";
        }
        return output.empty() ? "Windows could not start WebClient with administrator approval."
                              : output;
    } catch (const ConsoleTimeoutError&) {
        return "Timed out waiting for administrator approval to start Windows WebClient.";
    }
}

// The question is put only when the service is installed but stopped, the plain start has failed
// and the process lacks administrator rights. A running service returns after the query with
// nothing changed.
std::string ensure_webclient_service(const YesNoQuestion& ask) {
    const auto query = query_service();
    if (!query)
        return QUERY_TIMED_OUT;
    // Any non-zero exit code of the query is taken to mean that the service is missing, and no
    // start is attempted.
    if (query->exit_code != 0) {
        return "Windows WebClient service was not found. Install or enable the WebDAV redirector "
               "in Windows.";
    }
    if (reports_running(*query))
        return {};

    try {
        const ConsoleResult start =
            run_console_command({"net", "start", "WebClient"}, true, DRIVE_COMMAND_TIMEOUT_SECONDS);
        const std::string start_output = trim_text(combined_output(start));
        // The service may have been started by something else since the query. "net start" then
        // reports an error, but the goal is reached, so that text counts as success.
        if (start.exit_code == 0 ||
            ascii_lowercase(start_output).find("already been started") != std::string::npos) {
            return {};
        }
    } catch (const ConsoleTimeoutError&) {
        // A time-out ends the whole attempt here, while an ordinary failure goes on to the
        // administrator steps.
        return "Timed out while starting Windows WebClient.";
    }

    if (is_running_as_admin()) {
        const std::string admin_error = start_webclient_service_current_user();
        if (admin_error.empty() && service_now_running())
            return {};
        // An empty error at this point means that the command succeeded but the second query did
        // not find the service running, so that case needs its own text.
        return admin_error.empty()
                   ? "Windows WebClient service was not running after service configuration."
                   : admin_error;
    }

    // Asked before the elevated command, so a user who says no never sees the Windows prompt.
    if (!ask(WEBCLIENT_APPROVAL_QUESTION)) {
        return "Administrator approval was not granted, so Windows WebClient could not be "
               "started.";
    }
    const std::string elevated_error = start_webclient_service_elevated();
    if (elevated_error.empty() && service_now_running())
        return {};
    return elevated_error.empty()
               ? "Windows WebClient service was not running after administrator approval."
               : elevated_error;
}

}  // namespace vexmoor
