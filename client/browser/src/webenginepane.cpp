#include "browser/webenginepane.h"

#include "browser/dataview.h"

#include "clickstaken_p.h"
#include "keyrepeats_p.h"
#include "viewrenders_p.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include <malloc.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace browser {

namespace {

// A page that neither arrives nor fails within this time has failed: a server that accepts the
// connection and never answers would otherwise leave the pane hidden behind the hourglass.
constexpr int PageTimeoutMs = 60'000;
// The error code a load gets when it ends without a page: a download, a stop, no answer.
constexpr int32_t NoPageError = -3;

// Hosts of our scheme: the transformed data views, and the documents written into the pane.
constexpr char ViewHost[] = "view";
constexpr char PageHost[] = "page";

bool IsWebAddress(const QUrl &url)
{
    return url.scheme() == "http" || url.scheme() == "https";
}

QByteArray MimeOf(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == "gif")
        return "image/gif";
    if (suffix == "png")
        return "image/png";
    if (suffix == "jpg" || suffix == "jpeg")
        return "image/jpeg";
    if (suffix == "svg")
        return "image/svg+xml";
    return {};
}

} // namespace

QString LinkCatcherSource()
{
    QFile channel(":/qtwebchannel/qwebchannel.js");
    QFile catcher(":/kestrune/linkcatcher.js");
    if (!channel.open(QIODevice::ReadOnly) || !catcher.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(channel.readAll()) + "\n" + QString::fromUtf8(catcher.readAll());
}

void RegisterViewScheme()
{
    QWebEngineUrlScheme scheme(ViewScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Local: web pages can neither load nor link to it. Its own pages may load from it (the
    // written pages' pictures); the pane's settings keep them from file addresses.
    scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

// A rendered page as the engine reads it: from the blocks it was written in, without a copy.
class PageDevice final : public QIODevice {
public:
    PageDevice(std::shared_ptr<const PageText> page, QObject *parent) : QIODevice(parent), m_page(std::move(page))
    {
        open(QIODevice::ReadOnly);
    }
    qint64 size() const override { return qint64(m_page->Size()); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        return qint64(m_page->Read(size_t(pos()), data, size_t(maxSize)));
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::shared_ptr<const PageText> m_page;
};

// What the scheme serves: the views by number (each a data file, transformed once and kept until
// its entry is dropped), the written documents, and the written pages' pictures. A view is
// transformed on a worker thread: the window's loop keeps turning, and the engine gets the page
// when it is ready.
class ViewStore final : public QWebEngineUrlSchemeHandler {
public:
    explicit ViewStore(std::function<std::string()> dataFolder) : m_dataFolder(std::move(dataFolder))
    {
        m_workers.setMaxThreadCount(1);
    }
    ~ViewStore() override
    {
        // A render under way finishes first; what it posts back goes with this object.
        m_workers.clear();
        m_workers.waitForDone();
    }

    QUrl AddView(const std::string &raw)
    {
        auto [it, added] = m_viewIds.try_emplace(raw, m_next);
        if (added)
            m_viewPaths[m_next++] = raw;
        return Url(ViewHost, it->second);
    }
    QUrl AddPage(const std::string &html)
    {
        m_pages[m_next] = html;
        return Url(PageHost, m_next++);
    }
    // The data file a view's address stands for; empty for any other address.
    std::string RawOf(const QUrl &url) const
    {
        if (url.scheme() != ViewScheme || url.host() != ViewHost)
            return {};
        const auto it = m_viewPaths.find(url.path().mid(1).toInt());
        return it != m_viewPaths.end() ? it->second : std::string();
    }
    void Drop(const std::string &raw) { m_renders.Drop(raw); }

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        const QUrl url = job->requestUrl();
        if (job->requestMethod() != "GET")
            return job->fail(QWebEngineUrlRequestJob::RequestDenied);
        if (url.host() == ViewHost) {
            const std::string raw = RawOf(url);
            if (raw.empty())
                return job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            const auto requested = m_renders.Request(raw, QPointer<QWebEngineUrlRequestJob>(job));
            if (requested.page)
                return job->reply("text/html", new PageDevice(requested.page, job));
            if (requested.start != 0)
                Start(requested.start, raw);
            return;
        }
        if (url.host() == PageHost) {
            bool number = false;
            const int id = url.path().mid(1).toInt(&number);
            if (const auto page = m_pages.find(id); number && page != m_pages.end())
                return Reply(job, "text/html", QByteArray::fromStdString(page->second));
            return ServePicture(job, url.path());
        }
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    }

private:
    void Start(int id, const std::string &raw)
    {
        const std::optional<std::string> path = LocalDataPath(raw);
        if (!path)
            return Rendered(id, {{}, "not a local file"});
        m_workers.start([this, id, path = *path] {
            auto view = std::make_shared<RenderedView>(RenderDataFile(path));
            QMetaObject::invokeMethod(this, [this, id, view] { Rendered(id, std::move(*view)); }, Qt::QueuedConnection);
            // The documents' millions of small blocks are merged and given back here, on the
            // worker, rather than by whichever thread next frees a large block of this heap (the
            // window's, when it drops the page).
            malloc_trim(0);
        });
    }

    void Rendered(int id, RenderedView view)
    {
        const auto page = view.error.empty() ? std::make_shared<const PageText>(std::move(view.html)) : nullptr;
        for (const QPointer<QWebEngineUrlRequestJob> &job : m_renders.Done(id, page)) {
            if (!job)
                continue;
            if (page)
                job->reply("text/html", new PageDevice(page, job));
            else
                job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        }
    }

    static QUrl Url(const char *host, int id)
    {
        return QUrl(QString("%1://%2/%3").arg(ViewScheme, host).arg(id));
    }
    static void Reply(QWebEngineUrlRequestJob *job, const QByteArray &mime, const QByteArray &body)
    {
        auto *buffer = new QBuffer(job);
        buffer->setData(body);
        job->reply(mime, buffer);
    }
    // The written pages name their pictures by their path in the data folder; only pictures of
    // its "images" folder are served.
    void ServePicture(QWebEngineUrlRequestJob *job, const QString &path)
    {
        const QByteArray mime = MimeOf(path);
        const std::optional<std::string> picture =
            mime.isEmpty() ? std::nullopt : DataFolderPicture(m_dataFolder(), path.toStdString());
        if (!picture)
            return job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        Reply(job, mime, QByteArray::fromStdString(*picture));
    }

    std::function<std::string()> m_dataFolder;
    std::map<std::string, int> m_viewIds;
    std::map<int, std::string> m_viewPaths;
    ViewRenders<QPointer<QWebEngineUrlRequestJob>> m_renders;
    std::map<int, std::string> m_pages;
    int m_next = 1;
    QThreadPool m_workers;
};

// The script's way back: one call, the raw text of a clicked view link and the click's identity.
class LinkBridge final : public QObject {
    Q_OBJECT
public:
    explicit LinkBridge(WebEnginePane &pane) : m_pane(pane) {}
public slots:
    void viewLink(const QString &link, const QString &click)
    {
        m_pane.ViewLinkClicked(link.toStdString(), click.toStdString());
    }

private:
    WebEnginePane &m_pane;
};

class PanePage final : public QWebEnginePage {
public:
    PanePage(QWebEngineProfile *profile, std::function<bool(const QUrl &, bool)> accept)
        : QWebEnginePage(profile), m_accept(std::move(accept))
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        return m_accept(url, isMainFrame);
    }

private:
    std::function<bool(const QUrl &, bool)> m_accept;
};

// Between the window and the page: a press that a held key's repeat made and Qt passed on as a new
// keystroke goes to the page marked as the repeat it is, so that the page takes no repeat for the
// user's next keystroke (a link that has the keyboard acts on a keystroke of Return). Watches the
// widget that takes the pane's keys.
class RepeatMarker final : public QObject {
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusOut) {
            m_repeats.LostKeyboard();
            return false;
        }
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        const bool press = event->type() == QEvent::KeyPress;
        // A key by its scan code where the display gives one (the same for its press and release,
        // whatever the modifiers make of it), else by Qt's code for it.
        const uint64_t which =
            key->nativeScanCode() != 0 ? uint64_t{key->nativeScanCode()} << 32 : uint64_t{uint32_t(key->key())};
        const bool repeat = m_repeats.Repeat(which, press, key->timestamp(), key->isAutoRepeat());
        if (!press || !repeat || key->isAutoRepeat())
            return false;
        QKeyEvent marked(QEvent::KeyPress, key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                         key->nativeModifiers(), key->text(), true, key->count(), key->device());
        marked.setTimestamp(key->timestamp());
        QCoreApplication::sendEvent(watched, &marked);
        return true;
    }

private:
    KeyRepeats m_repeats;
};

class WebEnginePane::Private {
public:
    Private(WebEnginePane &pane, std::function<std::string()> dataFolder)
        : store(std::move(dataFolder)), bridge(pane)
    {
    }

    // Main-frame navigations: our written documents go ahead unasked; every other one is put to
    // the window first, with a view's address given back as the data file it shows.
    bool Accept(const QUrl &url, bool isMainFrame)
    {
        if (!isMainFrame)
            return IsWebAddress(url);
        if (url.scheme() == ViewScheme && url.host() == PageHost) {
            expected = url;
            pending.clear();
            watchdog.stop();
            return true;
        }
        std::string raw = store.RawOf(url);
        if (raw.empty())
            raw = url.toString().toStdString();
        bool cancel = false;
        if (events != nullptr)
            events->BeforeNavigate2(raw, cancel);
        if (cancel)
            return false;
        expected = url;
        pending = raw;
        watchdog.start(timeout);
        return true;
    }

    void LoadingChanged(const QWebEngineLoadingInfo &info)
    {
        // Loads that a later one replaced, and our written documents, report nothing.
        if (info.url() != expected || pending.empty())
            return;
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            return;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            watchdog.stop();
            location = pending;
            pending.clear();
            if (events != nullptr)
                events->DocumentComplete(location);
            return;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            return Fail(info.errorCode() != 0 ? info.errorCode() : NoPageError);
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            return Fail(NoPageError);
        }
    }

    // Every load the window was told of ends in complete or error: an answer the engine would
    // save as a file (a download, a type it cannot show) is refused here, and is a failed page.
    void DownloadRequested(QWebEngineDownloadRequest *download)
    {
        download->cancel();
        Fail(NoPageError);
    }

    void Fail(int32_t code)
    {
        watchdog.stop();
        if (pending.empty())
            return;
        const std::string failed = pending;
        pending.clear();
        bool cancel = false;
        if (events != nullptr)
            events->NavigateError(failed, code, cancel);
    }

    ViewStore store;
    LinkBridge bridge;
    std::unique_ptr<QWebEngineProfile> profile;
    std::unique_ptr<PanePage> page;
    QWebChannel channel;
    Kestrune::BrowserPaneEvents *events = nullptr;
    std::string location;
    std::string pending;
    QUrl expected;
    QTimer watchdog;
    std::chrono::milliseconds timeout{PageTimeoutMs};
    std::map<Kestrune::BrowserOption, bool> options;
    ClicksTaken clicks;
    RepeatMarker repeats;
};

WebEnginePane::WebEnginePane(QWidget *parent, std::function<std::string()> dataFolder)
    : QWebEngineView(parent), d(std::make_unique<Private>(*this, std::move(dataFolder)))
{
    // Off the record: nothing of the pane's pages is written to disk.
    d->profile = std::make_unique<QWebEngineProfile>();
    d->profile->installUrlSchemeHandler(ViewScheme, &d->store);
    d->page = std::make_unique<PanePage>(d->profile.get(),
                                         [this](const QUrl &url, bool isMainFrame) { return d->Accept(url, isMainFrame); });
    QWebEngineSettings *settings = d->page->settings();
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);

    QWebEngineScript catcher;
    catcher.setName("kestrune-link-catcher");
    catcher.setSourceCode(LinkCatcherSource());
    catcher.setWorldId(QWebEngineScript::ApplicationWorld);
    catcher.setInjectionPoint(QWebEngineScript::DocumentCreation);
    catcher.setRunsOnSubFrames(false);
    d->page->scripts().insert(catcher);
    d->channel.registerObject("pane", &d->bridge);
    d->page->setWebChannel(&d->channel, QWebEngineScript::ApplicationWorld);

    connect(d->page.get(), &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo &info) { d->LoadingChanged(info); });
    connect(d->profile.get(), &QWebEngineProfile::downloadRequested, this,
            [this](QWebEngineDownloadRequest *download) { d->DownloadRequested(download); });
    d->watchdog.setSingleShot(true);
    connect(&d->watchdog, &QTimer::timeout, this, [this] {
        d->page->triggerAction(QWebEnginePage::Stop);
        d->Fail(NoPageError);
    });
    setPage(d->page.get());
    setContextMenuPolicy(Qt::NoContextMenu);
    for (QObject *child : children())
        if (child->isWidgetType())
            child->installEventFilter(&d->repeats);
}

WebEnginePane::~WebEnginePane()
{
    // The page goes before its profile.
    d->page.reset();
    d->profile.reset();
}

void WebEnginePane::childEvent(QChildEvent *event)
{
    QWebEngineView::childEvent(event);
    // The widget that takes the page's keys is a child the view makes (again, for a new renderer).
    if (event->added() && event->child()->isWidgetType())
        event->child()->installEventFilter(&d->repeats);
}

void WebEnginePane::SetEvents(Kestrune::BrowserPaneEvents *events)
{
    d->events = events;
}

void WebEnginePane::Navigate2(const std::string &url)
{
    if (LocalDataPath(url))
        d->page->load(d->store.AddView(url));
    else
        d->page->load(QUrl(QString::fromStdString(url)));
}

void WebEnginePane::Stop()
{
    // A load the window stops itself has not failed: nothing is reported for it.
    d->pending.clear();
    d->watchdog.stop();
    d->page->triggerAction(QWebEnginePage::Stop);
}

void WebEnginePane::Refresh()
{
    d->page->triggerAction(QWebEnginePage::Reload);
}

void WebEnginePane::GoBack()
{
    d->page->triggerAction(QWebEnginePage::Back);
}

void WebEnginePane::GoForward()
{
    d->page->triggerAction(QWebEnginePage::Forward);
}

std::string WebEnginePane::LocationURL() const
{
    return d->location;
}

void WebEnginePane::WriteDocument(const std::string &html)
{
    d->location = "about:blank";
    d->page->load(d->store.AddPage(html));
}

void WebEnginePane::SetOption(Kestrune::BrowserOption option, bool value)
{
    // The engine has no bars or dialogs of its own to turn off; the settings are kept.
    d->options[option] = value;
}

void WebEnginePane::SetPageTimeout(std::chrono::milliseconds timeout)
{
    d->timeout = timeout;
}

void WebEnginePane::DeleteUrlCacheEntry(const std::string &url)
{
    d->store.Drop(url);
}

void WebEnginePane::ViewLinkClicked(const std::string &rawLink, const std::string &click)
{
    // Only our own data views may ask for actions, and each click once: a report that reaches us
    // again is the same click, not the user's next one.
    const QUrl shown = d->page->url();
    if (d->events == nullptr || shown.scheme() != ViewScheme || shown.host() != ViewHost)
        return;
    if (!d->clicks.Take(click))
        return;
    bool cancel = false;
    d->events->BeforeNavigate2(rawLink, cancel);
}

Kestrune::PaneFactory EnginePanes(std::function<std::string()> dataFolder)
{
    return [dataFolder = std::move(dataFolder)](QWidget *parent, std::string_view) {
        auto *pane = new WebEnginePane(parent, dataFolder);
        return Kestrune::PaneWidget{pane, pane};
    };
}

} // namespace browser

#include "webenginepane.moc"
