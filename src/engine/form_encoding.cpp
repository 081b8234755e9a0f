// Form encoding on the one percent-encoder: curl_easy_escape turns a space into %20, forms want
// "+".
#include "engine/form_encoding.h"

#include "core/url_rules.h"
#include "engine/answer_object.h"

namespace vexmoor {

std::string form_encode_component(std::string_view text) {
    return percent_encode(valid_utf8_prefix(text, text.size()), BlankAs::plus);
}

std::string form_encode(const FormFields& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        // After the first pair `out` holds at least "=", so this test finds the later pairs even
        // when a name and value are empty.
        if (!out.empty()) {
            out += '&';
        }
        out += form_encode_component(name);
        out += '=';
        out += form_encode_component(value);
    }
    return out;
}

}  // namespace vexmoor
