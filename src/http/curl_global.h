// libcurl's process-wide set-up, done once by whichever HTTP object comes first.
#pragma once

#include <curl/curl.h>

#include <mutex>

namespace vexmoor {

inline void global_curl_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace vexmoor
