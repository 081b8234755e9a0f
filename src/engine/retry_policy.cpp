// The retry rules of requests to the storage: transient statuses, the waits, the RETRY line.
#include "engine/retry_policy.h"

#include <algorithm>
#include <iterator>

#include "engine/storage_client.h"

namespace vexmoor {

bool is_transient_http_status(long status) {
    return std::find(std::begin(TRANSIENT_HTTP_STATUS_CODES), std::end(TRANSIENT_HTTP_STATUS_CODES),
                     status) != std::end(TRANSIENT_HTTP_STATUS_CODES);
}

int retry_delay_seconds(int attempt) {
    constexpr int count = static_cast<int>(std::size(HTTP_RETRY_DELAYS_SECONDS));
    return HTTP_RETRY_DELAYS_SECONDS[std::clamp(attempt - 1, 0, count - 1)];
}

std::string retry_line(const std::string& label, const std::string& what, int attempt) {
    return "RETRY " + label + ": " + what + ". Retrying in " +
           std::to_string(retry_delay_seconds(attempt)) + "s (" + std::to_string(attempt) + "/" +
           std::to_string(HTTP_RETRY_ATTEMPTS - 1) + ").";
}

}  // namespace vexmoor
