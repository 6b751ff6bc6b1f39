// Makes one call to a test server as the client makes it, in a program of its own, and tells what
// came of it on its standard output, a line each: the outcome ("taken", "error <number>", or for
// the details what was handed on), the program's peak memory in KiB, and how far the peak rose
// during the call. The hostile-reply tests start it: their server runs on threads, and a child
// forked beside them could wait for ever on a lock one of them held at the fork.
//
//   kstSOAP_call application-data|url-details <WSDL URL> <time-out ms> [<bytes of address space>]
//
// With the last argument, the call runs in an address space of that size (not under the address
// sanitizer, whose shadow memory needs terabytes of it), so that a call that would take memory
// without end fails instead of taking the machine.
#include "fixture.h"

#include "testsupport/peakmemory.h"
#include "xml/xml.h"

#include <sys/resource.h>

#include <cstdint>
#include <iostream>
#include <string>

namespace {

std::string Call(const std::string &call, const std::string &url, int32_t timeoutMs)
{
    try {
        kstSOAP::SOAP soap(kstSOAP::Environment{kstSOAP::fixture::Keys(), {}, {}});
        soap.SetWSDL_URL(url);
        soap.SetSOAPTimeout(timeoutMs);
        if (call == "application-data") {
            soap.GetApplicationData(true);
            return "taken";
        }
        // The call, then the client's read of the link, as it resolves a download.
        const std::string details = soap.URLGetDetails(7);
        xml::Document document;
        document.LoadXml(details);
        const xml::Node link = document.SelectSingleNode("//l");
        return "handed on: a link of " + std::to_string(link ? link.GetAttribute("l_link").value_or("").size() : 0) +
               " bytes, " + std::to_string(details.size()) + " bytes of details";
    } catch (const com::Error &e) {
        return "error " + std::to_string(e.Number());
    } catch (const std::exception &e) {
        return std::string("exception: ") + e.what();
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4 || argc > 5 || (std::string(argv[1]) != "application-data" && std::string(argv[1]) != "url-details")) {
        std::cerr << "usage: kstSOAP_call application-data|url-details <WSDL URL> <time-out ms> [<bytes>]\n";
        return 2;
    }
    if (argc == 5 && testsupport::kMemoryFiguresMeanSomething) {
        const auto bytes = static_cast<rlim_t>(std::stoull(argv[4]));
        const rlimit limit{bytes, bytes};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) {
            std::cerr << "the limit could not be set\n";
            return 2;
        }
    }
    const testsupport::PeakWatch peak;
    const std::string outcome = Call(argv[1], argv[2], std::stoi(argv[3]));
    const auto grown = peak.GrownKiB();
    const auto whole = testsupport::PeakResidentKiB();
    std::cout << outcome << "\n"
              << (whole ? std::to_string(*whole) : "-") << "\n"
              << (grown ? std::to_string(*grown) : "-") << "\n";
    return 0;
}
