// How the program gives the main window its web panes: the main window asks the factory for
// "brwMain" and "brwBrand"; the web engine's factory is browser/webenginepane.h.
#pragma once

#include <functional>
#include <string_view>

class QWidget;

namespace Kestrune {

class BrowserPane;

// A web pane made as a child of parent: the widget and its pane, one object.
struct PaneWidget {
    QWidget *widget = nullptr;
    BrowserPane *pane = nullptr;
};
using PaneFactory = std::function<PaneWidget(QWidget *parent, std::string_view name)>;

} // namespace Kestrune
