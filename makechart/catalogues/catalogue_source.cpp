#include "makechart/catalogues/catalogue_source.h"

namespace makechart {

namespace {

struct ListSink : StarSink {
    std::vector<CatalogueStar> stars;
    void take(CatalogueStar& star) override { stars.push_back(std::move(star)); }
};

}  // namespace

std::vector<CatalogueStar> CatalogueSource::starsInCone(double raDeg, double decDeg,
                                                        double radiusDeg, double faintestMag) {
    ListSink sink;
    readCone(raDeg, decDeg, radiusDeg, faintestMag, sink);
    nameStars(sink.stars);
    return std::move(sink.stars);
}

}  // namespace makechart
