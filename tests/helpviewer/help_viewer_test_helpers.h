#pragma once
// What the help viewer's tests share: the application on a 1024×768 offscreen screen, a temporary
// machine with a Resource folder, and small file helpers.

#include <QApplication>
#include <QPoint>
#include <QString>
#include <QTextBrowser>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

// The one QApplication of the test binary, on the offscreen platform with one 1024×768 screen.
QApplication& HelpViewerTestApp();

// The platform setting that gives the offscreen platform that screen, for the viewer's own process.
std::string OffscreenPlatformWith1024Screen();

// A temporary machine root (with the blank of "Program Files"), removed at its end.
class TempMachine {
public:
    TempMachine();
    TempMachine(const TempMachine&) = delete;
    TempMachine& operator=(const TempMachine&) = delete;
    ~TempMachine();

    const fs::path& Root() const { return root_; }
    // "<root>/Program Files/norvane/Norvane Patchwell/Resource", made by the constructor.
    fs::path Resource() const;

private:
    fs::path root_;
};

void WriteFile(const fs::path& path, const std::string& text);
std::string ReadFile(const fs::path& path);

// The middle of the first link to `href` in the browser's page, in viewport coordinates, after
// scrolling it into view; (-1, -1) when the page has no such link.
QPoint LinkPoint(QTextBrowser& browser, const QString& href);
