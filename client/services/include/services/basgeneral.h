// basGeneral: making the shared objects, the search events, the date formats, and the small
// routines over the desktop that the windows share. Every routine goes on regardless of errors
// (each reported to the error entry) and returns what it reached.
#pragma once

#include "services/client.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Kestrune {

class ObjectFactory;

// Makes the thirteen shared objects in order. On the first that fails, shows "Unable to create an
// instance of <description>", followed by what the object's failure said when it raised one (a
// settings folder that cannot be written names itself), and returns false; the objects made before
// it stay.
bool CreateObjects(Client &client, ObjectFactory &factory);

// Moves the `event` elements of one job's result into a new group named strType, appended to the
// events document's root; true when the result held an event.
bool AddEvents(Client &client, std::string_view strType, std::string_view strResultXML, xml::Document &objEventsDOM);
// Shows every gathered event in the message window, one after another, then removes the
// document's `events` element; true when there was an event.
bool CheckEvents(Client &client, xml::Document &objEventsDOM);

// "yyyy-mm-dd HH:nn:ss": stored dates, which compare as text in time order.
std::string BuildDateWorkingFormat();
// The user's short date and time patterns joined by a blank, "tt" written "AMPM".
std::string BuildDateDisplayFormat(Client &client);
std::string GetLocaleSetting(Client &client, int32_t lngLocaleType);

// Stores the last check and the next (last + AutoUpdatePeriod hours or days) in the working
// format, or "n/a" in both when the text is no date. A unit other than "Hour(s)" and "Day(s)", and
// a period below 1 or unreadable, are stored as one day first. Always true.
bool UpdateAutomationData(Client &client, std::string_view strLastCheck);

// The main window's handle when it, or a window owned by it, is in front; else -1.
WindowHandle GetCurrentAppWindow(Client &client);
bool ScreenSaverOn(Client &client);
// The program's visible windows owned by the given one.
int32_t CountChildWindows(Client &client, WindowHandle hWndOwner);
// The chosen folder without one trailing "\"; "" when cancelled.
std::string BrowseForFolder(Client &client, WindowHandle hWndOwner, std::string_view strPrompt, bool fNewStyle);
// Opens an http or https address or an existing local file with the desktop's handler; any other
// text is refused and the refusal logged.
void LaunchBrowser(Client &client, std::string_view strURL);

template <typename T, typename D>
T ConvNull(const std::optional<T> &value, D &&defaultValue)
{
    return value ? *value : T(std::forward<D>(defaultValue));
}

} // namespace Kestrune
