// The library's error entry: every procedure re-raises a failure under its own source, so the
// caller sees the source of the method or accessor it called.
#pragma once

#include "com/error.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace kstData {

inline constexpr std::string_view Component = "Kestrune Client Interface";

// The library's own error number, with the three "Unable to load data ..." descriptions.
inline constexpr int32_t DataError = com::ObjectError(2099);

// The numbers a failed conversion, an overflow and a missing object raise.
using com::TypeMismatchError;
using com::OverflowError;
using com::ObjectNotSetError;
using com::OutOfMemoryError;

// Runs f, re-raising any failure with the source module.procedure.
template <class F>
decltype(auto) Guarded(std::string_view module, std::string_view procedure, F &&f)
{
    return com::Reraise(Component, module, procedure, std::forward<F>(f));
}

} // namespace kstData
