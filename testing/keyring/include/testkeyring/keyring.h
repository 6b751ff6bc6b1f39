// A private session bus with a GNOME keyring on it, for one test. While the object lives the
// process's DBUS_SESSION_BUS_ADDRESS names that bus; the keyring's files lie in `home`. Nothing it
// started outlives it.
#pragma once

#include "testsupport/scopedenv.h"

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

namespace testkeyring {

class PrivateKeyring {
public:
    explicit PrivateKeyring(std::filesystem::path home);
    ~PrivateKeyring();
    PrivateKeyring(const PrivateKeyring &) = delete;
    PrivateKeyring &operator=(const PrivateKeyring &) = delete;

    // Why it could not start (the test skips then); empty when it runs.
    const std::string &Problem() const { return m_problem; }

    // Locks the login keyring, as the desktop does after a while.
    void Lock();
    // Unlocks it with its password, as the next login does (the keyring starts again).
    void Unlock();

private:
    bool StartBus();
    bool StartKeyring();
    void StopKeyring();
    bool WaitForService();

    std::filesystem::path m_home;
    std::string m_problem;
    std::string m_address;
    // Puts the caller's bus back once the keyring and the private bus have stopped.
    std::optional<testsupport::ScopedEnv> m_busAddress;
    pid_t m_bus = 0;
    pid_t m_keyring = 0;
};

} // namespace testkeyring
