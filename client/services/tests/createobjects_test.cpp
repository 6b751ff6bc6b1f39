/*
 * Tests CreateObjects with a factory that fails at one chosen position in the sequence of thirteen
 * objects the client makes. FailingFactory counts every Create call through Next: the call whose
 * count equals failAt either throws a com::Error or returns null, and every other call defers to
 * TestFactory. Made reads back which objects the client holds, in the same order as kDescriptions.
 * Each test can then check that objects before the failure exist and none after, and that the
 * message box names the failed object.
 */
#include "services/basgeneral.h"

#include "services/testsupport/fakes.h"
#include "kstData/patches.h"
#include "kstData/ratings.h"
#include "kstData/store.h"
#include "kstSOAP/soap.h"

#include <gtest/gtest.h>

namespace Kestrune {
namespace {

using test::ClientFixture;
using test::TestFactory;

// Fails the object made at position `failAt` (1 to 13), by throwing or by giving no object.
class FailingFactory final : public TestFactory {
public:
    FailingFactory(std::string folder, int failAt, bool throws)
        : TestFactory(std::move(folder)), m_failAt(failAt), m_throws(throws)
    {
    }
    std::unique_ptr<kstData::Store> CreateStore() override { return Next() ? TestFactory::CreateStore() : nullptr; }
    std::unique_ptr<kstData::Patches> CreatePatches() override
    {
        return Next() ? TestFactory::CreatePatches() : nullptr;
    }
    std::unique_ptr<kstData::Ratings> CreateRatings() override
    {
        return Next() ? TestFactory::CreateRatings() : nullptr;
    }
    std::unique_ptr<kstSOAP::SOAP> CreateSOAP() override { return Next() ? TestFactory::CreateSOAP() : nullptr; }
    std::unique_ptr<xml::Document> CreateDocument() override
    {
        return Next() ? TestFactory::CreateDocument() : nullptr;
    }
    std::unique_ptr<kstConfig::Settings> CreateSettings() override
    {
        return Next() ? TestFactory::CreateSettings() : nullptr;
    }
    std::unique_ptr<SysInfo> CreateSysInfo() override { return Next() ? TestFactory::CreateSysInfo() : nullptr; }

private:
    // Counts calls across all seven Create methods together, so failAt picks a position in the
    // whole sequence, not within one method; Store and Document are made several times each.
    bool Next()
    {
        if (++m_made != m_failAt)
            return true;
        if (m_throws)
            throw com::Error(com::CannotCreateObjectError, "", "ActiveX component can't create object");
        return false;
    }
    int m_failAt;
    bool m_throws;
    // Starts at zero so that the first call counts as 1, matching failAt's range of 1 to 13.
    int m_made = 0;
};

// Indexed by failAt - 1, in the order the test expects the objects to be made; Made lists the same
// objects in the same order.
const char *const kDescriptions[] = {
    "kstData.Store (System Application Data)", "kstData.Store (User Game Data)",
    "kstData.Store (User Driver Data)",        "kstData.Patches",
    "kstData.Ratings",                         "kstSOAP.SOAP",
    "DOMDocument30 (System Application Data)", "DOMDocument30 (User Application Data)",
    "DOMDocument30 (Search Types Data)",       "DOMDocument30 (Search Options Data)",
    "DOMDocument30 (Search Results Data)",     "kstConfig.Settings",
    "qvxUtils.SysInfo",
};

// One flag per entry of kDescriptions, telling whether the client now holds that object.
std::vector<bool> Made(const Client &client)
{
    const DataStores &data = client.Data();
    return {data.Has(DataObject::AppDataStore),     data.Has(DataObject::GameDataStore),
            data.Has(DataObject::DriverDataStore),  data.Has(DataObject::Patches),
            data.Has(DataObject::Ratings),          client.Session().HasSoap(),
            data.Has(DataObject::AppDataDOM),       data.Has(DataObject::UserDataDOM),
            data.Has(DataObject::SearchTypesDOM),   data.Has(DataObject::SearchOptionsDOM),
            data.Has(DataObject::SearchResultsDOM), client.HasSettings(),
            client.Program().HasSystemInformation()};
}

TEST(CreateObjects, AFailureNamesItsObjectAndStopsThere)
{
    for (int failAt = 1; failAt <= 13; ++failAt) {
        // Each position is failed both ways: once by returning null and once by throwing.
        for (bool throws : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "object " << failAt << (throws ? " throws" : " is null"));
            ClientFixture fixture;
            FailingFactory factory(fixture.tmp.Path(), failAt, throws);
            EXPECT_FALSE(CreateObjects(*fixture.client, factory));
            // A failure the object raised says why after the object's name.
            EXPECT_EQ(fixture.desktop.messageBoxes,
                      std::vector<std::string>{std::string("Kestrune Client: Unable to create an instance of ") +
                                               kDescriptions[failAt - 1] +
                                               (throws ? "\r\n\r\nActiveX component can't create object" : "")});
            std::vector<bool> expected(13, false);
            // Objects before the failed one were made: for failAt 4, flags 1 to 3 are true and the
            // rest false.
            std::fill(expected.begin(), expected.begin() + failAt - 1, true);
            EXPECT_EQ(Made(*fixture.client), expected);
            // A creation failure is shown only in the message box, so no error logger exists
            // afterwards.
            EXPECT_EQ(fixture.client->Program().ErrorLog(), nullptr) << "the error entry is not called";
        }
    }
}

TEST(CreateObjects, AllMadeShowsNothing)
{
    ClientFixture fixture;
    EXPECT_TRUE(fixture.MakeObjects());
    EXPECT_TRUE(fixture.desktop.messageBoxes.empty());
    // With no failure, all thirteen objects are held.
    EXPECT_EQ(Made(*fixture.client), std::vector<bool>(13, true));
}

} // namespace
} // namespace Kestrune
