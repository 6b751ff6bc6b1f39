// A value or the sentence that says why there is none, for failures that are an ordinary outcome
// (an unreadable folder, a drive that is not mapped).
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace files {

struct Failure {
    std::string message;
};

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : m_state(std::in_place_index<1>, std::move(failure)) {}

    bool HasValue() const noexcept { return m_state.index() == 0; }
    explicit operator bool() const noexcept { return HasValue(); }

    T &operator*() & { return std::get<0>(m_state); }
    const T &operator*() const & { return std::get<0>(m_state); }
    T &&operator*() && { return std::get<0>(std::move(m_state)); }
    T *operator->() { return &std::get<0>(m_state); }
    const T *operator->() const { return &std::get<0>(m_state); }

    // Empty while there is a value.
    const std::string &Error() const
    {
        static const std::string none;
        return HasValue() ? none : std::get<1>(m_state).message;
    }

private:
    std::variant<T, Failure> m_state;
};

} // namespace files
