// A client's settings kept as links into a folder that cannot be written (a read-only store of the
// user's dotfiles, which a home manager keeps), and what the client does with them: a body run in a
// child inside private mounts, where that folder is read-only, writing what it saw.
#pragma once

#include "registry/registry.h"
#include "services/baseventhandler.h"
#include "testsupport/privatemounts.h"
#include "testsupport/tempdir.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace Kestrune::test {

class ReadOnlySettings {
public:
    // The hives of the registry folder (the test folder's "registry", as TestFactory keeps them) moved
    // into the test folder's "dotfiles", a link to each left in their place.
    explicit ReadOnlySettings(const testsupport::TempDir &tmp)
        : m_said(tmp / "said.txt"), m_hives(tmp / "registry"), m_dotfiles(tmp / "dotfiles")
    {
        testsupport::KeepAsLinks({m_hives.HiveFile(registry::Hive::LocalMachine),
                                  m_hives.HiveFile(registry::Hive::CurrentUser)},
                                 m_dotfiles);
    }

    // What the body wrote, once it ran with the dotfiles read-only; nothing where no folder can be
    // mounted so (the caller skips). The body must not use GoogleTest's assertions.
    std::optional<std::string> Run(const std::function<void(std::ostream &out)> &body) const
    {
        const auto code = testsupport::InPrivateMounts({.readOnly = {m_dotfiles}}, [&] {
            std::ofstream out(m_said);
            body(out);
            return 0;
        });
        if (code == testsupport::kNoPrivateMounts)
            return std::nullopt;
        if (code != 0)
            return "the child ended with " + (code ? std::to_string(*code) : std::string("no status"));
        return testsupport::TempDir::ReadFile(m_said);
    }

    // The client's one message that the settings cannot be written: `what` (the failure's own words
    // in front of the registry's), then what the registry says of the local machine's hive.
    std::string Message(const std::string &what = {}) const
    {
        return "Kestrune Client: " + std::string(UnwritableSettingsMessage) + "\r\n\r\n" + what +
               "Cannot create a temporary file in " + m_dotfiles.string() + " for the registry hive " +
               m_hives.HiveFile(registry::Hive::LocalMachine).string() + ": Read-only file system";
    }

    // Each text of the lists given, a line each: what the user was shown.
    static void Shown(std::ostream &out, const std::vector<std::vector<std::string>> &lists)
    {
        for (const auto &list : lists)
            for (const std::string &text : list)
                out << text << "\n";
    }

private:
    std::filesystem::path m_said; // what the body wrote
    registry::Store m_hives;
    std::filesystem::path m_dotfiles;
};

} // namespace Kestrune::test
