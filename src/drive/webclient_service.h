// The Windows WebClient service that WebDAV drives need: query it, start it, ask for approval.
#pragma once

#include <functional>
#include <string>

namespace vexmoor {

inline constexpr const char* WEBCLIENT_SERVICE_COMMAND =
    "Set-Service -Name WebClient -StartupType Automatic; Start-Service -Name WebClient";
inline constexpr const char* WEBCLIENT_ELEVATED_WRAPPER =
    "$ErrorActionPreference='Stop';$argsList=@('-NoProfile','-ExecutionPolicy','Bypass',"
    "'-WindowStyle','Hidden','-Command','Set-Service -Name WebClient -StartupType Automatic; "
    "Start-Service -Name WebClient');Start-Process -FilePath 'powershell.exe' -ArgumentList "
    "$argsList -Verb RunAs -WindowStyle Hidden -Wait";
inline constexpr double WEBCLIENT_DIRECT_TIMEOUT_SECONDS = 60.0;
inline constexpr double WEBCLIENT_ELEVATED_TIMEOUT_SECONDS = 120.0;

inline constexpr const char* WEBCLIENT_APPROVAL_QUESTION =
    "Windows needs administrator approval to start the WebClient service used for WebDAV "
    "drives.\n\nApprove the Windows prompt to enable Vexmoor Drive mounting on this PC?";

// Asks the user a Yes/No question on the window's thread and gives the answer.
using YesNoQuestion = std::function<bool(const std::string& text)>;

// Each gives the empty text when the service runs (or the step succeeded), else the reason for
// the user. A command that can't be started raises std::system_error for the caller to report.
std::string ensure_webclient_service(const YesNoQuestion& ask);
std::string start_webclient_service_current_user();
std::string start_webclient_service_elevated();

// The process runs with administrator rights (false off Windows).
bool is_running_as_admin();

}  // namespace vexmoor
