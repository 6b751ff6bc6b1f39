// The client's data: the stores on disk, the patch and rating objects, and the documents loaded from
// them that the views, the search and the data update work on. Made by CreateObjects; null until then.
#pragma once

#include "xml/xml.h"

#include <memory>

namespace kstData {
class Store;
class Patches;
class Ratings;
}

namespace Kestrune {

class DataStores {
public:
    DataStores();
    ~DataStores();
    DataStores(const DataStores &) = delete;
    DataStores &operator=(const DataStores &) = delete;

    std::unique_ptr<kstData::Store> objAppDataStore;
    std::unique_ptr<kstData::Store> objGameDataStore;
    std::unique_ptr<kstData::Store> objDriverDataStore;
    std::unique_ptr<kstData::Patches> objPatches;
    std::unique_ptr<kstData::Ratings> objRatings;
    std::unique_ptr<xml::Document> objAppDataDOM;
    std::unique_ptr<xml::Document> objUserDataDOM;
    std::unique_ptr<xml::Document> objSearchTypesDOM;
    std::unique_ptr<xml::Document> objSearchOptionsDOM;
    std::unique_ptr<xml::Document> objSearchResultsDOM;
    // The search type the search run is on: a node of objSearchTypesDOM.
    xml::Node objSearchType;
};

} // namespace Kestrune
