// Request bodies as ASCII-only JSON with members in the service's documented order.
#include "engine/storage_requests.h"

#include "engine/form_encoding.h"
#include "engine/storage_client.h"

namespace vexmoor {
namespace {

constexpr const char* SCOPE = "home";

// ensure_ascii keeps the body plain ASCII; text that is not valid UTF-8 goes as U+FFFD rather
// than failing the request (the chunk query does the same).
std::string json_body(const AnswerObject& value) {
    return value.dump(-1, ' ', true, AnswerObject::error_handler_t::replace);
}

}  // namespace

std::string login_request_body(const std::string& username, const std::string& password) {
    return json_body(AnswerObject{{"username", username}, {"password", password}});
}

std::string mkdir_request_body(const std::string& parent_path, const std::string& name) {
    return json_body(AnswerObject{{"path", parent_path}, {"scope", SCOPE}, {"name", name}});
}

std::string upload_check_request_body(const std::string& target_path, const std::string& rel_path,
                                      std::int64_t size) {
    const AnswerObject file{{"rel_path", rel_path}, {"size", size}};
    return json_body(AnswerObject{
        {"path", target_path}, {"scope", SCOPE}, {"files", AnswerObject::array({file})}});
}

std::string upload_chunk_query(const std::string& target_path, const std::string& rel_path,
                               const std::string& upload_id, std::int64_t offset,
                               std::int64_t total_size, std::int64_t chunk_index,
                               std::int64_t chunk_count) {
    return form_encode({
        {"path", target_path},
        {"scope", SCOPE},
        {"rel_path", rel_path},
        {"upload_id", upload_id},
        {"offset", std::to_string(offset)},
        {"total_size", std::to_string(total_size)},
        {"chunk_index", std::to_string(chunk_index)},
        {"chunk_count", std::to_string(chunk_count)},
    });
}

}  // namespace vexmoor
