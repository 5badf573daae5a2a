#pragma once
// The help window's page view: a QTextBrowser that shows and loads only what HelpLinkPolicy admits.
// It follows a clicked link itself (never through the desktop, so no other window opens), and never
// fetches anything from the network.

#include <QTextBrowser>
#include <QUrl>
#include <QVariant>

#include "helpviewer/help_link_policy.h"

class HelpBrowser : public QTextBrowser {
    Q_OBJECT

public:
    HelpBrowser(HelpLinkPolicy policy, QWidget* parent = nullptr);

    // Shows the page at `url` when the policy admits it; a refused page leaves the view as it is and
    // logs one line.
    void Navigate(const QUrl& url);

    QVariant loadResource(int type, const QUrl& name) override;

protected:
    void doSetSource(const QUrl& name, QTextDocument::ResourceType type) override;

private:
    void FollowLink(const QUrl& link);

    HelpLinkPolicy policy_;
};
