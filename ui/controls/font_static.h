#pragma once
// A static text that draws itself with its own face, height, colour, styles and alignment over whatever
// its parent drew, and reports every click.

#include <QString>
#include <QWidget>

#include <optional>

#include "ui/controls/font_static_style.h"

class CFontStatic : public QWidget {
    Q_OBJECT

public:
    explicit CFontStatic(QWidget* parent = nullptr);

    // See FontStaticStyle::SetFontStyle. Does not repaint: the next text change or update shows it.
    void SetFontStyle(const QString& face, int height, const QColor& color, unsigned flags);
    const FontStaticStyle& style() const { return style_; }

    // Sets the text and repaints. CR LF and LF both break lines; "&" is drawn as it stands.
    void setText(const QString& text);
    const QString& text() const { return text_; }

signals:
    // A left click (press and release on the text).
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    FontStaticStyle style_;
    QString text_;
    bool pressed_ = false;
    // The missing face already reported, so a paint reports it only once.
    std::optional<QString> reported_missing_face_;
};
