// What the main window's view pane asks of the program: the data views' link services, the
// browser and mail program, the login server's pages, the user data and the tab strip's settings.
#pragma once

#include <cstdint>
#include <string>

namespace Kestrune {

class BrowserHost {
public:
    // Settings, read at every call.
    virtual std::string InterfaceSkinID() = 0;
    virtual double InterfaceDPIFactor() = 0;

    virtual std::string DriverDataFile() = 0;
    // Loads the user data document from the driver store (drivers) or the game store.
    virtual void ReloadUserData(bool drivers) = 0;

    virtual std::string LoginServer() = 0;
    // A page of the login server by its path ("/minisite/news.asp"), over the server's own scheme.
    virtual std::string LoginServerPage(const std::string &path) = 0;
    virtual void LaunchBrowser(const std::string &url) = 0;
    // Hands "mailto:" + address to the desktop's mail program.
    virtual void OpenMailLink(const std::string &address) = 0;

    // The data views' link services, each with the identifier and the current screen as the view;
    // each reports its own failures to the user.
    virtual bool ExecuteFile(int32_t updateID, int16_t view) = 0;
    virtual bool DownloadFile(int32_t linkID, const std::string &action, int16_t view) = 0;
    // True with the link's page in url.
    virtual bool ContentLink(int32_t linkID, std::string &url, int16_t view) = 0;
    // True with the link's page in url; may replace linkID.
    virtual bool ExtractURL(int32_t &linkID, std::string &url, int16_t view) = 0;

protected:
    ~BrowserHost() = default;
};

} // namespace Kestrune
