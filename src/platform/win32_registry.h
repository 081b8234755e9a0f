// Registry values under HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE, with UTF-8 names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace vexmoor {

// An empty value name means the key's default (unnamed) value. Reads give no value for a missing
// key or value, a value of another type, or a name that is not valid UTF-8. Writes create the
// key when it is missing. Delete is done when the value is gone afterwards. A failed change
// carries the system's text for its error.
std::optional<std::string> win32_registry_read_string(RegistryRoot root, const std::string& key,
                                                      const std::string& name);
std::optional<std::uint32_t> win32_registry_read_dword(RegistryRoot root, const std::string& key,
                                                       const std::string& name);
SystemOutcome win32_registry_write_string(RegistryRoot root, const std::string& key,
                                           const std::string& name, const std::string& value);
SystemOutcome win32_registry_write_dword(RegistryRoot root, const std::string& key,
                                          const std::string& name, std::uint32_t value);
SystemOutcome win32_registry_delete_value(RegistryRoot root, const std::string& key,
                                           const std::string& name);

}  // namespace vexmoor
