// Where the deep catalogues a user downloaded are found: one folder a
// catalogue under $XDG_DATA_HOME/lyran/catalogues/ (by default
// ~/.local/share/lyran/catalogues/), or the folders named on the command line.
// The kind of each folder is told from what it holds: UCAC4's zone files
// (u4b/z001 ...), Tycho-2's tyc2.dat, or tables (.csv, .tsv).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "makechart/catalogues/catalogue_source.h"

namespace makechart {

enum class CatalogueKind { ucac4, tycho2, tables };

struct CatalogueFolder {
    CatalogueKind kind = CatalogueKind::tables;
    std::filesystem::path path;
    // The catalogue's name on a chart's heading: "UCAC4", "Tycho-2", or a
    // tables folder's own name.
    std::string name;
};

// $XDG_DATA_HOME/lyran/catalogues when XDG_DATA_HOME is an absolute path, else
// $HOME/.local/share/lyran/catalogues; empty when neither is set.
std::filesystem::path defaultCatalogueRoot();

// The kind of catalogue a folder holds; nothing for a folder of none.
std::optional<CatalogueKind> catalogueKind(const std::filesystem::path& folder);

// The catalogue folders to read: each of given that is a catalogue itself or
// the catalogues in it (a folder like the default root); without given, those
// in root (none when root does not exist). In the order they are merged: the
// given order, else UCAC4, Tycho-2, then tables by name. Throws DataError for
// a given folder that is neither.
std::vector<CatalogueFolder> findCatalogueFolders(const std::vector<std::filesystem::path>& given,
                                                  const std::filesystem::path& root);

// Opens a folder's catalogue. Throws DataError when it cannot be read.
std::unique_ptr<CatalogueSource> openCatalogueFolder(
    const CatalogueFolder& folder, std::function<void(const std::string&)> warn = {});

}  // namespace makechart
