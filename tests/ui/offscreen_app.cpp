#include "tests/ui/offscreen_app.h"

#include <QDir>
#include <QTest>

QApplication& OffscreenApp() {
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "patchwell-ui-test";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

QString ScreenshotFolder(const QString& group) {
    const QString folder = QStringLiteral(PATCHWELL_BINARY_DIR "/screenshots/") + group;
    QDir().mkpath(folder);
    return folder;
}

bool SaveScreenshot(const QImage& picture, const QString& group, const QString& name) {
    return picture.save(ScreenshotFolder(group) + QLatin1Char('/') + name + QStringLiteral(".png"));
}

bool RunEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        QTest::qWait(20);
    }
    return true;
}

// fontconfig keeps a few caches to the end of the process, which LeakSanitizer would report as leaks of
// every window test; they are not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
