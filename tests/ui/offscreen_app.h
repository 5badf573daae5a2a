#pragma once
// The one QApplication of a window test binary, on the offscreen platform (no display needed).

#include <QApplication>
#include <QImage>
#include <QString>

#include <chrono>
#include <functional>

// Creates the application on first use, after pointing Qt at the offscreen platform.
QApplication& OffscreenApp();

// The folder under the build tree where tests save pictures of what they drew, created on demand:
// <build>/screenshots/<group>.
QString ScreenshotFolder(const QString& group);

// Saves `picture` as <build>/screenshots/<group>/<name>.png; false when it cannot be written.
bool SaveScreenshot(const QImage& picture, const QString& group, const QString& name);

// Lets the application's events run until `done` holds or `bound` has passed; false at the bound.
bool RunEventsUntil(const std::function<bool()>& done,
                    std::chrono::milliseconds bound = std::chrono::minutes(2));
