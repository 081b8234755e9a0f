// The one speaker of the storage service's JSON API: sign-in, folders, upload check, chunks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vexmoor {

class StopEvent;

inline constexpr std::int64_t CHUNK_BYTES = 33554432;  // 32 MiB
inline constexpr long REQUEST_CONNECT_TIMEOUT_SECONDS = 10;
inline constexpr long REQUEST_READ_TIMEOUT_SECONDS = 300;
inline constexpr int HTTP_RETRY_ATTEMPTS = 6;
inline constexpr int HTTP_RETRY_DELAYS_SECONDS[] = {2, 5, 10, 20, 30};
inline constexpr int TRANSIENT_HTTP_STATUS_CODES[] = {408, 425, 429, 500, 502, 503,
                                                      504, 520, 521, 522, 523, 524};

// Every answer body as a map: the JSON object, {} for other JSON, {"error": first 500 chars}
// for anything that is not JSON.
using AnswerObject = nlohmann::ordered_json;

enum class UploadStatus {
    skipped,  // the service already has the file; nothing more was sent
    uploaded,
};

struct UploadResult {
    UploadStatus status = UploadStatus::uploaded;
    AnswerObject payload;  // the answer that decided it, or {"ok": true}
};

using LogCallback = std::function<void(const std::string& line)>;
using ProgressCallback = std::function<void(std::int64_t sent, std::int64_t total)>;
// Waits between retries; the default is sleep_with_stop. Tests replace it to keep the
// specified delays without spending them.
using RetrySleeper = std::function<void(double seconds, const StopEvent* stop_event)>;

class HttpSharedState;
class UploadBudget;

struct StorageClientOptions {
    std::string ca_file;   // empty: the system trust store
    RetrySleeper sleeper;  // empty: sleep_with_stop
    // Clients made with the same shared state share one sign-in (its cookies), each over its
    // own connection; empty: the client's own.
    std::shared_ptr<HttpSharedState> shared_http;
    // The run's stop flag: when set, it ends any retry wait of any request with "Backup
    // stopped." (a request under way is never cut). Null: only chunks look at a flag, their own.
    const StopEvent* stop_event = nullptr;
    // The upload speed limit the chunk bodies draw from, shared with every other client that
    // sends at the same time; empty: none.
    std::shared_ptr<UploadBudget> upload_budget;
};

class StorageClient {
  public:
    explicit StorageClient(std::string_view base_url, LogCallback log = {},
                           StorageClientOptions options = {});
    ~StorageClient();
    StorageClient(const StorageClient&) = delete;
    StorageClient& operator=(const StorageClient&) = delete;

    AnswerObject login(const std::string& username, const std::string& password);
    void mkdir(const std::string& parent_path, const std::string& name);
    void ensure_folder_path(const std::string& remote_path);
    AnswerObject upload_check(const std::string& target_path, const std::string& rel_path,
                              std::int64_t size);
    UploadResult upload_file(const std::string& target_path, const std::string& rel_path,
                             const std::filesystem::path& local_path, const StopEvent* stop_event,
                             const ProgressCallback& progress);

    [[nodiscard]] std::string api_url(std::string_view path) const;
    [[nodiscard]] const std::string& base_url() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vexmoor
