#include "makechart/catalogues/catalogue_folders.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "makechart/catalogues/table_folder.h"
#include "makechart/catalogues/tycho2_catalogue.h"
#include "makechart/catalogues/ucac4_catalogue.h"
#include "makechart/catalogues/variable_catalogue.h"

namespace makechart {

namespace {

bool holds(const std::filesystem::path& folder, bool (*wanted)(const std::filesystem::path&)) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (wanted(it->path()) && it->is_regular_file(ec)) {
            return true;
        }
    }
    return false;
}

std::string folderName(const std::filesystem::path& folder) {
    return (folder.filename().empty() ? folder.parent_path().filename() : folder.filename())
        .string();
}

CatalogueFolder describe(const std::filesystem::path& folder, CatalogueKind kind) {
    CatalogueFolder f;
    f.kind = kind;
    f.path = folder;
    f.name = kind == CatalogueKind::ucac4    ? "UCAC4"
             : kind == CatalogueKind::tycho2 ? "Tycho-2"
                                             : folderName(folder);
    return f;
}

// The catalogue folders directly inside a folder, UCAC4 first, then Tycho-2,
// then tables by name.
std::vector<CatalogueFolder> catalogueFoldersIn(const std::filesystem::path& root) {
    std::vector<std::filesystem::path> dirs;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(root, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (it->is_directory(ec)) {
            dirs.push_back(it->path());
        }
    }
    std::sort(dirs.begin(), dirs.end());
    std::vector<CatalogueFolder> out;
    for (const std::filesystem::path& d : dirs) {
        if (const std::optional<CatalogueKind> kind = catalogueKind(d)) {
            out.push_back(describe(d, *kind));
        }
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const CatalogueFolder& a, const CatalogueFolder& b) {
                         return static_cast<int>(a.kind) < static_cast<int>(b.kind);
                     });
    return out;
}

}  // namespace

std::filesystem::path defaultCatalogueRoot() {
    const std::filesystem::path user = userDataFolder();
    return user.empty() ? user : user / "catalogues";
}

std::optional<CatalogueKind> catalogueKind(const std::filesystem::path& folder) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        return std::nullopt;
    }
    if (std::filesystem::is_directory(folder / "u4b", ec) && firstUcac4Zone(folder / "u4b") > 0) {
        return CatalogueKind::ucac4;
    }
    if (std::filesystem::is_regular_file(folder / "tyc2.dat", ec) ||
        std::filesystem::is_regular_file(folder / "catalog.dat", ec)) {
        return CatalogueKind::tycho2;
    }
    if (holds(folder, isTableFileName)) {
        return CatalogueKind::tables;
    }
    // Zone files unpacked straight into the folder, looked for last.
    if (firstUcac4Zone(folder) > 0) {
        return CatalogueKind::ucac4;
    }
    return std::nullopt;
}

std::vector<CatalogueFolder> findCatalogueFolders(const std::vector<std::filesystem::path>& given,
                                                  const std::filesystem::path& root) {
    if (given.empty()) {
        std::error_code ec;
        return root.empty() || !std::filesystem::is_directory(root, ec)
                   ? std::vector<CatalogueFolder>{}
                   : catalogueFoldersIn(root);
    }
    std::vector<CatalogueFolder> out;
    for (const std::filesystem::path& g : given) {
        std::error_code ec;
        if (!std::filesystem::is_directory(g, ec)) {
            throw DataError(g.string() + ": no such catalogue folder");
        }
        if (const std::optional<CatalogueKind> kind = catalogueKind(g)) {
            out.push_back(describe(g, *kind));
            continue;
        }
        const std::vector<CatalogueFolder> inside = catalogueFoldersIn(g);
        if (inside.empty()) {
            throw DataError(g.string() +
                            ": holds no catalogue (UCAC4's u4b/, Tycho-2's tyc2.dat, or tables)");
        }
        out.insert(out.end(), inside.begin(), inside.end());
    }
    return out;
}

std::unique_ptr<CatalogueSource> openCatalogueFolder(const CatalogueFolder& folder,
                                                     std::function<void(const std::string&)> warn) {
    switch (folder.kind) {
        case CatalogueKind::ucac4:
            return std::make_unique<Ucac4Catalogue>(folder.path, std::move(warn));
        case CatalogueKind::tycho2:
            return std::make_unique<Tycho2Catalogue>(folder.path, std::move(warn));
        case CatalogueKind::tables:
            break;
    }
    return std::make_unique<TableFolderCatalogue>(folder.path, std::move(warn));
}

}  // namespace makechart
