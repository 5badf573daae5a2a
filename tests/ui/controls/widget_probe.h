#pragma once
// Small helpers of the widget tests: a parent that records the clicks that reach it, and pixel probes.

#include <QColor>
#include <QImage>
#include <QMouseEvent>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <vector>

// A white top-level window that records where presses reached it.
class ClickRecorder : public QWidget {
public:
    explicit ClickRecorder(QSize size) {
        setAutoFillBackground(true);
        QPalette white = palette();
        white.setColor(QPalette::Window, Qt::white);
        setPalette(white);
        resize(size);
    }
    std::vector<QPoint> presses;

protected:
    void mousePressEvent(QMouseEvent* event) override { presses.push_back(event->position().toPoint()); }
};

// The rectangle that holds every pixel darker than `threshold` (all three channels), or an empty one.
inline QRect InkBounds(const QImage& image, int threshold = 160) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() < threshold && c.green() < threshold && c.blue() < threshold) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

inline int InkCount(const QImage& image, int threshold = 160) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.red() < threshold && c.green() < threshold && c.blue() < threshold;
        }
    }
    return count;
}
