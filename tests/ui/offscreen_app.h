#pragma once
// The one QApplication of a window test binary, on the offscreen platform (no display needed).

#include <QApplication>
#include <QString>

// Creates the application on first use, after pointing Qt at the offscreen platform.
QApplication& OffscreenApp();

// The folder under the build tree where tests save pictures of what they drew, created on demand:
// <build>/screenshots/<group>.
QString ScreenshotFolder(const QString& group);
