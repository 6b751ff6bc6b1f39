// The client's one object: it owns the server session, the data stores, the settings and the
// program's state, each made by CreateObjects, and is reached by every module and window of the
// client (no file-level globals).
#pragma once

#include "com/error.h"
#include "services/datastores.h"
#include "services/programstate.h"
#include "session/serversession.h"
#include "xml/xml.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kstConfig {
class Settings;
}

namespace Kestrune {

inline constexpr std::string_view ProjectTitle = "Kestrune Client";
// The client's own errors: the object-error base plus 513.
inline constexpr int32_t ClientError = com::ObjectError(513);

class Desktop;
class Dialogs;

class Client {
public:
    // `programFolder`: where error.log goes while no settings object exists.
    Client(Desktop &desktop, Dialogs &dialogs, std::string programFolder);
    ~Client();
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    Desktop &desktop;
    Dialogs &dialogs;

    // The server object and the login.
    session::ServerSession &Session() { return m_session; }
    const session::ServerSession &Session() const { return m_session; }
    // The data stores and their documents.
    DataStores &Data() { return m_data; }
    const DataStores &Data() const { return m_data; }
    // The program's folders, windows, system information, error log and clock.
    ProgramState &Program() { return m_program; }
    const ProgramState &Program() const { return m_program; }

    // The settings object, made once by CreateObjects: Settings() throws com::Error (object not
    // set) until then.
    bool HasSettings() const { return objSettings != nullptr; }
    kstConfig::Settings &Settings();
    const kstConfig::Settings &Settings() const;
    void SetSettings(std::unique_ptr<kstConfig::Settings> settings);

private:
    std::unique_ptr<kstConfig::Settings> objSettings;
    session::ServerSession m_session;
    DataStores m_data;
    ProgramState m_program;
};

} // namespace Kestrune
