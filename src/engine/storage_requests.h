// The bodies and query strings of the storage API's four requests, member by member in order.
#pragma once

#include <cstdint>
#include <string>

namespace vexmoor {

// {"username": ..., "password": ...}
std::string login_request_body(const std::string& username, const std::string& password);

// {"path": parent, "scope": "home", "name": name}
std::string mkdir_request_body(const std::string& parent_path, const std::string& name);

// {"path": target, "scope": "home", "files": [{"rel_path": rel, "size": size}]}
std::string upload_check_request_body(const std::string& target_path, const std::string& rel_path,
                                      std::int64_t size);

// path, scope, rel_path, upload_id, offset, total_size, chunk_index, chunk_count, form-encoded.
std::string upload_chunk_query(const std::string& target_path, const std::string& rel_path,
                               const std::string& upload_id, std::int64_t offset,
                               std::int64_t total_size, std::int64_t chunk_index,
                               std::int64_t chunk_count);

}  // namespace vexmoor
