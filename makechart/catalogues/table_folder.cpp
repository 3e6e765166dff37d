#include "makechart/catalogues/table_folder.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace makechart {

namespace {

// Hands a table's stars on with the table named as their photometry's source.
class NamingSink : public StarSink {
  public:
    NamingSink(StarSink& to, const std::string& name) : to_(to), name_(name) {}
    void take(CatalogueStar& star) override {
        if (star.hasMagnitude && star.photometrySource.empty()) {
            star.photometrySource = name_;
        }
        to_.take(star);
    }

  private:
    StarSink& to_;
    const std::string& name_;
};

}  // namespace

bool isTableFileName(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".csv" || ext == ".tsv" || ext == ".tab";
}

TableFolderCatalogue::TableFolderCatalogue(const std::filesystem::path& folder,
                                           std::function<void(const std::string&)> warn)
    : folder_(folder) {
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (isTableFileName(it->path()) && it->is_regular_file(ec)) {
            files.push_back(it->path());
        }
    }
    if (ec) {
        throw DataError(folder.string() + ": cannot be listed (" + ec.message() + ")");
    }
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& p : files) {
        try {
            tables_.push_back(std::make_unique<TableCatalogue>(p, TableColumns{}));
            names_.push_back(p.filename().string());
        } catch (const DataError& e) {
            if (warn) {
                warn(std::string(e.what()) + "; the table is left out");
            }
        }
    }
    if (tables_.empty()) {
        throw DataError(folder.string() + ": no table that can be read (.csv, .tsv)");
    }
}

void TableFolderCatalogue::readCone(double raDeg, double decDeg, double radiusDeg,
                                    double faintestMag, StarSink& sink) {
    for (std::size_t i = 0; i < tables_.size(); ++i) {
        NamingSink naming(sink, names_[i]);
        tables_[i]->readCone(raDeg, decDeg, radiusDeg, faintestMag, naming);
    }
}

double TableFolderCatalogue::faintestMagnitude() const {
    double faintest = -100.0;
    for (const auto& t : tables_) {
        faintest = std::max(faintest, t->faintestMagnitude());
    }
    return faintest;
}

std::string TableFolderCatalogue::description() const {
    // The folder's own name, also when it was given with a trailing slash.
    const std::filesystem::path name =
        folder_.filename().empty() ? folder_.parent_path().filename() : folder_.filename();
    return name.string();
}

}  // namespace makechart
