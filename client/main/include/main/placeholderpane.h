// A stand-in for a web pane: a plain page that names where the page it was sent to comes from (the
// host, or the file's name), and keeps the calls it got. The real window uses it until the web engine's pane is plugged in; the
// screenshots use it for good.
#pragma once

#include "main/browserpane.h"

#include <QWidget>

#include <map>
#include <string>
#include <vector>

namespace Kestrune {

class PlaceholderPane : public QWidget, public BrowserPane {
public:
    explicit PlaceholderPane(QWidget *parent);

    void SetEvents(BrowserPaneEvents *events) override { m_events = events; }
    void Navigate2(const std::string &url) override;
    void Stop() override {}
    void Refresh() override {}
    void GoBack() override;
    void GoForward() override;
    std::string LocationURL() const override { return m_location; }
    void WriteDocument(const std::string &html) override;
    void SetOption(BrowserOption option, bool value) override { m_options[option] = value; }

    const std::map<BrowserOption, bool> &Options() const { return m_options; }
    const std::string &Document() const { return m_document; }
    int NavigationCount() const { return m_navigations; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString Caption() const;

    BrowserPaneEvents *m_events = nullptr;
    std::string m_location;
    std::string m_document;
    std::vector<std::string> m_back;
    std::vector<std::string> m_forward;
    std::map<BrowserOption, bool> m_options;
    int m_navigations = 0;
};

} // namespace Kestrune
