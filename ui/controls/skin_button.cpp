#include "ui/controls/skin_button.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "ui/controls/skin_mask.h"
#include "ui/skin/skin.h"

namespace {

constexpr int kCaptionHeight = 18;
constexpr int kCaptionWeight = 500;
constexpr int kCaptionMargin = 2;

}  // namespace

CxSkinButton::CxSkinButton(SkinButtonKind kind, QWidget* parent)
    : QWidget(parent), state_(kind), caption_color_(palette().color(QPalette::ButtonText)) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

void CxSkinButton::LoadSkinBitmaps(int normal, int pressed, int hover, int disabled, int focus, int mask,
                                   SkinSet set) {
    faces_[static_cast<int>(SkinFace::Normal)] = LoadSkinBitmap(normal, set);
    faces_[static_cast<int>(SkinFace::Pressed)] = LoadSkinBitmap(pressed, set);
    faces_[static_cast<int>(SkinFace::Hover)] = LoadSkinBitmap(hover, set);
    faces_[static_cast<int>(SkinFace::Focus)] = focus != 0 ? LoadSkinBitmap(focus, set) : QPixmap();
    faces_[static_cast<int>(SkinFace::Disabled)] = LoadSkinBitmap(disabled, set);
    const QPixmap shape = LoadSkinBitmap(mask, set);
    if (shape.isNull()) {
        clearMask();
    } else {
        resize(shape.size());
        setMask(RegionFromMask(shape.toImage()));
    }
    update();
}

void CxSkinButton::SetCheck(bool checked) {
    if (state_.SetCheck(checked)) {
        ClearRestOfGroup();
    }
    update();
}

void CxSkinButton::ClearRestOfGroup() {
    QWidget* owner = parentWidget();
    if (owner == nullptr) {
        return;
    }
    const QList<CxSkinButton*> siblings = owner->findChildren<CxSkinButton*>(Qt::FindDirectChildrenOnly);
    const qsizetype self = siblings.indexOf(this);
    // In group order, from the next one round to this one.
    for (qsizetype step = 1; step < siblings.size(); ++step) {
        CxSkinButton* other = siblings[(self + step) % siblings.size()];
        if (other->state_.kind() == SkinButtonKind::Radio && other->radio_group_ == radio_group_ &&
            other->state_.checked()) {
            other->state_.ClearFromGroup();
            other->update();
        }
    }
}

void CxSkinButton::setText(const QString& text) {
    text_ = text;
    update();
}

void CxSkinButton::SetCaptionColor(const QColor& color) {
    caption_color_ = color;
    update();
}

void CxSkinButton::SetCaptionFace(const QString& face) {
    caption_face_ = face;
    update();
}

void CxSkinButton::paintEvent(QPaintEvent*) {
    std::array<bool, 5> available{};
    for (size_t i = 0; i < faces_.size(); ++i) {
        available[i] = !faces_[i].isNull();
    }
    const SkinLook look = ChooseSkinLook(state_, isEnabled(), hasFocus(), available);
    QPainter painter(this);
    if (look.face) {
        painter.drawPixmap(0, 0, faces_[static_cast<int>(*look.face)]);
    } else {
        painter.fillRect(rect(), palette().color(QPalette::Button));
    }
    if (text_.isEmpty()) {
        return;
    }
    QFont font(caption_face_.isEmpty() ? QApplication::font().family() : caption_face_);
    font.setPixelSize(kCaptionHeight);
    font.setWeight(static_cast<QFont::Weight>(kCaptionWeight));
    painter.setFont(font);
    const int flags = Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
    const QRect caption = rect().adjusted(kCaptionMargin, 0, -kCaptionMargin, 0);
    if (look.caption_disabled) {
        painter.setPen(palette().color(QPalette::Highlight));
        painter.drawText(caption, flags, text_);
        painter.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
        painter.drawText(caption.translated(-1, -1), flags, text_);
        return;
    }
    painter.setPen(caption_color_);
    painter.drawText(look.caption_offset ? caption.translated(1, 1) : caption, flags, text_);
}

bool CxSkinButton::IsOver(const QPointF& point) const {
    const QPoint at = point.toPoint();
    return rect().contains(at) && (mask().isEmpty() || mask().contains(at));
}

void CxSkinButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    state_.MouseDown();
    update();
}

void CxSkinButton::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}

void CxSkinButton::mouseMoveEvent(QMouseEvent* event) {
    const bool was_pushed = state_.pushed();
    const bool had_hover = state_.hover();
    state_.MouseMove(IsOver(event->position()));
    if (was_pushed != state_.pushed() || had_hover != state_.hover()) {
        update();
    }
}

void CxSkinButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const bool was_radio_checked = state_.kind() == SkinButtonKind::Radio && state_.checked();
    const bool click = state_.MouseUp(IsOver(event->position()));
    if (click && state_.kind() == SkinButtonKind::Radio && !was_radio_checked) {
        ClearRestOfGroup();
    }
    update();
    if (click) {
        emit clicked();
    }
}

void CxSkinButton::leaveEvent(QEvent* event) {
    state_.MouseLeave();
    update();
    QWidget::leaveEvent(event);
}

void CxSkinButton::focusOutEvent(QFocusEvent* event) {
    state_.FocusLost();
    update();
    QWidget::focusOutEvent(event);
}

void CxSkinButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Space || event->isAutoRepeat()) {
        QWidget::keyPressEvent(event);
        return;
    }
    const bool was_checked = state_.checked();
    state_.SpaceDown();
    if (state_.kind() == SkinButtonKind::Radio && state_.checked() && !was_checked) {
        ClearRestOfGroup();
    }
    update();
}

void CxSkinButton::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Space || event->isAutoRepeat()) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    const bool click = state_.SpaceUp();
    update();
    if (click) {
        emit clicked();
    }
}

void CxSkinButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        update();
    }
    QWidget::changeEvent(event);
}
