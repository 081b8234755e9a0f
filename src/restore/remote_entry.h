// One entry of a remote folder as the storage's WebDAV folder lists it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vexmoor {

// A child of a listed remote folder. Every field comes from the server and is untrusted:
// `name` is the decoded last segment of its href and may hold anything (a "/", "..", NUL, a
// reserved Windows name); the restore checks it before it becomes part of a local path, the
// window shows it as plain text.
struct RemoteEntry {
    std::string name;
    bool folder = false;
    std::int64_t size = 0;  // getcontentlength; 0 for folders and when not announced
    std::optional<std::int64_t> modified_unix_seconds;  // getlastmodified, when readable
    std::string etag;                                   // getetag as sent, quotes included
};

// The children of one remote folder (the folder's own entry left out), in the server's order.
struct RemoteListing {
    std::string remote_path;  // the listed folder, from the top of the storage space
    std::vector<RemoteEntry> entries;
    // Entries of the answer that were left out, each as a one-line reason (an href outside the
    // listed folder, a response without an href ...); for the activity log.
    std::vector<std::string> refused;
};

}  // namespace vexmoor
