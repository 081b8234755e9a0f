// Starting programs and opening addresses through the Windows shell.
#include "platform/win32_shell.h"

#include <windows.h>
// Declarations that need windows.h first.
#include <objbase.h>
#include <shellapi.h>

#include <string>

#include "platform/win32_text.h"

namespace vexmoor {

// Opens a file, program or address through the shell, without waiting for what it starts and
// without the shell's own error box; a failure carries the system's text.
SystemOutcome win32_shell_open(const wchar_t* file, const wchar_t* parameters) {
    // The shell may hand the call to COM objects, which need COM on the calling thread: this
    // runs on worker threads too. A thread that already has COM in another mode keeps it.
    const HRESULT com =
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    struct ComScope {
        bool ours;
        ~ComScope() {
            if (ours)
                ::CoUninitialize();
        }
    } com_scope{SUCCEEDED(com)};
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = file;
    info.lpParameters = parameters;
    info.nShow = SW_SHOWNORMAL;
    if (::ShellExecuteExW(&info))
        return SystemOutcome::success();
    const DWORD error = ::GetLastError();
    std::string text = system_error_text(error);
    return SystemOutcome::failure(text.empty() ? "Windows error " + std::to_string(error) + "."
                                               : text);
}

}  // namespace vexmoor
