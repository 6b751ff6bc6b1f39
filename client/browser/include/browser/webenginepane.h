// The main window's web pane on Qt WebEngine (main/browserpane.h says what a pane does).
//
// Data files are transformed here (dataview.h) and served through our own "kestrune-view" scheme,
// which web pages cannot reach. View links ("about:blank//...") never reach the application as
// navigations, so a script of ours, in a world the page's scripts cannot see, reports trusted
// clicks on them, and only on our own data views, as before-navigate with the raw link text: each
// click once, however often its report arrives or the script runs in one document. A click leaves
// the keyboard focus where it was, so that no key that follows it activates the link again; a key
// held down acts on the link that has the keyboard once, by its first press, and a key held since
// another window not at all: the display's repeats reach the page marked as repeats, even where Qt
// passes them on as new keystrokes.
// The engine's error page is off: a failed load is the navigate-error event, and so is every load
// that ends without a page (an answer the engine would save as a file, a stop, no answer in time).
//
// RegisterViewScheme() must run before the QApplication is made.
#pragma once

#include "main/browserpane.h"
#include "main/panefactory.h"

#include <QWebEngineView>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace browser {

inline constexpr char ViewScheme[] = "kestrune-view";

void RegisterViewScheme();

// The script the pane runs beside every page, in a world of its own: the web channel's library
// and the link catcher.
QString LinkCatcherSource();

class WebEnginePane : public QWebEngineView, public Kestrune::BrowserPane {
public:
    // dataFolder: where the written pages' pictures may come from (its "images" folder).
    WebEnginePane(QWidget *parent, std::function<std::string()> dataFolder);
    ~WebEnginePane() override;

    void SetEvents(Kestrune::BrowserPaneEvents *events) override;
    void Navigate2(const std::string &url) override;
    void Stop() override;
    void Refresh() override;
    void GoBack() override;
    void GoForward() override;
    std::string LocationURL() const override;
    void WriteDocument(const std::string &html) override;
    void SetOption(Kestrune::BrowserOption option, bool value) override;
    void DeleteUrlCacheEntry(const std::string &url) override;

    // How long a page may take before its load counts as failed (a minute unless set).
    void SetPageTimeout(std::chrono::milliseconds timeout);

    // What a view-link click reports, for the script's bridge: the link as written and the click's
    // identity, unique to the click. A click already reported does nothing.
    void ViewLinkClicked(const std::string &rawLink, const std::string &click);

protected:
    void childEvent(QChildEvent *event) override;

private:
    class Private;
    std::unique_ptr<Private> d;
};

// The main window's pane factory: both panes on the engine.
Kestrune::PaneFactory EnginePanes(std::function<std::string()> dataFolder);

} // namespace browser
