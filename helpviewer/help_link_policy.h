#pragma once
// Which addresses the help window may show or load: plain files inside its Resource folder, after every
// link in their path is resolved, and anchors within the page it shows. Nothing else: no network
// address, no file elsewhere. No widgets.

#include <QString>
#include <QUrl>

#include <optional>

class HelpLinkPolicy {
public:
    // `resource_folder` is resolved once, here; a folder that does not exist admits nothing.
    explicit HelpLinkPolicy(const QString& resource_folder);

    // The resolved path of the file `url` names, relative to `base` (the page shown, maybe empty),
    // when it is a local plain file inside the folder; nullopt otherwise.
    std::optional<QString> LocalFile(const QUrl& url, const QUrl& base) const;

    // True when `url` names only an anchor of the page `base`.
    static bool IsAnchorOf(const QUrl& url, const QUrl& base);

private:
    QString folder_;  // canonical, empty when missing
};
