// The text form of one hive: what is in the file and how it is written.
//
//   ; Kestrune registry hive HKEY_LOCAL_MACHINE, text in UTF-8, closed by "; end of hive"
//
//   [SOFTWARE\Brindlecote\Kestrune]
//   "DataPath"="/opt/kestrune/Data"
//   "AutoLogin"=dword:0
//
//   ; end of hive
//
// A key is a "[path]" line; its values follow, one per line: a quoted name, "=", then a quoted
// text or "dword:" and a decimal number. Inside quotes \\ \" \n \r \t and \xHH stand for the
// bytes that would break the line. Lines starting with ";" or "#" and blank lines are ignored.
//
// The end mark lets a reader tell a whole file from one cut short (a full disk, a copy that
// stopped): a file whose first line announces it must end with it. Files of the first form, whose
// header has no such announcement, are read without it. A UTF-8 byte-order mark, which editors
// add, is skipped; an empty file is damaged (a missing file is an empty hive).
//
// Bytes that are not text are damage too, like a cut: a control byte anywhere but a line break or
// a tab, and, in a file whose header says ", text in UTF-8", a byte that is not UTF-8. The writer
// escapes both inside quotes, so only damage puts them on a line. Earlier files, which wrote
// bytes outside UTF-8 as they were, are read as before and get the mark at their next write.
#pragma once

#include "registry/registry.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace registry::detail {

struct HiveValue {
    std::string name;
    Value value;
};

// Values and keys keep the order in which they were made; the indexes (by lower-cased name) keep
// a hive with many values from costing a scan per lookup.
class HiveKey {
public:
    explicit HiveKey(std::string path) : m_path(std::move(path)) {}
    const std::string &Path() const { return m_path; }
    const std::vector<HiveValue> &Values() const { return m_values; }

    const HiveValue *Find(std::string_view name) const;
    void Set(std::string_view name, const Value &value);
    // True when the value was there.
    bool Remove(std::string_view name);

private:
    std::string m_path;
    std::vector<HiveValue> m_values;
    std::unordered_map<std::string, size_t> m_index;
};

class HiveData {
public:
    const std::vector<HiveKey> &Keys() const { return m_keys; }

    const HiveKey *Find(std::string_view path) const;
    // Creates the key and every missing parent; the path must be normalised.
    HiveKey &Ensure(std::string_view path);
    HiveKey *FindToChange(std::string_view path);
    // Removes the key when it holds no value and no key; its parents stay.
    void RemoveIfEmpty(std::string_view path);

private:
    std::vector<HiveKey> m_keys;
    std::unordered_map<std::string, size_t> m_index;
};

// Drops leading and trailing "\"; nullopt (with the reason) for an empty part ("a\\b") or a
// control character, which the file could not hold on its key line.
std::optional<std::string> NormaliseKeyPath(std::string_view path, std::string *reason = nullptr);

struct ParseResult {
    std::optional<HiveData> data;
    std::string error; // "line 7: ..." when data is empty
};
ParseResult Parse(std::string_view text);
std::string Serialise(const HiveData &data, Hive hive);

} // namespace registry::detail
