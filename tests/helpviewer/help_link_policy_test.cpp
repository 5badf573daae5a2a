/*
 * Checks which links the help window may follow, using real files, folders and symbolic links in a
 * temporary product folder. LocalFile resolves a link against the page shown and yields the file's
 * real path, or nothing when the link is refused. IsAnchorOf decides by the addresses alone
 * whether a link stays within that page.
 */
#include "helpviewer/help_link_policy.h"

#include <gtest/gtest.h>

#include <QDir>

#include <optional>
#include <string>

#include "tests/helpviewer/help_viewer_test_helpers.h"

namespace {

// A Resource folder with two pages, a picture, a sub-folder, links in and out, and files beside it.
class HelpLinkPolicyTest : public ::testing::Test {
protected:
    HelpLinkPolicyTest() {
        WriteFile(Resource() / "help_english.htm", "<html></html>");
        WriteFile(Resource() / "second page.htm", "<html></html>");
        WriteFile(Resource() / "pictures" / "logo.png", "png");
        WriteFile(Product() / "outside.htm", "<html>outside</html>");
        // Both links lie inside the folder; only their targets tell them apart, so the policy has
        // to follow a link before it judges it.
        fs::create_symlink(Product() / "outside.htm", Resource() / "linked out.htm");
        fs::create_symlink(Resource() / "second page.htm", Resource() / "linked in.htm");
        // A sibling whose name starts with the folder's name.
        WriteFile(Product() / "Resource2" / "page.htm", "<html></html>");
    }

    fs::path Product() const { return machine_.Resource().parent_path(); }
    fs::path Resource() const { return machine_.Resource(); }
    QString Q(const fs::path& path) const { return QString::fromStdString(path.string()); }
    QUrl Page() const { return QUrl::fromLocalFile(Q(Resource() / "help_english.htm")); }

    TempMachine machine_;
};

struct LinkCase {
    const char* link;
    const char* admitted;  // the file under the Resource folder, or null when refused
};

// The sibling Resource2 shows that comparing the start of the path is not enough:
// "Resource2/page.htm" begins with "Resource" too. A folder, a missing file and an address with
// another scheme or a host are refused as well.
TEST_F(HelpLinkPolicyTest, AdmitsOnlyPlainFilesInsideTheResourceFolder) {
    const HelpLinkPolicy policy(Q(Resource()));
    const std::string folder = Resource().string();
    const std::string product = Product().string();
    const LinkCase cases[] = {
        {"second%20page.htm", "second page.htm"},
        {"second page.htm#part", "second page.htm"},
        {"pictures/logo.png", "pictures/logo.png"},
        {"./pictures/../second%20page.htm", "second page.htm"},
        {"linked%20in.htm", "second page.htm"},
        {"linked%20out.htm", nullptr},
        {"../outside.htm", nullptr},
        {"../Resource2/page.htm", nullptr},
        {"pictures", nullptr},
        {"missing.htm", nullptr},
        {"http://127.0.0.1:8080/help.htm", nullptr},
        {"https://127.0.0.1/logo.png", nullptr},
        {"ftp://127.0.0.1/x", nullptr},
        {"//127.0.0.1/x.png", nullptr},
        {"qrc:/skin/help/128.png", nullptr},
        {"data:text/html,<p>x</p>", nullptr},
        {"mailto:someone@example.com", nullptr},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.link);
        const std::optional<QString> file = policy.LocalFile(QUrl(QString::fromUtf8(c.link)), Page());
        if (c.admitted == nullptr) {
            // The message is built only when the check fails, and then the optional holds a file.
            EXPECT_FALSE(file.has_value()) << file->toStdString();
        } else {
            // The expected path is canonical, so "linked in.htm" must come back as "second
            // page.htm", the target and not the link.
            EXPECT_EQ(file, Q(fs::canonical(Resource() / c.admitted)));
        }
    }
    // Absolute addresses, with no page shown yet.
    EXPECT_TRUE(policy.LocalFile(QUrl::fromLocalFile(Q(Resource() / "second page.htm")), QUrl()));
    EXPECT_FALSE(policy.LocalFile(QUrl::fromLocalFile(Q(Product() / "outside.htm")), QUrl()));
    // The path exists, but the address names another host, and that alone refuses it.
    EXPECT_FALSE(policy.LocalFile(QUrl("file://otherhost" + Q(Resource() / "second page.htm")), QUrl()));
}

TEST_F(HelpLinkPolicyTest, AMissingFolderAdmitsNothing) {
    // The page asked for below does exist; it is refused because the policy's own folder does not.
    const HelpLinkPolicy policy(Q(Product() / "none"));
    EXPECT_FALSE(policy.LocalFile(QUrl::fromLocalFile(Q(Resource() / "second page.htm")), QUrl()));
}

// A link needs a fragment and must lead to the page shown: "help_english.htm" without "#" is no
// anchor, and with no page shown "#settings" belongs to none.
TEST_F(HelpLinkPolicyTest, AnchorsAreThoseOfThePageShown) {
    EXPECT_TRUE(HelpLinkPolicy::IsAnchorOf(QUrl("#settings"), Page()));
    EXPECT_TRUE(HelpLinkPolicy::IsAnchorOf(QUrl("help_english.htm#settings"), Page()));
    EXPECT_FALSE(HelpLinkPolicy::IsAnchorOf(QUrl("second%20page.htm#settings"), Page()));
    EXPECT_FALSE(HelpLinkPolicy::IsAnchorOf(QUrl("http://127.0.0.1/#settings"), Page()));
    EXPECT_FALSE(HelpLinkPolicy::IsAnchorOf(QUrl("help_english.htm"), Page()));
    EXPECT_FALSE(HelpLinkPolicy::IsAnchorOf(QUrl("#settings"), QUrl()));
}

}  // namespace
