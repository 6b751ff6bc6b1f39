// How CreateObjects makes the shared objects: by default the real classes; a test makes one fail.
#pragma once

#include <memory>

namespace kstConfig {
class Settings;
}
namespace kstData {
class Store;
class Patches;
class Ratings;
}
namespace kstSOAP {
class SOAP;
}
namespace xml {
class Document;
}

namespace Kestrune {

class SysInfo;

class ObjectFactory {
public:
    virtual ~ObjectFactory() = default;
    // Each either returns the new object, returns null (no object resulted) or throws.
    virtual std::unique_ptr<kstData::Store> CreateStore();
    virtual std::unique_ptr<kstData::Patches> CreatePatches();
    virtual std::unique_ptr<kstData::Ratings> CreateRatings();
    virtual std::unique_ptr<kstSOAP::SOAP> CreateSOAP();
    virtual std::unique_ptr<xml::Document> CreateDocument();
    virtual std::unique_ptr<kstConfig::Settings> CreateSettings();
    virtual std::unique_ptr<SysInfo> CreateSysInfo();
};

} // namespace Kestrune
