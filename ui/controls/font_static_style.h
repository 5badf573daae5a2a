#pragma once
// What a CFontStatic draws with: face, height, colour, the four font styles and the alignment, set by
// style flags. Kept apart from the widget so the flag rules have plain tests.

#include <QColor>
#include <QFont>
#include <QString>

#include <functional>

enum class TextAlignment { Left, Centre, Right };

class FontStaticStyle {
public:
    static constexpr unsigned kBold = 0x01;
    static constexpr unsigned kItalic = 0x02;
    static constexpr unsigned kUnderline = 0x04;
    static constexpr unsigned kStrikeout = 0x08;
    static constexpr unsigned kCentre = 0x20;
    static constexpr unsigned kRight = 0x80;

    // Takes face, height and colour; each style flag only switches its style on (a style once on stays
    // on), and the alignment is replaced on every call: centre, else right, else left.
    void SetFontStyle(const QString& face, int height, const QColor& color, unsigned flags);

    const QString& face() const { return face_; }
    int height() const { return height_; }
    const QColor& color() const { return color_; }
    bool bold() const { return bold_; }
    bool italic() const { return italic_; }
    bool underline() const { return underline_; }
    bool strikeout() const { return strikeout_; }
    TextAlignment alignment() const { return alignment_; }

    // Bold text is drawn at weight 900, the rest at 500.
    int weight() const { return bold_ ? 900 : 500; }

    // The QPainter text flags: the alignment, top, words wrapped, "&" drawn as it stands.
    int textFlags() const;

    // The font to draw with. When `face_installed` says the face is missing, the font keeps height and
    // styles but takes the family of `fallback`, and `face_missing` is set.
    struct Resolved {
        QFont font;
        bool face_missing = false;
    };
    Resolved resolveFont(const std::function<bool(const QString&)>& face_installed,
                         const QFont& fallback) const;

private:
    bool bold_ = false;
    bool italic_ = false;
    bool underline_ = false;
    bool strikeout_ = false;
    TextAlignment alignment_ = TextAlignment::Left;
    QString face_ = QStringLiteral("MS Sans Serif");
    QColor color_ = QColor(0, 0, 0);
    int height_ = 8;
};

// Whether `face`, or a substitute registered for it with QFont::insertSubstitution, is installed.
bool FontFaceInstalled(const QString& face);
