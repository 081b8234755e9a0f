// The saved password's protected text form: "dpapi:" + Base64 of the protected bytes.
#pragma once

#include <string>
#include <string_view>

namespace vexmoor {

// The protected text form, or the empty text when the value is empty, the system is not Windows
// or protection fails.
std::string protect_local_secret(std::string_view value);

// The plain password, or the empty text for anything that can't be read back.
std::string unprotect_local_secret(std::string_view value);

}  // namespace vexmoor
