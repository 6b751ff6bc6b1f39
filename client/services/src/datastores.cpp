#include "services/datastores.h"

#include "kstData/patches.h"
#include "kstData/ratings.h"
#include "kstData/store.h"
#include "objects_p.h"
#include "services/objectfactory.h"
#include "xml/xml.h"

namespace Kestrune {

namespace {

template <typename T>
bool Made(std::unique_ptr<T> &slot, std::unique_ptr<T> made)
{
    slot = std::move(made);
    return slot != nullptr;
}

} // namespace

DataStores::DataStores() = default;
DataStores::~DataStores() = default;

bool DataStores::Create(DataObject object, ObjectFactory &factory)
{
    switch (object) {
    case DataObject::AppDataStore:
        return Made(objAppDataStore, factory.CreateStore());
    case DataObject::GameDataStore:
        return Made(objGameDataStore, factory.CreateStore());
    case DataObject::DriverDataStore:
        return Made(objDriverDataStore, factory.CreateStore());
    case DataObject::Patches:
        return Made(objPatches, factory.CreatePatches());
    case DataObject::Ratings:
        return Made(objRatings, factory.CreateRatings());
    case DataObject::AppDataDOM:
        return Made(objAppDataDOM, factory.CreateDocument());
    case DataObject::UserDataDOM:
        return Made(objUserDataDOM, factory.CreateDocument());
    case DataObject::SearchTypesDOM:
        return Made(objSearchTypesDOM, factory.CreateDocument());
    case DataObject::SearchOptionsDOM:
        return Made(objSearchOptionsDOM, factory.CreateDocument());
    case DataObject::SearchResultsDOM:
        return Made(objSearchResultsDOM, factory.CreateDocument());
    }
    return false;
}

bool DataStores::Has(DataObject object) const
{
    switch (object) {
    case DataObject::AppDataStore:
        return objAppDataStore != nullptr;
    case DataObject::GameDataStore:
        return objGameDataStore != nullptr;
    case DataObject::DriverDataStore:
        return objDriverDataStore != nullptr;
    case DataObject::Patches:
        return objPatches != nullptr;
    case DataObject::Ratings:
        return objRatings != nullptr;
    case DataObject::AppDataDOM:
        return objAppDataDOM != nullptr;
    case DataObject::UserDataDOM:
        return objUserDataDOM != nullptr;
    case DataObject::SearchTypesDOM:
        return objSearchTypesDOM != nullptr;
    case DataObject::SearchOptionsDOM:
        return objSearchOptionsDOM != nullptr;
    case DataObject::SearchResultsDOM:
        return objSearchResultsDOM != nullptr;
    }
    return false;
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

} // namespace Kestrune
