// A user as the real programs meet one: a home with its desktop, and a copy of the sample disk, in
// a folder of the test's own; while it lives, the environment points the programs there (the home,
// the settings, the runtime and temporary folders, the registry).
#pragma once

#include "testsupport/scopedenv.h"
#include "testsupport/tempdir.h"

#include <filesystem>
#include <string>

namespace installer::test {

struct UserWithDisk {
    UserWithDisk(const std::string &name, const std::filesystem::path &sampleDisk)
        : root(name), base(root.Path()), disk(base / "disk"), home("HOME", (base / "home").string()),
          config("XDG_CONFIG_HOME", (base / "config").string()), runtime("XDG_RUNTIME_DIR", (base / "run").string()),
          registry("KESTRUNE_HOME", (base / "registry").string()), tmp("TMPDIR", (base / "tmp").string())
    {
        for (const char *folder : {"tmp", "run", "home/Desktop"})
            std::filesystem::create_directories(base / folder);
        std::filesystem::copy(sampleDisk, disk, std::filesystem::copy_options::recursive);
    }

    testsupport::TempDir root;
    std::filesystem::path base;
    std::filesystem::path disk;
    testsupport::ScopedEnv home, config, runtime, registry, tmp;
};

} // namespace installer::test
