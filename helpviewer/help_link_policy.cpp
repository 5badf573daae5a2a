/*
 * Turns a link into a canonical file path and accepts it only below the canonical folder fixed at
 * construction. A separate comparison that ignores fragments recognises anchors of the current
 * page.
 */
#include "helpviewer/help_link_policy.h"

#include <QDir>
#include <QFileInfo>

HelpLinkPolicy::HelpLinkPolicy(const QString& resource_folder)
    : folder_(QFileInfo(resource_folder).canonicalFilePath()) {}

std::optional<QString> HelpLinkPolicy::LocalFile(const QUrl& url, const QUrl& base) const {
    if (folder_.isEmpty() || !url.isValid()) {
        return std::nullopt;
    }
    const QUrl resolved = base.isEmpty() ? url : base.resolved(url);
    if (resolved.scheme() != QLatin1String("file") || !resolved.host().isEmpty()) {
        return std::nullopt;
    }
    const QFileInfo file(resolved.toLocalFile());
    const QString canonical = file.canonicalFilePath();
    // The added slash keeps sibling folders out: with /a/Resource as the folder,
    // /a/Resource2/x.htm shares the name's start but fails here.
    if (canonical.isEmpty() || !file.isFile() || !canonical.startsWith(folder_ + QLatin1Char('/'))) {
        return std::nullopt;
    }
    return canonical;
}

bool HelpLinkPolicy::IsAnchorOf(const QUrl& url, const QUrl& base) {
    if (!url.isValid() || !url.hasFragment() || base.isEmpty()) {
        return false;
    }
    return base.resolved(url).adjusted(QUrl::RemoveFragment) == base.adjusted(QUrl::RemoveFragment);
}
