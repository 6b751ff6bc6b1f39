/*
 * Builds the shared errors: Source and the accessor helpers make the dotted place and procedure
 * names, and CurrentError sorts the exception in flight into an Error.
 */
#include "com/error.h"

#include <exception>
#include <new>

namespace com {

// Base classes are built before members, so runtime_error copies the description before
// m_description moves it; what() then gives the description.
Error::Error(int32_t number, std::string source, std::string description)
    : std::runtime_error(description), m_number(number), m_source(std::move(source)),
      m_description(std::move(description))
{
}

std::string Source(std::string_view component, std::string_view module, std::string_view procedure)
{
    std::string s;
    s.reserve(component.size() + module.size() + procedure.size() + 2);
    s.append(component).append(".").append(module).append(".").append(procedure);
    return s;
}

std::string GetAccessor(std::string_view property) { return std::string(property) + " (Get)"; }
std::string LetAccessor(std::string_view property) { return std::string(property) + " (Let)"; }

// Rethrows the active exception to sort it, and with none `throw;` calls std::terminate. Error is
// caught before std::exception, which it derives from, or its number and source would be lost.
Error CurrentError()
{
    try {
        throw;
    } catch (const Error &e) {
        return e;
    } catch (const std::bad_alloc &) {
        return Error(OutOfMemoryError, "", "Out of memory");
    } catch (const std::exception &e) {
        return Error(UnspecifiedError, "", e.what());
    } catch (...) {
        return Error(UnspecifiedError, "", "Unknown failure");
    }
}

} // namespace com
