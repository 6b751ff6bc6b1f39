// The client's data: the stores on disk, the patch and rating objects, and the documents loaded from
// them that the views, the search and the data update work on. CreateObjects makes each object;
// until then, and after the program's close, reaching one is the error "object not set".
#pragma once

#include "com/error.h"

#include <memory>
#include <optional>
#include <string>

namespace kstData {
class Store;
class Patches;
class Ratings;
}
namespace xml {
class Document;
}

namespace Kestrune {

// New data that read as it should, and that the store's file could not be written with.
class DataNotKept : public com::Error {
public:
    using com::Error::Error;
};

class ObjectFactory;

// The objects of DataStores, in the order CreateObjects makes them.
enum class DataObject {
    AppDataStore,
    GameDataStore,
    DriverDataStore,
    Patches,
    Ratings,
    AppDataDOM,
    UserDataDOM,
    SearchTypesDOM,
    SearchOptionsDOM,
    SearchResultsDOM,
};

class DataStores {
public:
    DataStores();
    ~DataStores();
    DataStores(const DataStores &) = delete;
    DataStores &operator=(const DataStores &) = delete;

    // Makes the object through the factory, in place of one made before; false when the factory
    // gave none (it may also throw).
    bool Create(DataObject object, ObjectFactory &factory);
    bool Has(DataObject object) const;
    // The program's close: the stores and the documents go (the patch and rating objects stay).
    void Release();

    // The application data, the installed games' and the installed drivers' stores; the installed
    // data's store of the drivers or of the games.
    kstData::Store &AppDataStore();
    kstData::Store &GameDataStore();
    kstData::Store &DriverDataStore();
    kstData::Store &InstalledStore(bool drivers);
    kstData::Patches &Patches();
    kstData::Ratings &Ratings();

    // The application data; the installed data of the view shown (the user data); the search types,
    // search options and search results of a run.
    xml::Document &AppDataDOM();
    xml::Document &UserDataDOM();
    xml::Document &SearchTypesDOM();
    xml::Document &SearchOptionsDOM();
    xml::Document &SearchResultsDOM();

    // The user data, loaded again from the drivers' or the games' store; false when the store's
    // text is no document.
    bool LoadUserData(bool drivers);
    // The application data loaded from its store, keeping the text it came from; false when that
    // text is no document. A store file byte for byte as this last loaded it, with the document
    // still holding that text, is not unpacked again: the same text would leave the document as it
    // is, and it is tens of megabytes to unpack where the file itself is a few.
    bool LoadApplicationData();
    // New application data, downloaded into the file `downloaded` and packed as `encrypted` and
    // `compressed` say, takes the place of the store's file and of the document once its text
    // reads as application data: a well-formed document whose root is the store's root. The file
    // is kept in the store's own form, the one the next start reads it in: as it came when the
    // forms agree and the text is UTF-8 without a byte-order mark, else the text as it was read
    // (xml::DocumentText), packed again. Otherwise com::Error says why (DataNotKept when the text
    // read as application data and only the store's file could not be written), and the store's file
    // and the document stay as they were. The downloaded file goes either way.
    void TakeApplicationData(const std::string &downloaded, bool encrypted, bool compressed);
    // Where new application data is downloaded: beside the store's file, which it replaces once it
    // has loaded.
    std::string DownloadedApplicationData();
    // A download that an update cut short left at that name (killed after the new data took the
    // file's place, or before): the start takes it away, a file or a link (never followed). A
    // folder there stays for the next update to name.
    void RemoveLeftDownload();

private:

    template <typename Self, typename Use>
    static bool WithSlot(Self &self, DataObject object, Use &&use);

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
    // What LoadApplicationData last loaded: the file's bytes, and the text the document kept of it.
    std::optional<std::string> m_appDataFile;
    std::weak_ptr<const std::string> m_appDataText;
};

} // namespace Kestrune
