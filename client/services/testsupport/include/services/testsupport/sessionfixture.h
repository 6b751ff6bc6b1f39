// A client with its objects made over a temporary folder, talking to test servers (plain or HTTPS),
// its program folder holding a copy of a program of this build named "kestrune", and download
// argument files written to a private folder.
#pragma once

#include "services/testsupport/fakes.h"

#include "kstData/store.h"
#include "kstSOAP/soap.h"
#include "services/basconnect.h"
#include "testserver/certificates.h"
#include "testserver/testserver.h"

#include <cstdlib>
#include <filesystem>

namespace Kestrune::test {

class SessionFactory final : public ObjectFactory {
public:
    SessionFactory(std::string folder, std::string caPem) : m_test(folder), m_caPem(std::move(caPem)) {}
    std::unique_ptr<kstConfig::Settings> CreateSettings() override { return m_test.CreateSettings(); }
    std::unique_ptr<SysInfo> CreateSysInfo() override { return m_test.CreateSysInfo(); }
    std::unique_ptr<kstSOAP::SOAP> CreateSOAP() override
    {
        kstSOAP::Environment environment;
        environment.trustedCaPem = m_caPem;
        return std::make_unique<kstSOAP::SOAP>(environment);
    }

private:
    TestFactory m_test;
    std::string m_caPem;
};

struct SessionFixture : ClientFixture {
    explicit SessionFixture(bool https = false)
    {
        if (https) {
            certificates = testserver::TestCertificates::Generate();
            options.tls = &certificates;
        }
        server = std::make_unique<testserver::TestServer>(options);
        server->AddUser("ann", "secret");
        SessionFactory factory(tmp.Path(), https ? certificates.caPem : "");
        made = CreateObjects(*client, factory);
        client->Session().SetServer({server->Domain(), https ? "https" : "http"}, true);
        client->Program().SetInstallFolder(tmp.Folder("install"));
        std::filesystem::copy_file("/proc/self/exe", client->Program().InstallFolder() + "/kestrune");
        argumentFolder = tmp.Folder("runtime");
        ::setenv("XDG_RUNTIME_DIR", argumentFolder.c_str(), 1);
        client->Settings().SetPatchPath(tmp.Folder("patches"));
    }

    // The fields of the argument file the last download tool start was given.
    std::vector<std::string> LastToolFields()
    {
        if (desktop.started.empty() || desktop.started.back().arguments.size() != 1)
            return {};
        std::string text;
        std::FILE *file = std::fopen(desktop.started.back().arguments[0].c_str(), "r");
        if (!file)
            return {};
        char buffer[4096];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, got);
        std::fclose(file);
        std::vector<std::string> fields;
        size_t start = 0;
        for (size_t bar; (bar = text.find('|', start)) != std::string::npos; start = bar + 1)
            fields.push_back(text.substr(start, bar - start));
        fields.push_back(text.substr(start));
        return fields;
    }

    testserver::TestCertificates certificates;
    testserver::ServerOptions options;
    std::unique_ptr<testserver::TestServer> server;
    bool made = false;
    std::string argumentFolder;
};

} // namespace Kestrune::test
