// The registry as files: one readable text file per hive, keys of values typed as text or DWORD.
//
// A Store names the folder of the hive files. Every call goes to the file: a read takes a shared
// lock and sees the last write of any process; a write takes an exclusive lock, reads the whole
// hive, changes it and replaces the file atomically (temporary file, fsync, rename), so concurrent
// writers lose no write and a writer that dies half way leaves the hive as it was. Hive files have
// mode 0600. Key paths are separated by "\"; key and value names compare without regard to case.
// A hive file kept as a link (the user's dotfiles) is read through it, only when the file at its end
// is a plain file, and a write replaces that file in its own folder: the link stays.
//
// Failures throw com::Error: a missing key or value (NotFoundError), a value that cannot be read
// as the asked type (TypeMismatchError), a hive whose folder takes no write (CannotWriteError), a
// damaged hive file or another failed system call (com::UnspecifiedError); the description names
// the file or folder and the reason.
// A hive file ends with a mark, so a file cut short is told from a whole one and refused; a file
// with bytes that are not text (a NUL, a byte outside UTF-8) is refused the same way.
#pragma once

#include "com/error.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

namespace registry {

enum class Hive { LocalMachine, CurrentUser };
enum class ValueType : uint32_t { String = 1, DWord = 4 };
using Value = std::variant<std::string, uint32_t>;

inline constexpr int32_t NotFoundError = static_cast<int32_t>(0x80070002u);
// The folder of the hive or its lock file takes no write now (read-only, full, not the user's): its
// description names that folder. Callers tell it from every other failure: it is the settings that
// fail, not the step that wanted to keep one.
inline constexpr int32_t CannotWriteError = static_cast<int32_t>(0x800703F5u);
using com::TypeMismatchError;

std::string_view HiveName(Hive hive); // "HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"
ValueType TypeOf(const Value &value);

// $KESTRUNE_HOME, else ${XDG_CONFIG_HOME:-$HOME/.config}/kestrune.
std::filesystem::path DefaultFolder();

class Store {
public:
    struct Options {
        bool syncToDisk = true; // fsync the new file and the folder before and after the rename
        // Called after the new hive is written to its temporary file and before it replaces the
        // hive; lets a test stop a writer at the worst moment.
        std::function<void()> beforeReplace;
    };

    explicit Store(std::filesystem::path folder);
    Store(std::filesystem::path folder, Options options);

    const std::filesystem::path &Folder() const { return m_folder; }
    std::filesystem::path HiveFile(Hive hive) const;

    bool KeyExists(Hive hive, std::string_view key) const;
    // nullopt when the key or the value is missing.
    std::optional<Value> Read(Hive hive, std::string_view key, std::string_view name) const;

    // Creates the key and its parents; nothing is written when it exists.
    void CreateKey(Hive hive, std::string_view key);
    // Creates the key when missing; replaces the value and its type. Nothing is written when the
    // key holds that value of that type already.
    void Write(Hive hive, std::string_view key, std::string_view name, const Value &value);
    // Writes only when the value is missing, in one locked step; true when it wrote.
    bool WriteIfMissing(Hive hive, std::string_view key, std::string_view name, const Value &value);
    // Removes the value, in one locked step, when it is there and, given `onlyIf`, holds exactly
    // that value and type; true when it removed it. A key left with no value and no key goes too
    // (its parents stay). Nothing is written when nothing is removed.
    bool Delete(Hive hive, std::string_view key, std::string_view name, const std::optional<Value> &onlyIf = {});

    // Why a write of the hive would fail now, found without changing anything: the folder that
    // takes its new file (the one at the end of a link at its name) takes no file. Nothing when a
    // write may go ahead; a write may still fail for another reason (a full disk).
    struct WriteProblem {
        std::filesystem::path folder;
        std::error_code error;
    };
    std::optional<WriteProblem> CheckWrite(Hive hive) const;

    // The hive file as it is now (its identity, size and times of change): every write replaces the
    // file and so changes it, whichever process writes. One stat, so a reader may keep what it
    // read until the stamp changes. All zero when the file is missing.
    using Stamp = std::array<uint64_t, 5>;
    Stamp ChangeStamp(Hive hive) const;

    // A damaged hive file (cut short, emptied, not in the hive form) fails every read and write and
    // is never written over. Damage says why the hive's file is damaged; nothing when it is whole or
    // missing. SetAsideDamaged renames a damaged file to "<file>.damaged" (".damaged.1" ... when
    // that exists) and returns the new name, so the hive starts empty; nothing when the file is
    // whole or missing. A program calls it only after telling the user.
    std::optional<std::string> Damage(Hive hive) const;
    std::optional<std::filesystem::path> SetAsideDamaged(Hive hive);

private:
    std::filesystem::path m_folder;
    Options m_options;
};

// The registry access object: a current key, opened or created, and the values of that key.
// Opening another key replaces the current one; Close forgets it.
class RegistryAccess {
public:
    explicit RegistryAccess(Store store);

    const Store &GetStore() const { return m_store; }

    // The key is made when missing where its hive can be written now (Store::CheckWrite); where it
    // cannot, the key becomes current unmade: it holds no value, and a write to it fails, naming the
    // folder.
    void OpenOrCreateKey(Hive hive, std::string_view path);
    void OpenKey(Hive hive, std::string_view path); // NotFoundError when the key is missing
    void Close() noexcept;
    bool HasCurrentKey() const { return m_key.has_value(); }

    bool ValueExists(std::string_view name) const;
    // A DWORD read as text gives its decimal digits; a text read as DWORD must hold a whole number
    // from 0 to 4294967295 (or a negative one down to -2147483648, taken as its 32-bit pattern).
    std::string ReadString(std::string_view name) const;
    uint32_t ReadDWord(std::string_view name) const;
    Value Read(std::string_view name, ValueType type) const;

    void Write(std::string_view name, const Value &value);
    bool WriteIfMissing(std::string_view name, const Value &value);

private:
    struct CurrentKey {
        Hive hive;
        std::string path;
    };
    const CurrentKey &Current(std::string_view procedure) const;

    Store m_store;
    std::optional<CurrentKey> m_key;
};

} // namespace registry
