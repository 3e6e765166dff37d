// What the lettering save and the BMP export share when they replace a file:
// finding the file a name stands for through its symbolic links, telling
// whether a name still holds a file that was opened, and making a rename
// durable.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace chart {

// The file that a save under this name changes: the name itself, or, when it
// is a symbolic link, the file at the end of its chain of links (a relative
// link is taken from the folder of the link). A name that does not exist, or a
// link that points nowhere, gives the name that would be opened. A chain of
// more than 40 links gives an error.
std::filesystem::path finalLinkTarget(const std::filesystem::path& name, std::error_code& ec);

// Whether two stat results describe the same file.
bool sameFile(const struct stat& a, const struct stat& b);

// Whether the name holds (not through a link) the file that fd refers to.
bool nameHoldsFile(const std::filesystem::path& name, int fd);

// Flushes the folder that holds the file, so a rename into it survives a crash.
void syncFolderOf(const std::filesystem::path& file);

}  // namespace chart
