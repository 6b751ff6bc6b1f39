// An environment variable set (or removed) for one scope; the caller's value, or its absence, comes
// back when the object goes. The environment is the process's: tests that use this run one at a time
// within their program, as GoogleTest runs them.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace testsupport {

class ScopedEnv {
public:
    // value null: the variable is removed for the scope.
    ScopedEnv(std::string name, const char *value) : m_name(std::move(name))
    {
        if (const char *saved = std::getenv(m_name.c_str()))
            m_saved = saved;
        Put(value);
    }
    ScopedEnv(std::string name, const std::string &value) : ScopedEnv(std::move(name), value.c_str()) {}
    ~ScopedEnv() { Put(m_saved ? m_saved->c_str() : nullptr); }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

    // Another value within the same scope; the caller's still comes back at its end.
    void Set(const char *value) { Put(value); }
    void Set(const std::string &value) { Put(value.c_str()); }

private:
    void Put(const char *value) const
    {
        if (value)
            ::setenv(m_name.c_str(), value, 1);
        else
            ::unsetenv(m_name.c_str());
    }

    std::string m_name;
    std::optional<std::string> m_saved;
};

} // namespace testsupport
