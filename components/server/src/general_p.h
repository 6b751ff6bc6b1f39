// The library's shared routines: the error entry with its message table, the reply's event check,
// and the host names the login-server choice works with.
#pragma once

#include "com/error.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace xml {
class Document;
}

namespace kstSOAP::detail {

inline constexpr std::string_view Component = "Kestrune SOAP Interface";

// Run-time error numbers of the failures that are not the component's own.
using com::InvalidArgumentError;
using com::OverflowError;
using com::OutOfMemoryError;
using com::TypeMismatchError;
using com::ObjectNotSetError;
using com::CannotCreateObjectError;
inline constexpr int32_t DispatchException = static_cast<int32_t>(0x80020009u);

// The message the caller sees for an error number.
std::string_view ErrorMessage(int32_t number);

// True for a failure that is none of the server's and keeps its own words: a setting the call needs
// (the data key) that cannot be written says so, and names the folder.
bool KeepsItsDescription(const com::Error &error);

// Runs f; any failure leaves as ErrorHandler's error with the source module.procedure.
template <class F>
decltype(auto) Guarded(std::string_view module, std::string_view procedure, F &&f)
{
    return com::Reraise(Component, module, procedure, std::forward<F>(f), [](const com::Error &e) {
        return KeepsItsDescription(e) ? e.Description() : std::string(ErrorMessage(e.Number()));
    });
}

// Fails with ServerEventError when the payload holds an `event` element anywhere, and with
// ObjectNotSetError when it did not load as an XML document at all.
bool ErrorCheck(const xml::Document &payload);

// The host of a service description URL ("http://host:port/Soap/x.wsdl" -> "host:port"); a bare
// host name gives itself.
std::string ExtractDomain(std::string_view url);

// The computer's name, upper-cased; empty when the system does not say.
std::string GetMachineName();

// True for a host name or address, optionally with ":port", and nothing else: a host that another
// server hands out may not carry a path, a user or a second URL.
bool IsPlainHost(std::string_view host);

} // namespace kstSOAP::detail
