// Every public procedure re-raises what fails inside it with its own place as the source.
#pragma once

#include "com/error.h"

#include <string_view>
#include <utility>

namespace kstConfig::detail {

using com::InvalidArgumentError;
using com::OverflowError;
using com::OutOfMemoryError;
using com::TypeMismatchError;

[[noreturn]] inline void Raise(int32_t number, std::string description)
{
    throw com::Error(number, "kstConfig.Settings", std::move(description));
}

template <class Body>
auto Guard(std::string_view procedure, Body &&body) -> decltype(body())
{
    return com::Reraise("kstConfig", "Settings", procedure, std::forward<Body>(body));
}

} // namespace kstConfig::detail
