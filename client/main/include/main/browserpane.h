// A web pane of the main window (the view pane and the partner panel), as the window's logic
// drives it. The program plugs in the web engine; tests and the screenshots a stand-in.
#pragma once

#include <string>

namespace Kestrune {

// What a pane tells its window, on the window's thread.
class BrowserPaneEvents {
public:
    // Before the pane leaves for url; setting cancel keeps it where it is.
    virtual void BeforeNavigate2(const std::string &url, bool &cancel) = 0;
    virtual void DocumentComplete(const std::string &url) = 0;
    // A page could not be loaded (statusCode as the engine gives it); cancel drops the engine's
    // own error page.
    virtual void NavigateError(const std::string &url, int32_t statusCode, bool &cancel) = 0;

protected:
    ~BrowserPaneEvents() = default;
};

// The pane's own settings that the partner panel turns off: no bars, no dialogs of its own.
enum class BrowserOption {
    AddressBar,
    FullScreen,
    MenuBar,
    Offline,
    RegisterAsBrowser,
    RegisterAsDropTarget,
    Silent,
    StatusBar,
    TheaterMode,
};

class BrowserPane {
public:
    virtual ~BrowserPane() = default;

    virtual void SetEvents(BrowserPaneEvents *events) = 0;

    virtual void Navigate2(const std::string &url) = 0;
    virtual void Stop() = 0;
    virtual void Refresh() = 0;
    virtual void GoBack() = 0;
    virtual void GoForward() = 0;
    // The address of the document shown.
    virtual std::string LocationURL() const = 0;
    // Makes html the pane's document (clear, write, close).
    virtual void WriteDocument(const std::string &html) = 0;
    virtual void SetOption(BrowserOption option, bool value) = 0;
    // Forgets any copy kept of the address, so the next visit reads it anew.
    virtual void DeleteUrlCacheEntry(const std::string &) {}
};

} // namespace Kestrune
