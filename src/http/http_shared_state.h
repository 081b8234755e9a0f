// Cookies and TLS sessions shared by several HTTP sessions that run on different threads.
#pragma once

#include <memory>

namespace vexmoor {

// Sessions made with the same shared state see one cookie jar: a sign-in made over one of them
// holds for all. Each session keeps its own connection. Thread-safe; it must outlive nothing:
// every session holds it for as long as it lives.
class HttpSharedState {
  public:
    // Raises HttpError when the HTTP client cannot set it up.
    HttpSharedState();
    ~HttpSharedState();
    HttpSharedState(const HttpSharedState&) = delete;
    HttpSharedState& operator=(const HttpSharedState&) = delete;

    // The library's own handle (a CURLSH*), for HttpSession.
    [[nodiscard]] void* native_handle() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vexmoor
