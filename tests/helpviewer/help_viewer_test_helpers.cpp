#include "tests/helpviewer/help_viewer_test_helpers.h"

#include <stdlib.h>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include <fstream>
#include <sstream>
#include <stdexcept>

QApplication& HelpViewerTestApp() {
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(OffscreenPlatformWith1024Screen()));
        static int argc = 1;
        static char name[] = "patchwell-helpviewer-test";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

std::string OffscreenPlatformWith1024Screen() {
    return std::string("offscreen:configfile=") + HELP_TEST_SCREEN_CONFIG;
}

TempMachine::TempMachine() {
    std::string pattern = (fs::temp_directory_path() / "pw help-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary machine root");
    }
    root_ = pattern;
    fs::create_directories(Resource());
}

TempMachine::~TempMachine() {
    std::error_code error;
    fs::remove_all(root_, error);
}

fs::path TempMachine::Resource() const {
    return root_ / "Program Files" / "norvane" / "Norvane Patchwell" / "Resource";
}

void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

QPoint LinkPoint(QTextBrowser& browser, const QString& href) {
    QTextDocument* document = browser.document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !fragment.charFormat().isAnchor() ||
                fragment.charFormat().anchorHref() != href) {
                continue;
            }
            QTextCursor cursor(document);
            cursor.setPosition(fragment.position() + fragment.length() / 2);
            browser.setTextCursor(cursor);
            browser.ensureCursorVisible();
            return browser.cursorRect(cursor).center();
        }
    }
    return QPoint(-1, -1);
}
