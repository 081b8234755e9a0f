// The program's arguments and output text elsewhere: the bytes as they are.
#include "platform/program_text.h"

namespace vexmoor {

std::vector<std::string> program_arguments(int argc, char** argv) {
    if (argc <= 1)
        return {};
    return std::vector<std::string>(argv + 1, argv + argc);
}

void write_text(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace vexmoor
