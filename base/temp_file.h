// The temporary files a whole file is written through before it is renamed
// into place, and how a later run tells the ones a killed run left behind
// from anybody else's files.
//
// A temporary file of ours is locked (flock) by the run writing it from the
// moment it is made to its rename, and carries a mark: an extended attribute
// that names the file itself (its device, inode and birth time), so a copy
// restored with its attributes is another file and not ours. A file left at a
// temporary name counts as ours only when it is a regular file with one
// name, owned by the user running (or by the file it was to replace), not
// locked, and marked; on a file system that keeps no user attributes, its name
// must follow one of our own patterns instead of the mark.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>

namespace lyran {

// Whether the name is that of an output file's temporary file:
// ".NAME.lyran-XXXXXX", the X six letters or digits.
bool isOutputTempName(std::string_view fileName);

// Marks the open file as a temporary file of ours; takes the mark off again.
void markOwnTemp(int fd);
void unmarkOwnTemp(int fd);

// Removes the file at the name when it is a temporary file of ours that a
// run left behind (see above). `patternName` says the name follows one of our
// own patterns; `alsoOwner` is a second owner to accept. Returns whether it
// was removed.
bool removeStaleOwnTemp(const std::filesystem::path& name, bool patternName,
                        std::optional<uid_t> alsoOwner = std::nullopt);

// Removes every output file's temporary file in the folder that a run left
// behind.
void removeStaleOutputTemps(const std::filesystem::path& folder);

struct OwnTempFile {
    std::filesystem::path path;
    int fd = -1;  // -1 when none could be made; errno says why
};

// Gives the open file the permissions a newly created file gets (0666 less
// the umask), where the temporary file has its owner's only.
void giveNewFileMode(int fd);

// Makes a new temporary file for `target` beside it (".NAME.lyran-XXXXXX",
// readable by its owner only), locked and marked, after removing the ones
// earlier runs left in that folder.
OwnTempFile createOutputTemp(const std::filesystem::path& target);

}  // namespace lyran
