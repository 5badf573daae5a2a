/*
 * Shows local help pages and puts each page change and resource load to one link policy. A click
 * arrives in FollowLink, which scrolls when the link is an anchor of the current page and
 * otherwise calls setSource. That leads to doSetSource, which either opens the resolved file or
 * leaves the view alone. What the document needs is then read through loadResource, which asks the
 * policy again.
 */
#include "helpviewer/help_browser.h"

#include <QByteArray>

#include <cstdio>
#include <utility>

HelpBrowser::HelpBrowser(HelpLinkPolicy policy, QWidget* parent)
    : QTextBrowser(parent), policy_(std::move(policy)) {
    setOpenExternalLinks(false);
    // QTextBrowser still emits anchorClicked with this off, so FollowLink alone decides what a
    // click does.
    setOpenLinks(false);
    // Room at the edges and shallow lists suit the narrow window.
    document()->setDocumentMargin(8);
    document()->setIndentWidth(22);
    connect(this, &QTextBrowser::anchorClicked, this, &HelpBrowser::FollowLink);
}

void HelpBrowser::Navigate(const QUrl& url) {
    setSource(url);
}

void HelpBrowser::FollowLink(const QUrl& link) {
    if (HelpLinkPolicy::IsAnchorOf(link, source())) {
        scrollToAnchor(source().resolved(link).fragment());
        return;
    }
    setSource(source().resolved(link));
}

void HelpBrowser::doSetSource(const QUrl& name, QTextDocument::ResourceType type) {
    if (HelpLinkPolicy::IsAnchorOf(name, source())) {
        QTextBrowser::doSetSource(name, type);
        return;
    }
    const std::optional<QString> file = policy_.LocalFile(name, source());
    if (!file) {
        std::fprintf(stderr, "TAVHelp: not shown: %s\n", name.toDisplayString().toLocal8Bit().constData());
        return;
    }
    QUrl page = QUrl::fromLocalFile(*file);
    // The resolved path carries no fragment, so it is put back for the page to open at its anchor.
    page.setFragment(name.fragment());
    QTextBrowser::doSetSource(page, type);
}

QVariant HelpBrowser::loadResource(int type, const QUrl& name) {
    const std::optional<QString> file = policy_.LocalFile(name, source());
    if (!file) {
        // Not a null value: the document would read a null one's local file itself.
        return QVariant(QByteArray());
    }
    return QTextBrowser::loadResource(type, QUrl::fromLocalFile(*file));
}
