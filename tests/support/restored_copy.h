// A file as a backup restores it: the same bytes and extended attributes in a
// new file put under the old name (cp -a, tar --xattrs, rsync -X).
#pragma once

#include <sys/xattr.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/file_bytes.h"

namespace skyplot::testing {

// Returns the number of attributes copied.
inline int restoreWithAttributes(const std::filesystem::path& file) {
    const std::filesystem::path copy = file.string() + ".restoring";
    writeBytes(copy, readBytes(file));
    std::vector<char> names(65536);
    const ssize_t length = ::listxattr(file.c_str(), names.data(), names.size());
    int copied = 0;
    for (ssize_t at = 0; at < length;) {
        const std::string name(names.data() + at);
        at += static_cast<ssize_t>(name.size()) + 1;
        std::vector<char> value(65536);
        const ssize_t size = ::getxattr(file.c_str(), name.c_str(), value.data(), value.size());
        if (size >= 0 && ::setxattr(copy.c_str(), name.c_str(), value.data(),
                                    static_cast<std::size_t>(size), 0) == 0) {
            ++copied;
        }
    }
    std::filesystem::rename(copy, file);
    return copied;
}

}  // namespace skyplot::testing
