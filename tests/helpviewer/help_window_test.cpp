// The help window on the offscreen platform with a 1024×768 screen.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QBuffer>
#include <QDesktopServices>
#include <QImage>
#include <QScrollBar>
#include <QTest>

#include <cerrno>
#include <string>
#include <vector>

#include "helpviewer/help_browser.h"
#include "helpviewer/tav_help_dlg.h"
#include "platform/unique_fd.h"
#include "tests/helpviewer/help_viewer_test_helpers.h"
#include "tests/ui/offscreen_app.h"

namespace {

// Records every address the desktop would have been asked to open.
class DesktopOpener : public QObject {
    Q_OBJECT

public:
    DesktopOpener() {
        for (const char* scheme : {"http", "https", "file", "ftp", "mailto"}) {
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "Open");
        }
    }
    ~DesktopOpener() override {
        for (const char* scheme : {"http", "https", "file", "ftp", "mailto"}) {
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        }
    }
    std::vector<QUrl> opened;

public slots:
    void Open(const QUrl& url) { opened.push_back(url); }
};

// A TCP listener on 127.0.0.1 that nobody should reach.
class LoopbackListener {
public:
    LoopbackListener() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (::bind(socket_.Get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(socket_.Get(), 8) != 0 ||
            ::getsockname(socket_.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "cannot listen on loopback";
        }
        port_ = ntohs(address.sin_port);
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // True when some client connected (the connection waits in the backlog, accepted or not).
    bool WasReached() const {
        const UniqueFd client(::accept4(socket_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        return client.Valid() || (errno != EAGAIN && errno != EWOULDBLOCK);
    }

private:
    UniqueFd socket_;
    int port_ = 0;
};

// A solid PNG of `color`, as file content.
std::string SolidPng(const QColor& color) {
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

int PixelsOf(const QImage& image, const QColor& color) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += image.pixelColor(x, y) == color;
        }
    }
    return count;
}

class HelpWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { HelpViewerTestApp(); }

    QString Q(const fs::path& path) const { return QString::fromStdString(path.string()); }
    fs::path Resource() const { return machine_.Resource(); }
    fs::path SourceFile(const CTAVHelpDlg& dialog) const {
        return fs::path(dialog.Browser()->source().toLocalFile().toStdString());
    }
    static void Show(CTAVHelpDlg& dialog) {
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }
    static void Click(HelpBrowser& browser, const QString& href) {
        const QPoint at = LinkPoint(browser, href);
        ASSERT_NE(at, QPoint(-1, -1)) << href.toStdString();
        QTest::mouseClick(browser.viewport(), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    }

    TempMachine machine_;
};

TEST_F(HelpWindowTest, StandsAtTheScreensRightEdgeAndTheBrowserFillsIt) {
    WriteFile(Resource() / "help_english.htm", "<html><body><p>Help</p></body></html>");
    CTAVHelpDlg dialog(Resource(), "ENGLISH");
    Show(dialog);
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1024, 768));
    // The whole window, frame included, as the window system framed it.
    EXPECT_FALSE(dialog.windowHandle()->frameMargins().isNull());
    EXPECT_EQ(dialog.frameGeometry(), QRect(659, 0, 365, 450));
    EXPECT_EQ(dialog.Browser()->geometry(), dialog.rect());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Norvane Patchwell"));
    EXPECT_FALSE(dialog.windowIcon().isNull());
    dialog.resize(500, 620);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.Browser()->geometry(), QRect(0, 0, 500, 620));
    EXPECT_EQ(dialog.frameGeometry().topLeft(), QPoint(659, 0));
}

TEST_F(HelpWindowTest, ShowsThePageOfTheLanguageElseTheEnglishOne) {
    WriteFile(Resource() / "help_english.htm", "<html><body><p>English</p></body></html>");
    {
        CTAVHelpDlg dialog(Resource(), "KOREAN");
        EXPECT_EQ(SourceFile(dialog), fs::canonical(Resource() / "help_english.htm"));
        EXPECT_EQ(dialog.Browser()->toPlainText(), QStringLiteral("English"));
    }
    WriteFile(Resource() / "help_korean.htm", "<html><body><p>한국어</p></body></html>");
    CTAVHelpDlg dialog(Resource(), "KOREAN");
    EXPECT_EQ(SourceFile(dialog), fs::canonical(Resource() / "help_korean.htm"));
    EXPECT_EQ(dialog.Browser()->toPlainText(), QStringLiteral("한국어"));
}

TEST_F(HelpWindowTest, EscapeAndEnterDoNotCloseIt) {
    std::string long_page = "<html><body>";
    for (int i = 0; i < 200; ++i) {
        long_page += "<p>Line " + std::to_string(i) + "</p>";
    }
    WriteFile(Resource() / "help_english.htm", long_page + "</body></html>");
    CTAVHelpDlg dialog(Resource(), "ENGLISH");
    Show(dialog);
    for (QWidget* target : {static_cast<QWidget*>(dialog.Browser()), dialog.Browser()->viewport(),
                            static_cast<QWidget*>(&dialog)}) {
        for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
            QTest::keyClick(target, key);
        }
        QTest::keyClick(target, Qt::Key_Enter, Qt::KeypadModifier);
        QCoreApplication::processEvents();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), 0);
    }
    // Other keys still reach the page.
    QTest::keyClick(dialog.Browser(), Qt::Key_PageDown);
    EXPECT_GT(dialog.Browser()->verticalScrollBar()->value(), 0);
}

TEST_F(HelpWindowTest, FollowsOnlyLinksInsideTheResourceFolderAndFetchesNothing) {
    const LoopbackListener listener;
    const DesktopOpener desktop;
    const fs::path outside = Resource().parent_path();
    WriteFile(outside / "outside.htm", "<html><body><p>Outside</p></body></html>");
    WriteFile(outside / "red.png", SolidPng(Qt::red));
    WriteFile(Resource() / "blue.png", SolidPng(Qt::blue));
    fs::create_symlink(outside / "outside.htm", Resource() / "linked.htm");
    const std::string remote = listener.Base();
    WriteFile(Resource() / "help_english.htm",
              "<html><head><link rel=\"stylesheet\" href=\"" + remote +
                  "/style.css\"></head><body>"
                  "<p><a href=\"" +
                  remote +
                  "/page.htm\">remote</a> <a href=\"../outside.htm\">up</a> "
                  "<a href=\"file://" +
                  (outside / "outside.htm").string() +
                  "\">absolute</a> "
                  "<a href=\"linked.htm\">linked</a> <a href=\"//127.0.0.1/x.htm\">host</a> "
                  "<a href=\"#end\">anchor</a> <a href=\"second.htm\">second</a></p>"
                  "<p><img src=\"" +
                  remote +
                  "/x.png\"> <img src=\"../red.png\"> <img src=\"blue.png\"></p>"
                  "<p>" +
                  std::string(4000, 'x') +
                  "</p>"
                  "<p><a name=\"end\"></a>End</p></body></html>");
    WriteFile(Resource() / "second.htm", "<html><body><p>Second</p></body></html>");
    CTAVHelpDlg dialog(Resource(), "ENGLISH");
    Show(dialog);
    HelpBrowser& browser = *dialog.Browser();
    const fs::path first = fs::canonical(Resource() / "help_english.htm");

    // The pictures: the one inside the folder is drawn, neither the remote one nor the one beside it.
    const QImage picture = browser.viewport()->grab().toImage();
    EXPECT_GT(PixelsOf(picture, Qt::blue), 1000);
    EXPECT_EQ(PixelsOf(picture, Qt::red), 0);

    const QString refused[] = {
        QString::fromStdString(remote + "/page.htm"),
        QStringLiteral("../outside.htm"),
        QString::fromStdString("file://" + (outside / "outside.htm").string()),
        QStringLiteral("linked.htm"),
        QStringLiteral("//127.0.0.1/x.htm"),
    };
    for (const QString& href : refused) {
        SCOPED_TRACE(href.toStdString());
        Click(browser, href);
        EXPECT_EQ(SourceFile(dialog), first);
        EXPECT_EQ(browser.toPlainText().indexOf(QStringLiteral("Outside")), -1);
    }
    EXPECT_TRUE(desktop.opened.empty()) << desktop.opened.front().toString().toStdString();
    EXPECT_FALSE(listener.WasReached());

    browser.verticalScrollBar()->setValue(0);
    Click(browser, QStringLiteral("#end"));
    EXPECT_EQ(SourceFile(dialog), first);
    EXPECT_GT(browser.verticalScrollBar()->value(), 0);

    Click(browser, QStringLiteral("second.htm"));
    EXPECT_EQ(SourceFile(dialog), fs::canonical(Resource() / "second.htm"));
    EXPECT_EQ(browser.toPlainText(), QStringLiteral("Second"));
    // Nor through the browser's own navigation.
    browser.setSource(QUrl(QString::fromStdString(remote + "/page.htm")));
    browser.setSource(QUrl::fromLocalFile(Q(outside / "outside.htm")));
    EXPECT_EQ(browser.toPlainText(), QStringLiteral("Second"));
    browser.backward();
    EXPECT_EQ(SourceFile(dialog), first);
    EXPECT_TRUE(desktop.opened.empty());
    EXPECT_FALSE(listener.WasReached());
}

}  // namespace

#include "help_window_test.moc"
