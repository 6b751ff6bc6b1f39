#include "services/datastores.h"

#include "com/error.h"
#include "files/wholefile.h"
#include "kstData/patches.h"
#include "kstData/ratings.h"
#include "kstData/store.h"
#include "objects_p.h"
#include "services/applicationdata.h"
#include "services/client.h"
#include "services/objectfactory.h"
#include "xml/xml.h"

#include <new>

#include <unistd.h>

namespace Kestrune {

namespace {

// A data file's bytes as they are on disk; nothing when it cannot be read, or is no regular file
// as the store reads it.
std::optional<std::string> FileBytes(const std::string &path)
{
    std::string bytes;
    if (path.empty() || files::ReadPlainFile(path, kstData::Store::kMaxDataFileBytes, bytes))
        return std::nullopt;
    return bytes;
}

// What the factory makes for a slot of each type.
std::unique_ptr<kstData::Store> Make(ObjectFactory &factory, const std::unique_ptr<kstData::Store> &)
{
    return factory.CreateStore();
}
std::unique_ptr<kstData::Patches> Make(ObjectFactory &factory, const std::unique_ptr<kstData::Patches> &)
{
    return factory.CreatePatches();
}
std::unique_ptr<kstData::Ratings> Make(ObjectFactory &factory, const std::unique_ptr<kstData::Ratings> &)
{
    return factory.CreateRatings();
}
std::unique_ptr<xml::Document> Make(ObjectFactory &factory, const std::unique_ptr<xml::Document> &)
{
    return factory.CreateDocument();
}

} // namespace

DataStores::DataStores() = default;
DataStores::~DataStores() = default;

// Calls `use` with the slot of the object: the one place that maps an object to its member.
template <typename Self, typename Use>
bool DataStores::WithSlot(Self &self, DataObject object, Use &&use)
{
    switch (object) {
    case DataObject::AppDataStore:
        return use(self.objAppDataStore);
    case DataObject::GameDataStore:
        return use(self.objGameDataStore);
    case DataObject::DriverDataStore:
        return use(self.objDriverDataStore);
    case DataObject::Patches:
        return use(self.objPatches);
    case DataObject::Ratings:
        return use(self.objRatings);
    case DataObject::AppDataDOM:
        return use(self.objAppDataDOM);
    case DataObject::UserDataDOM:
        return use(self.objUserDataDOM);
    case DataObject::SearchTypesDOM:
        return use(self.objSearchTypesDOM);
    case DataObject::SearchOptionsDOM:
        return use(self.objSearchOptionsDOM);
    case DataObject::SearchResultsDOM:
        return use(self.objSearchResultsDOM);
    }
    return false;
}

bool DataStores::Create(DataObject object, ObjectFactory &factory)
{
    return WithSlot(*this, object, [&factory](auto &slot) {
        slot = Make(factory, slot);
        return slot != nullptr;
    });
}

bool DataStores::Has(DataObject object) const
{
    return WithSlot(*this, object, [](const auto &slot) { return slot != nullptr; });
}

void DataStores::Release()
{
    objAppDataStore.reset();
    objGameDataStore.reset();
    objDriverDataStore.reset();
    objSearchResultsDOM.reset();
    objSearchOptionsDOM.reset();
    objSearchTypesDOM.reset();
    objAppDataDOM.reset();
    objUserDataDOM.reset();
    m_appDataFile.reset();
    m_appDataText.reset();
}

kstData::Store &DataStores::AppDataStore() { return detail::Need(objAppDataStore); }
kstData::Store &DataStores::GameDataStore() { return detail::Need(objGameDataStore); }
kstData::Store &DataStores::DriverDataStore() { return detail::Need(objDriverDataStore); }
kstData::Store &DataStores::InstalledStore(bool drivers) { return drivers ? DriverDataStore() : GameDataStore(); }
kstData::Patches &DataStores::Patches() { return detail::Need(objPatches); }
kstData::Ratings &DataStores::Ratings() { return detail::Need(objRatings); }
xml::Document &DataStores::AppDataDOM() { return detail::Need(objAppDataDOM); }
xml::Document &DataStores::UserDataDOM() { return detail::Need(objUserDataDOM); }
xml::Document &DataStores::SearchTypesDOM() { return detail::Need(objSearchTypesDOM); }
xml::Document &DataStores::SearchOptionsDOM() { return detail::Need(objSearchOptionsDOM); }
xml::Document &DataStores::SearchResultsDOM() { return detail::Need(objSearchResultsDOM); }

bool DataStores::LoadUserData(bool drivers) { return UserDataDOM().LoadXml(InstalledStore(drivers).ReadData()); }

bool DataStores::LoadApplicationData()
{
    xml::Document &data = AppDataDOM();
    kstData::Store &store = AppDataStore();
    // Read before the store reads it: a file replaced meanwhile differs next time and is read again.
    std::optional<std::string> file = FileBytes(store.DataFile());
    const std::shared_ptr<const std::string> held = data.LoadedText();
    if (file && file == m_appDataFile && held && held == m_appDataText.lock())
        return true;
    m_appDataFile.reset();
    m_appDataText.reset();
    if (!data.LoadKeepingText(store.ReadData()))
        return false;
    m_appDataFile = std::move(file);
    m_appDataText = data.LoadedText();
    return true;
}

std::string DataStores::DownloadedApplicationData() { return AppDataStore().DataFile() + ".new"; }

void DataStores::RemoveLeftDownload()
{
    if (!AppDataStore().DataFile().empty())
        ::unlink(DownloadedApplicationData().c_str());
}

void DataStores::TakeApplicationData(const std::string &downloaded, bool encrypted, bool compressed)
{
    struct Gone {
        const std::string &path;
        ~Gone() { ::unlink(path.c_str()); }
    } gone{downloaded};
    const auto fail = [](const std::string &why) {
        throw com::Error(ClientError, com::Source(ProjectTitle, "DataStores", "TakeApplicationData"), why);
    };
    kstData::Store &store = AppDataStore();
    std::optional<std::string> bytes;
    xml::Document fresh;
    bool readsAsItStands = false;
    try {
        bytes = FileBytes(downloaded);
        if (!bytes)
            fail("The downloaded data " + downloaded + " cannot be read");
        // Checked in a document of its own: the one in use stays until the new one has loaded.
        std::string text = store.ReadDataFrom(downloaded, encrypted, compressed);
        // Data in another encoding than the data files' (UTF-8, no byte-order mark) is stored as the
        // text it was read as, which every reader of the file reads alike.
        readsAsItStands = xml::ReadsAsItStands(text);
        if (!fresh.LoadKeepingText(std::move(text)))
            fail("The downloaded data is not a document: " + fresh.ParseError());
    } catch (const std::bad_alloc &) {
        fail("There is not enough memory to read the downloaded data");
    }
    if (const auto root = RootName(fresh); root != store.XMLRoot())
        fail("The downloaded data is not application data: its root is " + root.value_or("missing"));
    const bool asSent = encrypted == store.Encrypt() && compressed == store.Compress() && readsAsItStands;
    try {
        store.ReplaceData(*fresh.LoadedText(), asSent ? std::optional<std::string_view>(*bytes) : std::nullopt);
    } catch (const com::Error &e) {
        throw DataNotKept(e.Number(), e.Source(), e.Description());
    }
    AppDataDOM() = fresh;
    m_appDataFile = asSent ? std::move(bytes) : FileBytes(store.DataFile());
    m_appDataText = AppDataDOM().LoadedText();
}

} // namespace Kestrune
