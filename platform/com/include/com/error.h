// The error model shared by every component: a number, the place that raised it and a sentence.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace com {

// Start of the object-defined error range; own error numbers are this base plus a small offset.
inline constexpr int32_t ObjectErrorBase = static_cast<int32_t>(0x80040000u);

constexpr int32_t ObjectError(int32_t offset) { return ObjectErrorBase + offset; }

class Error : public std::runtime_error {
public:
    Error(int32_t number, std::string source, std::string description);

    int32_t Number() const noexcept { return m_number; }
    const std::string &Source() const noexcept { return m_source; }
    const std::string &Description() const noexcept { return m_description; }

private:
    int32_t m_number;
    std::string m_source;
    std::string m_description;
};

// "component.class.procedure"
std::string Source(std::string_view component, std::string_view module, std::string_view procedure);

// Procedure names of property accessors: "ProcessInline (Get)", "ProcessInline (Let)".
std::string GetAccessor(std::string_view property);
std::string LetAccessor(std::string_view property);

// Run-time error numbers that every component raises for failures that are not its own.
inline constexpr int32_t InvalidArgumentError = 5;
inline constexpr int32_t OverflowError = 6;
inline constexpr int32_t OutOfMemoryError = 7;
inline constexpr int32_t TypeMismatchError = 13;
inline constexpr int32_t ObjectNotSetError = 91;
inline constexpr int32_t CannotCreateObjectError = 429;

// Generic failure number for errors that are not our own (a failed system call, a bad argument):
// the "unspecified failure" of the object model.
inline constexpr int32_t UnspecifiedError = static_cast<int32_t>(0x80004005u);

// The exception being handled, as an error: a com::Error as it is, an allocation failure as
// OutOfMemoryError, any other exception as UnspecifiedError with its message. Call it only inside
// a catch block.
Error CurrentError();

// Runs f; a failure leaves as an Error with its number, the source component.module.procedure and
// the description `describe(error)` gives (the failure's own by default), so that the caller sees
// the place it called.
template <class F, class Describe>
decltype(auto) Reraise(std::string_view component, std::string_view module, std::string_view procedure, F &&f,
                       Describe &&describe)
{
    try {
        return f();
    } catch (...) {
        const Error e = CurrentError();
        throw Error(e.Number(), Source(component, module, procedure), describe(e));
    }
}

template <class F>
decltype(auto) Reraise(std::string_view component, std::string_view module, std::string_view procedure, F &&f)
{
    return Reraise(component, module, procedure, std::forward<F>(f), [](const Error &e) { return e.Description(); });
}

} // namespace com
