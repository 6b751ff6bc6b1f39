// Every public procedure re-raises what fails inside it with its own place as the source.
#pragma once

#include "com/error.h"

#include <new>
#include <string_view>

namespace kstConfig::detail {

inline constexpr int32_t InvalidArgumentError = 5;
inline constexpr int32_t OverflowError = 6;
inline constexpr int32_t OutOfMemoryError = 7;
inline constexpr int32_t TypeMismatchError = 13;

[[noreturn]] inline void Raise(int32_t number, std::string description)
{
    throw com::Error(number, "kstConfig.Settings", std::move(description));
}

template <class Body>
auto Guard(std::string_view procedure, Body &&body) -> decltype(body())
{
    try {
        return body();
    } catch (const com::Error &e) {
        throw com::Error(e.Number(), com::Source("kstConfig", "Settings", procedure), e.Description());
    } catch (const std::bad_alloc &) {
        throw com::Error(OutOfMemoryError, com::Source("kstConfig", "Settings", procedure), "Out of memory");
    } catch (const std::exception &e) {
        throw com::Error(com::UnspecifiedError, com::Source("kstConfig", "Settings", procedure), e.what());
    }
}

} // namespace kstConfig::detail
