// The outcome of a step that can fail in an ordinary way: success, or the sentence that says why not.
#pragma once

#include <string>
#include <utility>

namespace installer {

class [[nodiscard]] Status {
public:
    static Status Ok() { return Status(); }
    static Status Failure(std::string message) { return Status(std::move(message)); }

    bool IsOk() const { return m_error.empty(); }
    explicit operator bool() const { return IsOk(); }
    const std::string &Error() const { return m_error; }

private:
    Status() = default;
    explicit Status(std::string message) : m_error(message.empty() ? "failed" : std::move(message)) {}
    std::string m_error;
};

} // namespace installer
