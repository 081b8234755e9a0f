// Registry values through the Win32 API.
#include "platform/win32_registry.h"

#include <windows.h>

#include <vector>

#include "platform/win32_text.h"

namespace vexmoor {
namespace {

// Any root other than local_machine ends up under the current user. These predefined handles are
// always open and need no RegCloseKey.
HKEY root_key(RegistryRoot root) {
    return root == RegistryRoot::local_machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// Owns the converted texts, so the pointers given to the API stay valid as long as this object
// does.
struct WideNames {
    std::wstring key;
    std::wstring name;
};

// Gives both names or nothing, so one test in the caller covers the key and the value name. An
// empty name converts to an empty text and still counts as present.
std::optional<WideNames> wide_names(const std::string& key, const std::string& name) {
    auto wide_key = utf8_to_wide(key);
    auto wide_name = utf8_to_wide(name);
    if (!wide_key || !wide_name)
        return std::nullopt;
    return WideNames{std::move(*wide_key), std::move(*wide_name)};
}

// Registry calls return their error code directly and do not set GetLastError, so the status
// itself must be passed on.
SystemOutcome failure(LSTATUS status) {
    return SystemOutcome::failure(system_error_text(static_cast<unsigned long>(status)));
}

// Text that is not UTF-8 can't name a key or a value faithfully.
SystemOutcome not_unicode() {
    return failure(ERROR_NO_UNICODE_TRANSLATION);
}

// Shared by both writers. The size is in bytes, and for text it must include the closing zero; the
// type and the data have to match, as nothing is checked here.
SystemOutcome set_value(RegistryRoot root, const WideNames& names, DWORD type, const void* data,
                         DWORD size) {
    // Opened (created when missing) only for setting values.
    HKEY handle = nullptr;
    // Opens an existing key or creates it together with any missing parents. Asking for
    // KEY_SET_VALUE alone lets the call succeed where full access would be refused.
    LSTATUS status =
        ::RegCreateKeyExW(root_key(root), names.key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_SET_VALUE, nullptr, &handle, nullptr);
    if (status != ERROR_SUCCESS)
        return failure(status);
    // The status is kept while the handle is closed, so the key is released after a failed write
    // too, and the write's own error is the one reported.
    status =
        ::RegSetValueExW(handle, names.name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
    ::RegCloseKey(handle);
    return status == ERROR_SUCCESS ? SystemOutcome::success() : failure(status);
}

}  // namespace

std::optional<std::string> win32_registry_read_string(RegistryRoot root, const std::string& key,
                                                      const std::string& name) {
    const auto names = wide_names(key, name);
    if (!names)
        return std::nullopt;
    // The value may grow between asking its size and reading it: ask again then.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD size = 0;
        // With no buffer, this call only reports the size in bytes. The type flag makes it fail
        // for a value that is not REG_SZ.
        LSTATUS status = ::RegGetValueW(root_key(root), names->key.c_str(), names->name.c_str(),
                                        RRF_RT_REG_SZ, nullptr, nullptr, &size);
        if (status != ERROR_SUCCESS)
            return std::nullopt;
        // One character more than reported is reserved, which also covers an odd byte count. For
        // "abc" with a reported 8 bytes this gives 8 / 2 + 1 = 5 characters, so 10 bytes are
        // offered to the second call.
        std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
        size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
        status = ::RegGetValueW(root_key(root), names->key.c_str(), names->name.c_str(),
                                RRF_RT_REG_SZ, nullptr, buffer.data(), &size);
        if (status == ERROR_MORE_DATA)
            continue;
        if (status != ERROR_SUCCESS)
            return std::nullopt;
        // RegGetValueW ends the text with a zero; the size counts it.
        std::size_t length = size / sizeof(wchar_t);
        // Stored text may carry zeros of its own besides the one added by the call, so all
        // trailing ones go. For "abc" the length drops from 4 to 3, and an empty value ends at 0.
        while (length > 0 && buffer[length - 1] == L'\0')
            --length;
        return wide_to_utf8(std::wstring_view(buffer.data(), length));
    }
    // Reached only when the value outgrew the buffer in all four attempts; the caller sees the
    // same result as for a missing value.
    return std::nullopt;
}

std::optional<std::uint32_t> win32_registry_read_dword(RegistryRoot root, const std::string& key,
                                                       const std::string& name) {
    const auto names = wide_names(key, name);
    if (!names)
        return std::nullopt;
    DWORD value = 0;
    DWORD size = sizeof value;
    // The type flag admits only a 32-bit number, so value is completely filled on success. Zero is
    // a valid result, distinct from no value.
    if (::RegGetValueW(root_key(root), names->key.c_str(), names->name.c_str(), RRF_RT_REG_DWORD,
                       nullptr, &value, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return value;
}

SystemOutcome win32_registry_write_string(RegistryRoot root, const std::string& key,
                                           const std::string& name, const std::string& value) {
    const auto names = wide_names(key, name);
    const auto wide_value = utf8_to_wide(value);
    if (!names || !wide_value)
        return not_unicode();
    // For "abc" this is (3 + 1) * 2 = 8 bytes. The limit below is tested before the cast to DWORD,
    // which would otherwise shorten a huge size silently.
    const std::size_t bytes = (wide_value->size() + 1) * sizeof(wchar_t);  // with its zero
    if (bytes > MAXDWORD)
        return failure(ERROR_INVALID_PARAMETER);
    return set_value(root, *names, REG_SZ, wide_value->c_str(), static_cast<DWORD>(bytes));
}

SystemOutcome win32_registry_write_dword(RegistryRoot root, const std::string& key,
                                          const std::string& name, std::uint32_t value) {
    const auto names = wide_names(key, name);
    if (!names)
        return not_unicode();
    // A local DWORD gives set_value an address to read from; it stays valid because the write
    // finishes before this function returns.
    const DWORD data = value;
    return set_value(root, *names, REG_DWORD, &data, sizeof data);
}

SystemOutcome win32_registry_delete_value(RegistryRoot root, const std::string& key,
                                           const std::string& name) {
    const auto names = wide_names(key, name);
    if (!names)
        return not_unicode();
    // Works from the root and the key's path, so no handle is opened and a missing key is not
    // created. The key itself remains, even when this was its last value.
    const LSTATUS status =
        ::RegDeleteKeyValueW(root_key(root), names->key.c_str(), names->name.c_str());
    // A missing key or value is already the state asked for.
    if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND)
        return SystemOutcome::success();
    return failure(status);
}

}  // namespace vexmoor
