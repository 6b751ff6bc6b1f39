/*
 * Gives callers a cursor over one registry key at a time. OpenKey or OpenOrCreateKey records a
 * hive and a path, and the value calls that follow go to the Store under that key until Close or
 * the next open. Every value call first asks Current, which throws when no key is open. Read
 * converts between the two value kinds when asked: a DWORD is formatted as decimal text, and
 * stored text is parsed as a DWORD.
 */
#include "registry/registry.h"

#include "com/error.h"

#include <charconv>

namespace registry {

namespace {

[[noreturn]] void Fail(int32_t number, std::string_view procedure, const std::string &what)
{
    throw com::Error(number, com::Source("registry", "RegistryAccess", procedure), what);
}

// The full name used in messages, such as HKEY_LOCAL_MACHINE\SOFTWARE\Brindlecote; an empty path
// names the hive alone.
std::string KeyName(Hive hive, std::string_view path)
{
    std::string name(HiveName(hive));
    if (!path.empty()) name.append("\\").append(path);
    return name;
}

uint32_t TextToDWord(const std::string &text, std::string_view name)
{
    std::string_view digits = text;
    while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
    while (!digits.empty() && digits.back() == ' ') digits.remove_suffix(1);
    int64_t number = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // After spaces are trimmed, -2147483648 through 4294967295 are accepted, and the cast at the
    // return wraps negatives, so " -1 " reads as 4294967295. Empty text, a leading "+", or
    // trailing characters as in "12a" are a type mismatch.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || number < INT32_MIN ||
        number > static_cast<int64_t>(UINT32_MAX))
        Fail(TypeMismatchError, "Read",
             "The value \"" + std::string(name) + "\" holds the text \"" + text + "\", not a DWORD");
    return static_cast<uint32_t>(number);
}

} // namespace

RegistryAccess::RegistryAccess(Store store) : m_store(std::move(store)) {}

void RegistryAccess::OpenOrCreateKey(Hive hive, std::string_view path)
{
    // A missing key is created only when CheckWrite finds no problem; otherwise the key is still
    // opened without being made, and reads under it find no value.
    if (!m_store.KeyExists(hive, path) && !m_store.CheckWrite(hive)) m_store.CreateKey(hive, path);
    m_key = CurrentKey{hive, std::string(path)};
}

void RegistryAccess::OpenKey(Hive hive, std::string_view path)
{
    if (!m_store.KeyExists(hive, path))
        Fail(NotFoundError, "OpenKey", "The registry key " + KeyName(hive, path) + " does not exist");
    m_key = CurrentKey{hive, std::string(path)};
}

void RegistryAccess::Close() noexcept { m_key.reset(); }

const RegistryAccess::CurrentKey &RegistryAccess::Current(std::string_view procedure) const
{
    if (!m_key) Fail(com::UnspecifiedError, procedure, "No registry key is open");
    return *m_key;
}

bool RegistryAccess::ValueExists(std::string_view name) const
{
    const auto &key = Current("ValueExists");
    return m_store.Read(key.hive, key.path, name).has_value();
}

Value RegistryAccess::Read(std::string_view name, ValueType type) const
{
    const auto &key = Current("Read");
    auto value = m_store.Read(key.hive, key.path, name);
    if (!value)
        Fail(NotFoundError, "Read",
             "The registry key " + KeyName(key.hive, key.path) + " holds no value \"" + std::string(name) + "\"");
    // Asking for a String from a stored DWORD gives its decimal text (7 becomes "7"); asking for a
    // DWORD from stored text parses it through TextToDWord.
    if (TypeOf(*value) == type) return *value;
    if (type == ValueType::String) return std::to_string(std::get<uint32_t>(*value));
    return TextToDWord(std::get<std::string>(*value), name);
}

std::string RegistryAccess::ReadString(std::string_view name) const
{
    return std::get<std::string>(Read(name, ValueType::String));
}

uint32_t RegistryAccess::ReadDWord(std::string_view name) const
{
    return std::get<uint32_t>(Read(name, ValueType::DWord));
}

void RegistryAccess::Write(std::string_view name, const Value &value)
{
    const auto &key = Current("Write");
    m_store.Write(key.hive, key.path, name, value);
}

bool RegistryAccess::WriteIfMissing(std::string_view name, const Value &value)
{
    const auto &key = Current("WriteIfMissing");
    return m_store.WriteIfMissing(key.hive, key.path, name, value);
}

} // namespace registry
