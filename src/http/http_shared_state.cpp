// The shared cookie jar and TLS session cache: a curl share handle with one lock per kind of data.
#include "http/http_shared_state.h"

#include <curl/curl.h>

#include <array>
#include <mutex>

#include "http/curl_global.h"
#include "http/http_types.h"

namespace vexmoor {

// Lets several curl handles use one cookie store, TLS session cache and DNS cache. curl calls lock
// and unlock around its use of them, and both find the Impl through the user pointer the
// constructor registers. The kind of data picks the mutex, so work on cookies doesn't hold up a
// DNS lookup.
struct HttpSharedState::Impl {
    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        // The access mode is ignored: readers exclude each other too, since a std::mutex has no
        // shared mode.
        static_cast<Impl*>(user)->locks[static_cast<std::size_t>(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<Impl*>(user)->locks[static_cast<std::size_t>(data)].unlock();
    }
};

HttpSharedState::HttpSharedState() : impl_(std::make_unique<Impl>()) {
    global_curl_init();
    impl_->share = curl_share_init();
    if (impl_->share == nullptr) {
        throw HttpError("Could not start the HTTP client.");
    }
    curl_share_setopt(impl_->share, CURLSHOPT_LOCKFUNC, &Impl::lock);
    curl_share_setopt(impl_->share, CURLSHOPT_UNLOCKFUNC, &Impl::unlock);
    curl_share_setopt(impl_->share, CURLSHOPT_USERDATA, impl_.get());
    curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
}

HttpSharedState::~HttpSharedState() {
    if (impl_ && impl_->share != nullptr) {
        // Must run while impl_ is still alive, because curl takes these locks during the cleanup
        // itself.
        curl_share_cleanup(impl_->share);
    }
}

void* HttpSharedState::native_handle() const {
    return impl_->share;
}

}  // namespace vexmoor
