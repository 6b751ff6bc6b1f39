/*
 * Creates the client's required objects, merges and shows server events, builds date formats,
 * keeps the automation schedule, queries desktop windows, and picks folders or opens addresses.
 * Each public routine runs its work through a ClientProcedure named after itself under this
 * module. Callers read the result only from what the steps managed to set before a failure: an
 * empty string, false, zero or -1. The working date format written by UpdateAutomationData is the
 * fixed pattern from BuildDateWorkingFormat, while BuildDateDisplayFormat is built from the
 * desktop locale.
 */
#include "services/basgeneral.h"

#include "com/text.h"
#include "kstConfig/settings.h"
#include "kstData/patches.h"
#include "kstData/ratings.h"
#include "kstData/store.h"
#include "kstSOAP/soap.h"
#include "objects_p.h"
#include "services/baseventhandler.h"
#include "services/dates.h"
#include "services/desktop.h"
#include "services/objectfactory.h"
#include "shell/shell.h"

#include <functional>

namespace Kestrune {

namespace {

// Module name placed in the source of every error raised here.
constexpr std::string_view Module = "basGeneral";

com::Error OwnError(std::string_view procedure, std::string description)
{
    return com::Error(ClientError, com::Source(ProjectTitle, Module, procedure), std::move(description));
}

// A missing attribute and text that is not a whole number both give no value. Comparisons such as
// type == 1 are then simply false instead of failing.
std::optional<int64_t> WholeNumber(const std::optional<std::string> &text)
{
    return text ? com::ParseWhole(*text) : std::nullopt;
}

} // namespace

// Steps run in table order, and the first one that returns false or throws ends the run. That step
// is named in a message, and the objects made before it stay made. The result is true only when
// every step succeeds.
bool CreateObjects(Client &client, ObjectFactory &factory)
{
    struct Step {
        const char *description;
        std::function<bool()> make;
    };
    const auto data = [&](DataObject object) {
        return [&client, &factory, object] { return client.Data().Create(object, factory); };
    };
    const Step steps[] = {
        {"kstData.Store (System Application Data)", data(DataObject::AppDataStore)},
        {"kstData.Store (User Game Data)", data(DataObject::GameDataStore)},
        {"kstData.Store (User Driver Data)", data(DataObject::DriverDataStore)},
        {"kstData.Patches", data(DataObject::Patches)},
        {"kstData.Ratings", data(DataObject::Ratings)},
        {"kstSOAP.SOAP",
         [&] {
             // Success here is judged by whether the session now holds a SOAP object, not by what
             // the factory returned. The settings and system information steps below work the same
             // way.
             client.Session().SetSoap(factory.CreateSOAP());
             return client.Session().HasSoap();
         }},
        {"DOMDocument30 (System Application Data)", data(DataObject::AppDataDOM)},
        {"DOMDocument30 (User Application Data)", data(DataObject::UserDataDOM)},
        {"DOMDocument30 (Search Types Data)", data(DataObject::SearchTypesDOM)},
        {"DOMDocument30 (Search Options Data)", data(DataObject::SearchOptionsDOM)},
        {"DOMDocument30 (Search Results Data)", data(DataObject::SearchResultsDOM)},
        {"kstConfig.Settings",
         [&] {
             client.SetSettings(factory.CreateSettings());
             return client.HasSettings();
         }},
        {"qvxUtils.SysInfo",
         [&] {
             client.Program().SetSystemInformation(factory.CreateSysInfo());
             return client.Program().HasSystemInformation();
         }},
    };
    for (const Step &step : steps) {
        bool made = false;
        std::string why; // what the object said as it failed: a settings folder names itself
        try {
            made = step.make();
        } catch (...) {
            made = false;
            // Only a thrown failure gives a reason; a step that just returns false shows the bare
            // message.
            why = com::CurrentError().Description();
        }
        if (!made) {
            std::string text = std::string("Unable to create an instance of ") + step.description;
            if (!why.empty())
                text += "\r\n\r\n" + why;
            client.desktop.ShowErrorMessage(text, std::string(ProjectTitle));
            return false;
        }
    }
    return true;
}

// Loads strResultXML and collects every event element anywhere in it. It moves them into a new
// element named strType, which is appended under the root of objEventsDOM. The group is appended
// even when no events were found, and the result tells whether there were any.
bool AddEvents(Client &client, std::string_view strType, std::string_view strResultXML, xml::Document &objEventsDOM)
{
    ClientProcedure proc(client, Module, "AddEvents");
    xml::Document result;
    xml::Node root;
    xml::Node group;
    xml::NodeList events;
    proc.Run([&] {
        if (!result.LoadXml(strResultXML))
            throw OwnError("AddEvents", "Unable to load " + std::string(strType) + " results XML");
    });
    proc.Run([&] { root = objEventsDOM.DocumentElement(); }, [&] { group = objEventsDOM.CreateElement(strType); },
             [&] { events = result.SelectNodes("//event"); });
    for (const xml::Node &event : events)
        proc.Run([&] { group.AppendChild(event); });
    proc.Run([&] { root.AppendChild(group); });
    return !events.empty();
}

// Shows one generic dialog per event and then removes the events element. heading lives outside
// the loop, so an event whose type is not 1, 2 or 3 reuses the previous event's heading, or an
// empty one for the first. Returns true when there was any event.
bool CheckEvents(Client &client, xml::Document &objEventsDOM)
{
    ClientProcedure proc(client, Module, "CheckEvents");
    xml::NodeList events;
    proc.Run([&] { events = objEventsDOM.SelectNodes("//event"); });
    std::string heading;
    std::string text;
    for (const xml::Node &event : events) {
        proc.Run(
            [&] {
                const auto type = WholeNumber(event.GetAttribute("type"));
                if (type == 1)
                    heading = "Error";
                else if (type == 2)
                    heading = "Warning";
                else if (type == 3)
                    heading = "Information";
            },
            [&] {
                const xml::Node description = event.SelectSingleNode("description");
                if (!description)
                    throw OwnError("CheckEvents", "The event has no description");
                const std::string wrapped = description.Text();
                // At least 12 characters are needed for the cut below. A text of exactly 12 gives
                // an empty message.
                if (wrapped.size() < 12)
                    throw com::Error(com::InvalidArgumentError, com::Source(ProjectTitle, Module, "CheckEvents"),
                                     "Invalid procedure call or argument");
                // Drops 9 leading and 3 trailing characters. For example, a 20-character text
                // keeps the 8 characters at positions 9 through 16.
                text = wrapped.substr(9, wrapped.size() - 12);
            },
            [&] { client.dialogs.ShowGeneric(client.Program().MainHandle(), heading + "\r\n\r\n" + text, false); });
    }
    proc.Run([&] {
        // Only the first events element found is removed.
        const xml::Node eventsElement = objEventsDOM.SelectSingleNode("//events");
        if (eventsElement)
            eventsElement.ParentNode().RemoveChild(eventsElement);
    });
    return !events.empty();
}

// A fixed pattern that does not depend on the locale, used for the stored last and next check
// times.
std::string BuildDateWorkingFormat() { return "yyyy-mm-dd HH:nn:ss"; }

std::string GetLocaleSetting(Client &client, int32_t lngLocaleType)
{
    std::string value;
    ClientProcedure(client, Module, "GetLocaleSetting").Run([&] {
        value = client.desktop.LocaleInfo(lngLocaleType);
        // The system's answer fits a buffer of 256 characters with its terminator.
        if (value.size() > 255)
            value.resize(255);
    });
    return value;
}

std::string BuildDateDisplayFormat(Client &client)
{
    std::string pattern;
    ClientProcedure(client, Module, "BuildDateDisplayFormat").Run([&] {
        pattern = GetLocaleSetting(client, LocaleShortDate) + " " + GetLocaleSetting(client, LocaleTimeFormat);
        // Each "tt" becomes "AMPM", and the search resumes 4 past the match, just after the
        // inserted text, so it is never rescanned. For example, "h:mm:ss tt" becomes "h:mm:ss
        // AMPM".
        for (size_t at = pattern.find("tt"); at != std::string::npos; at = pattern.find("tt", at + 4))
            pattern.replace(at, 2, "AMPM");
        // Trimming removes the joining space when either locale part came back empty.
        pattern = std::string(com::Trim(pattern, " "));
    });
    return pattern;
}

// Every path returns true. When the settings cannot be reached nothing is changed. When
// strLastCheck is not a date, both times become "n/a". Otherwise the next check is the last one
// plus the period, for example 3 Day(s) puts it three days after the last check.
bool UpdateAutomationData(Client &client, std::string_view strLastCheck)
{
    ClientProcedure proc(client, Module, "UpdateAutomationData");
    // Reaching the settings inside Run tests whether they exist without letting a failure escape.
    if (!proc.Run([&] { client.Settings(); }))
        return true;
    kstConfig::Settings &settings = client.Settings();
    const auto last = ParseDate(strLastCheck);
    if (!last) {
        proc.Run([&] { settings.SetAutoLastCheck("n/a"); }, [&] { settings.SetAutoNextCheck("n/a"); });
        return true;
    }
    bool hours = false;
    int32_t period = 0;
    proc.Run([&] {
        const std::string units = settings.AutoUpdatePeriodUnits();
        if (units == "Hour(s)") {
            hours = true;
        } else if (units != "Day(s)") {
            settings.SetAutoUpdatePeriod(1);
            settings.SetAutoUpdatePeriodUnits("Day(s)");
        }
    });
    proc.Run([&] { period = settings.AutoUpdatePeriod(); });
    // A period below one would put every next check at or before the last, so the data would be
    // fetched at every tick of the automation timer for ever.
    if (period < 1) {
        period = 1;
        proc.Run([&] { settings.SetAutoUpdatePeriod(1); });
    }
    const DateTime next = hours ? AddHours(*last, period) : AddDays(*last, period);
    proc.Run([&] { settings.SetAutoLastCheck(FormatDate(*last, BuildDateWorkingFormat())); },
             [&] { settings.SetAutoNextCheck(FormatDate(next, BuildDateWorkingFormat())); });
    return true;
}

// Walks from the foreground window up its owners and stops at handle 0. It returns the main
// window's handle when the main window is on that chain, and -1 otherwise.
WindowHandle GetCurrentAppWindow(Client &client)
{
    WindowHandle found = -1;
    ClientProcedure(client, Module, "GetCurrentAppWindow").Run([&] {
        WindowHandle window = client.desktop.ForegroundWindow();
        // Owner chains are short; the bound only guards against a cycle.
        for (int depth = 0; depth < 256 && window != 0; ++depth) {
            if (window == client.Program().MainHandle()) {
                found = window;
                return;
            }
            window = client.desktop.OwnerWindow(window);
        }
    });
    return found;
}

bool ScreenSaverOn(Client &client)
{
    bool on = false;
    // When the state cannot be read, the screen saver counts as off.
    ClientProcedure(client, Module, "ScreenSaverOn").Run([&] { on = client.desktop.ScreenSaverActive().value_or(false); });
    return on;
}

int32_t CountChildWindows(Client &client, WindowHandle hWndOwner)
{
    int32_t count = 0;
    ClientProcedure(client, Module, "CountChildWindows").Run([&] {
        // Only visible program windows whose owner is exactly hWndOwner are counted.
        for (const WindowInfo &window : client.desktop.ProgramWindows())
            if (window.visible && window.owner == hWndOwner)
                ++count;
    });
    return count;
}

std::string BrowseForFolder(Client &client, WindowHandle hWndOwner, std::string_view strPrompt, bool fNewStyle)
{
    std::string path;
    ClientProcedure(client, Module, "BrowseForFolder").Run([&] {
        const auto chosen = client.desktop.PickFolder(hWndOwner, "", std::string(strPrompt), fNewStyle);
        if (!chosen)
            return;
        // Anything after the first NUL is cut off, and then one trailing backslash is dropped. A
        // cancelled pick leaves path empty.
        path = chosen->substr(0, chosen->find('\0'));
        if (path.ends_with('\\'))
            path.pop_back();
    });
    return path;
}

void LaunchBrowser(Client &client, std::string_view strURL)
{
    ClientProcedure(client, Module, "LaunchBrowser").Run([&] {
        // Texts come from the server and the data files: only web pages and local files may open,
        // never a program or another scheme's handler.
        const shell::OpenTarget checked = shell::CheckOpenTarget(strURL);
        // A refusal text becomes the error description, so nothing is opened.
        if (!checked.refusal.empty())
            throw OwnError("LaunchBrowser", checked.refusal);
        if (auto failure = client.desktop.Open(checked.target))
            throw OwnError("LaunchBrowser", *failure);
    });
}

} // namespace Kestrune
