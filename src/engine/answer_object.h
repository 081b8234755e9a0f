// How the storage service's answer bodies are read: the answer object and the "set" rule.
#pragma once

#include <string>
#include <string_view>

#include "engine/storage_client.h"

namespace vexmoor {

// The body as a map: a JSON object as it is, any other JSON as {}, anything that is not JSON
// as {"error": its first 500 characters (code points; invalid UTF-8 read as U+FFFD)}.
AnswerObject parse_answer_object(std::string_view body);

// Present and neither false, null, 0, "", [] nor {}.
bool member_is_set(const AnswerObject& answer, std::string_view name);

// The "error" member as text when it is set (a non-text value in its JSON form), else fallback.
std::string answer_error_or(const AnswerObject& answer, std::string_view fallback);

// The text with every invalid UTF-8 sequence replaced by U+FFFD, cut after max_code_points.
std::string valid_utf8_prefix(std::string_view text, std::size_t max_code_points);

}  // namespace vexmoor
