// Mapped network drives on Windows through the WNet API (mpr.dll), without any console command.
#include "platform/win32_network_drive.h"

#include <windows.h>
// Declarations that need windows.h first.
#include <winnetwk.h>

#include <iterator>
#include <optional>

#include "platform/win32_text.h"

namespace vexmoor {
namespace {

// "Z:" for a letter, or nothing when the text does not start with one.
std::optional<std::wstring> local_name(const std::string& drive_letter) {
    // A second character has to be a colon, so "Z" and "Z:" pass and "ZX" gives nothing. The empty
    // test comes first because front() needs at least one character.
    if (drive_letter.empty() || (drive_letter.size() > 1 && drive_letter[1] != ':'))
        return std::nullopt;
    const char letter = drive_letter.front();
    // Plain ASCII ranges keep the locale out of it, and they guarantee a letter for the bit
    // operation below.
    if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')))
        return std::nullopt;
    // Clearing bit 0x20 makes an ASCII letter upper case: 'z' is 0x7A and becomes 0x5A, 'Z'; an
    // upper-case letter stays as it is.
    return std::wstring{static_cast<wchar_t>(letter & ~0x20), L':'};
}

// The text for a WNet error; the provider's own when it reports an extended error.
std::string wnet_error_text(DWORD error) {
    // WNetGetLastErrorW reports the calling thread's last network error, so ask before making
    // another WNet call. If it fails or gives no description, the general text below is used.
    if (error == ERROR_EXTENDED_ERROR) {
        DWORD provider_error = 0;
        wchar_t description[512] = {};
        wchar_t provider[256] = {};
        if (::WNetGetLastErrorW(&provider_error, description,
                                static_cast<DWORD>(std::size(description)), provider,
                                static_cast<DWORD>(std::size(provider))) == NO_ERROR &&
            description[0] != L'\0') {
            return wide_to_utf8(description);
        }
    }
    std::string text = system_error_text(error);
    return text.empty() ? "Windows error " + std::to_string(error) + "." : text;
}

// Wipes the wide copy of the password when it goes.
class WipedText {
  public:
    explicit WipedText(std::wstring text) : text_(std::move(text)) {}
    ~WipedText() {
        // SecureZeroMemory is used because a plain memset just before the memory is freed may be
        // optimized away. It counts bytes, so 8 characters mean 16 bytes.
        if (!text_.empty())
            ::SecureZeroMemory(text_.data(), text_.size() * sizeof(wchar_t));
    }
    // A copy would put the password in a second buffer. With these declared, the class has no
    // implicit move either.
    WipedText(const WipedText&) = delete;
    WipedText& operator=(const WipedText&) = delete;
    const wchar_t* c_str() const { return text_.c_str(); }

  private:
    std::wstring text_;
};

}  // namespace

SystemOutcome win32_map_network_drive(const std::string& drive_letter,
                                      const std::string& remote_name, const std::string& user_name,
                                      const std::string& password) {
    const auto local = local_name(drive_letter);
    if (!local)
        return SystemOutcome::failure("Not a drive letter: " + drive_letter);
    const auto remote = utf8_to_wide(remote_name);
    const auto user = utf8_to_wide(user_name);
    auto wide_password = utf8_to_wide(password);
    if (!remote || !user || !wide_password)
        return SystemOutcome::failure("The network folder or the credentials are not valid text.");
    // From here on the wrapper's destructor runs on the failing and the successful return alike.
    const WipedText secret(std::move(*wide_password));

    NETRESOURCEW resource{};
    resource.dwType = RESOURCETYPE_DISK;
    // The structure's fields are not const, hence the casts. They only borrow the text, so local
    // and remote must outlive the call.
    resource.lpLocalName = const_cast<wchar_t*>(local->c_str());
    resource.lpRemoteName = const_cast<wchar_t*>(remote->c_str());
    // An empty user name is passed as null, which makes Windows connect as its default user for
    // this process.
    const DWORD result =
        ::WNetAddConnection2W(&resource, secret.c_str(),
                              user_name.empty() ? nullptr : user->c_str(), CONNECT_UPDATE_PROFILE);
    if (result != NO_ERROR)
        return SystemOutcome::failure(wnet_error_text(result));
    return SystemOutcome::success();
}

SystemOutcome win32_cancel_network_drive(const std::string& drive_letter) {
    const auto local = local_name(drive_letter);
    if (!local)
        return SystemOutcome::failure("Not a drive letter: " + drive_letter);
    // The profile flag also drops the remembered mapping, so it does not return at the next
    // log-on. TRUE disconnects even when files on the drive are still open.
    const DWORD result = ::WNetCancelConnection2W(local->c_str(), CONNECT_UPDATE_PROFILE, TRUE);
    if (result != NO_ERROR)
        return SystemOutcome::failure(wnet_error_text(result));
    return SystemOutcome::success();
}

}  // namespace vexmoor
