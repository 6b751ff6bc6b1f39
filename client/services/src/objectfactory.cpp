#include "services/objectfactory.h"

#include "kstConfig/settings.h"
#include "kstData/patches.h"
#include "kstData/ratings.h"
#include "kstData/store.h"
#include "kstSOAP/soap.h"
#include "services/client.h"
#include "systeminformation_p.h"
#include "xml/xml.h"

namespace Kestrune {

std::unique_ptr<kstData::Store> ObjectFactory::CreateStore() { return std::make_unique<kstData::Store>(); }
std::unique_ptr<kstData::Patches> ObjectFactory::CreatePatches() { return std::make_unique<kstData::Patches>(); }
std::unique_ptr<kstData::Ratings> ObjectFactory::CreateRatings() { return std::make_unique<kstData::Ratings>(); }
std::unique_ptr<kstSOAP::SOAP> ObjectFactory::CreateSOAP() { return std::make_unique<kstSOAP::SOAP>(); }
std::unique_ptr<xml::Document> ObjectFactory::CreateDocument() { return std::make_unique<xml::Document>(); }
std::unique_ptr<kstConfig::Settings> ObjectFactory::CreateSettings()
{
    return std::make_unique<kstConfig::Settings>();
}
std::unique_ptr<SysInfo> ObjectFactory::CreateSysInfo() { return detail::MakeSystemInformation(); }

} // namespace Kestrune
