/*
 * Sends one request element to the server and returns its unwrapped payload. Communicate checks
 * that the request is well-formed XML and takes its root name for matching the reply. It
 * optionally encrypts and Base64-encodes the text, then connects through a SOAP client (WSDL_URL
 * set) or the environment's local object. It hands the reply, with the same codec objects, to
 * UnwrapReply.
 */
#include "soap_p.h"

#include "general_p.h"
#include "unwrap_p.h"

#include "codec/codec.h"
#include "codec/keysource.h"
#include "soap/client.h"
#include "xml/xml.h"

namespace kstSOAP {

detail::Payload SOAP::Private::Communicate(const std::string &request)
{
    return detail::Guarded("SOAP", "Communicate", [&] {
        const codec::Encryptor encryptor(environment.keys ? environment.keys : codec::RegistryKeySource());
        const codec::Encoder encoder;
        const codec::Compressor compressor(detail::MaxPayload);

        xml::Document document;
        // Parsed before any connection is made, so a malformed request sends nothing.
        if (!document.LoadXml(request))
            throw com::Error(RequestXmlError, "", "The request is not well-formed XML: " + document.ParseError());
        const std::string requestName = detail::BaseName(document.DocumentElement().NodeName());

        std::string text = request;
        if (encrypt)
            text = encoder.Base64Encode(encryptor.Encrypt(text));

        std::unique_ptr<soap::Remote> remote;
        if (!wsdlUrl.empty()) {
            auto client = std::make_unique<soap::Client>(environment.trustedCaPem);
            client->Init(wsdlUrl, remoteObject);
            soap::ConnectorProperties &connector = client->Connector();
            connector.Timeout = timeout;
            connector.UseProxy = proxyEnable;
            // The proxy name and port are given to the client only when the proxy is on.
            if (proxyEnable) {
                connector.ProxyServer = proxyName;
                connector.ProxyPort = proxyPort;
            }
            remote = std::move(client);
        } else {
            if (environment.createLocalObject)
                remote = environment.createLocalObject(remoteObject);
            // Both a missing factory and a factory that answers null end here.
            if (!remote)
                throw com::Error(detail::CannotCreateObjectError, "",
                                 "There is no local server object " + remoteObject + " on this computer");
        }
        std::string reply = remote->Connect(text);
        return detail::UnwrapReply(std::move(reply), requestName, {encryptor, encoder, compressor});
    });
}

} // namespace kstSOAP
