#pragma once
// A push button, check box or radio button drawn from skin images, shaped by its mask image: a click on
// a pixel the mask leaves out goes to the window beneath.

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <array>

#include "ui/controls/skin_button_state.h"
#include "ui/skin/skin_names.h"

class CxSkinButton : public QWidget {
    Q_OBJECT

public:
    explicit CxSkinButton(SkinButtonKind kind = SkinButtonKind::Push, QWidget* parent = nullptr);

    // Loads the images by skin id (focus 0: no focus image), shapes the button by the mask and sizes it
    // to the mask. An id the skin does not have leaves that image empty.
    void LoadSkinBitmaps(int normal, int pressed, int hover, int disabled, int focus, int mask,
                         SkinSet set = SkinSet::Client);

    // A push button never becomes checked. Checking a radio button clears the others of its group:
    // the radio buttons with the same parent and the same group number.
    void SetCheck(bool checked);
    bool GetCheck() const { return state_.checked(); }
    void SetRadioGroup(int group) { radio_group_ = group; }

    void setText(const QString& text);
    const QString& text() const { return text_; }
    // The caption's colour (the palette's button text until set) and face (the application's until set).
    void SetCaptionColor(const QColor& color);
    void SetCaptionFace(const QString& face);

    const SkinButtonState& state() const { return state_; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool IsOver(const QPointF& point) const;
    void ClearRestOfGroup();

    SkinButtonState state_;
    std::array<QPixmap, 5> faces_;
    QString text_;
    QColor caption_color_;
    QString caption_face_;
    int radio_group_ = 0;
};
