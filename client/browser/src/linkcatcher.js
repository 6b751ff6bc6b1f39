// Runs in our own script world beside every page of the view pane. A trusted click (the user's
// mouse or key) on a view link is reported to the window with the link text as written; no click
// on a view link navigates, since the engine would only turn it into a blank page. A key held
// down clicks a view link once at most.
(function () {
    // Once a document: run again in the same document, a second catcher would report every click
    // a second time, and its channel would take the messages meant for the first one's.
    if (document.kestruneLinkCatcher)
        return;
    document.kestruneLinkCatcher = true;

    // Each click is reported with an identity of its own (this document's, and the click's number
    // in it), so that the window acts on a click once however often its report reaches it.
    var words = new Uint32Array(2);
    crypto.getRandomValues(words);
    var documentId = words[0].toString(36) + words[1].toString(36);
    var clicks = 0;

    var bridge = null;
    // A click made before the channel is up is kept and reported once it is: the page shows
    // before the channel connects, and the user's click must not be lost.
    var waiting = null;
    new QWebChannel(qt.webChannelTransport, function (channel) {
        bridge = channel.objects.pane;
        if (waiting !== null)
            bridge.viewLink(waiting.link, waiting.click);
        waiting = null;
    });
    function viewLinkOf(event) {
        for (var node = event.target; node; node = node.parentNode) {
            if (node.nodeType === 1 && node.localName === 'a' && node.hasAttribute('href')) {
                var text = node.getAttribute('href');
                return text.substring(0, 13) === 'about:blank//' ? text : null;
            }
        }
        return null;
    }
    function catchClick(event) {
        var link = viewLinkOf(event);
        if (link === null)
            return;
        event.preventDefault();
        event.stopPropagation();
        if (!event.isTrusted || event.type !== 'click' || event.button !== 0)
            return;
        var click = documentId + '.' + (++clicks);
        if (bridge)
            bridge.viewLink(link, click);
        else
            waiting = {link: link, click: click};
    }
    // The mouse acts on a view link by its click alone and leaves the keyboard focus where it was:
    // a link focused by the click would take every Return that reaches the page after it (one
    // still held down since a dialog, repeated by the display) for another click.
    function keepFocus(event) {
        if (viewLinkOf(event) !== null)
            event.preventDefault();
    }
    // A key held down on a view link acts on it once, by its first press: none of its repeats is
    // the user's next keystroke (the window marks as repeats those that Qt passes on as new ones).
    // Return is the key that activates a link.
    function keepRepeats(event) {
        if (event.repeat && event.key === 'Enter' && viewLinkOf(event) !== null)
            event.preventDefault();
    }
    document.addEventListener('mousedown', keepFocus, true);
    document.addEventListener('keydown', keepRepeats, true);
    document.addEventListener('click', catchClick, true);
    document.addEventListener('auxclick', catchClick, true);
})();
