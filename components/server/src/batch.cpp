/*
 * Collects per-application data from the server in batches. The public GetPatchData and
 * GetRatingData each pass Private::Gather a request name, the reply element to keep and the root
 * name of the result. Gather reads the a_id of every `a` element in the installed XML and sends
 * one request per batch through Communicate. It copies every matching reply element, in order,
 * under one new root.
 */
#include "kstSOAP/soap.h"

#include "general_p.h"
#include "request_p.h"
#include "soap_p.h"

#include "xml/xml.h"

#include <algorithm>
#include <vector>

namespace kstSOAP {

std::string SOAP::Private::Gather(std::string_view installedXml, int16_t batch, std::string_view requestName,
                                  std::string_view element, std::string_view rootName,
                                  const std::function<void()> &betweenRequests)
{
    xml::Document installed;
    if (!installed.LoadXml(installedXml))
        throw com::Error(InstalledXmlError, "", "The installed data is not well-formed: " + installed.ParseError());
    xml::Document result;
    xml::Node root = result.CreateElement(rootName);
    result.SetDocumentElement(root);

    std::vector<std::string> ids;
    // Every `a` at any depth counts; one without a_id still takes a place in the list as an empty
    // identifier.
    for (const xml::Node &application : installed.DocumentElement().SelectNodes("//a"))
        ids.push_back(application.GetAttribute("a_id").value_or(""));
    // Checked only when there is something to send, so no installed applications give an empty
    // root even with a batch of 0; without it a batch of 0 would never move first forward.
    if (!ids.empty() && batch < 1)
        throw com::Error(detail::InvalidArgumentError, "", "The batch size must be 1 or more");

    // With 23 identifiers and a batch of 10 the requests carry items 0-9, 10-19 and 20-22, and
    // betweenRequests runs twice, before the second and the third.
    for (size_t first = 0; first < ids.size(); first += static_cast<size_t>(batch)) {
        if (first > 0 && betweenRequests)
            betweenRequests();
        const size_t last = std::min(ids.size(), first + static_cast<size_t>(batch));
        std::string list;
        for (size_t i = first; i < last; ++i)
            list += (i > first ? "," : "") + ids[i];
        const xml::Document reply =
            Communicate(detail::RequestElement(requestName).Add("session_id", sessionId).Add("app_list", list).Text())
                .document;
        // A failing request throws out of the loop, and the elements gathered so far are dropped
        // with result.
        for (const xml::Node &found : reply.DocumentElement().SelectNodes("//" + std::string(element)))
            root.AppendChild(result.ImportNode(found, true));
    }
    return result.Xml();
}

std::string SOAP::GetPatchData(std::string_view installedXml, int16_t batch,
                               const std::function<void()> &betweenRequests)
{
    return detail::Guarded("SOAP", "GetPatchData", [&] {
        return d->Gather(installedXml, batch, "kst_getpatchdata", "a", "update_data", betweenRequests);
    });
}

std::string SOAP::GetRatingData(std::string_view installedXml, int16_t batch,
                                const std::function<void()> &betweenRequests)
{
    return detail::Guarded("SOAP", "GetRatingData", [&] {
        return d->Gather(installedXml, batch, "kst_getratingdata", "r", "rating_data", betweenRequests);
    });
}

} // namespace kstSOAP
