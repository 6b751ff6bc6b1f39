// What the search run, the saving of its results and the data update ask of the program: the
// client's routines over the objects they work on, which they are lent themselves (RunObjects).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kstConfig {
class Settings;
}
namespace session {
class ServerSession;
}
namespace xml {
class Document;
}

namespace Kestrune {

class DataStores;

// The client's objects the search run, its save and the data update work on: the data stores and
// their documents, the server session and the settings, lent for the window's life.
struct RunObjects {
    DataStores &data;
    session::ServerSession &session;
    kstConfig::Settings &settings;
};

class SearchRunHost {
public:
    // The system folder, ending in "\": where a graphics driver's file is looked for.
    virtual std::string SystemFolder() = 0;

    // The client's routines, each over the objects above; each reports its own failures to the
    // user.
    virtual bool IsLoggedIn() = 0;
    virtual bool GetSearchTypes(int16_t view) = 0;
    virtual bool GetSearchOptions(int16_t view, std::string_view appType) = 0;
    virtual bool GetGraphicsDetails(std::string &driverPath, std::string &description) = 0;
    virtual bool AddEvents(std::string_view type, std::string_view resultXML, xml::Document &events) = 0;
    virtual bool CheckEvents(xml::Document &events) = 0;
    virtual bool CheckDuplicates() = 0;
    virtual bool CheckUpdates() = 0;
    // Called by the data update while the window is busy: the window's messages run between the
    // server's requests. The patches that apply; nothing when a step of the refresh failed (it was
    // reported to the error entry).
    virtual std::optional<int32_t> UpdatePatches(int16_t view) = 0;
    virtual std::string LastDatabaseUpdate() = 0;
    virtual bool UpdateAutomationData(std::string_view lastCheck) = 0;
    // A server that no longer knows the session logs the user out.
    virtual bool UserLogout() = 0;
    // The preferences window, modal over the main window: a run with no folder to search opens it.
    virtual void ShowPreferences() = 0;
    // The message window (frmGeneric) over the main window: a message, or a Yes/No question; the answer.
    virtual int32_t ShowGeneric(const std::string &text, bool question) = 0;

protected:
    ~SearchRunHost() = default;
};

} // namespace Kestrune
