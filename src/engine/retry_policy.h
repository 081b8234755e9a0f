// When a request to the storage is tried again, and how long the wait before it is.
#pragma once

#include <string>

namespace vexmoor {

// Whether an HTTP status means passing trouble (TRANSIENT_HTTP_STATUS_CODES).
bool is_transient_http_status(long status);

// The wait before retry n (n from 1), from HTTP_RETRY_DELAYS_SECONDS; beyond it the last entry.
int retry_delay_seconds(int attempt);

// "RETRY {label}: {what}. Retrying in {delay}s ({attempt}/{last})." as the storage client
// writes it.
std::string retry_line(const std::string& label, const std::string& what, int attempt);

}  // namespace vexmoor
