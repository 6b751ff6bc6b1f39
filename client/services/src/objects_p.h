// Reaching the shared objects from a module routine: a missing object or document element is the
// error "Object variable or With block variable not set", reported through the routine's error path
// like any other failure.
#pragma once

#include "com/error.h"
#include "kit/kithost.h"
#include "services/client.h"
#include "services/desktop.h"
#include "xml/xml.h"

#include <memory>
#include <string>

namespace kstSOAP {
class SOAP;
}

namespace Kestrune::detail {

[[noreturn]] inline void ObjectNotSet()
{
    throw com::Error(com::ObjectNotSetError, std::string(ProjectTitle), "Object variable or With block variable not set");
}

template <typename T>
T &Need(const std::unique_ptr<T> &object)
{
    if (!object)
        ObjectNotSet();
    return *object;
}

inline xml::Node RootOf(const xml::Document &document)
{
    xml::Node root = document.DocumentElement();
    if (!root)
        ObjectNotSet();
    return root;
}

inline xml::Node RootOf(const std::unique_ptr<xml::Document> &document) { return RootOf(Need(document)); }

// The server object, or the client's own object-not-set error.
inline kstSOAP::SOAP &Soap(Client &client)
{
    if (!client.Session().HasSoap())
        ObjectNotSet();
    return client.Session().Soap();
}

// A message (no question) or a Yes/No question in the generic window over the main window; the
// answer.
inline int32_t Ask(Client &client, const std::string &text, bool question)
{
    return client.dialogs.ShowGeneric(client.Program().MainHandle(), text, question);
}

} // namespace Kestrune::detail
