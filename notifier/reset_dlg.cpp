#include "notifier/reset_dlg.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "notifier/notifier_model.h"
#include "ui/skin/skin.h"

namespace {

constexpr int kButtonNormal = 130;
constexpr int kButtonPressed = 131;
constexpr int kButtonHover = 133;
constexpr int kButtonDisabled = 134;

}  // namespace

namespace notifier {

CResetDlg::CResetDlg(QWidget* parent)
    : QDialog(parent),
      background_(LoadSkinBitmap(kBackground, SkinSet::Notifier)),
      restart_now_(SkinButtonKind::Push, this),
      restart_later_(SkinButtonKind::Push, this),
      title_(this),
      body_(this) {
    setWindowTitle(QStringLiteral("Norvane Patchwell"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setFixedSize(kWidth, kHeight);
    for (CxSkinButton* button : {&restart_now_, &restart_later_}) {
        button->LoadSkinBitmaps(kButtonNormal, kButtonPressed, kButtonHover, kButtonDisabled, 0,
                                kButtonNormal, SkinSet::Notifier);
    }
    connect(&restart_now_, &CxSkinButton::clicked, this, [this] { done(kIdOk); });
    connect(&restart_later_, &CxSkinButton::clicked, this, [this] { done(kIdCancel); });
}

void CResetDlg::SetParams(const MessageContents* texts, bool after_run, const QString& face) {
    texts_ = texts;
    after_run_ = after_run;
    face_ = face;
}

QString CResetDlg::Text(const char16_t* key) const {
    if (texts_ == nullptr) {
        return QStringLiteral("NO STRING");
    }
    const std::u16string_view text = texts_->LookupUiText(key);
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

void CResetDlg::Prepare() {
    restart_now_.setGeometry(122, 163, 116, 25);
    restart_now_.setText(Text(u"BTN_RESET"));
    restart_now_.SetCaptionFace(face_);
    restart_later_.setGeometry(255, 163, 116, 25);
    restart_later_.setText(Text(u"BTN_RESET_AFTER"));
    restart_later_.SetCaptionFace(face_);

    title_.SetFontStyle(face_, 23, QColor(0, 0, 51), 0);
    title_.setGeometry(20, 20, 350, 30);
    title_.setText(Text(u"STR_RESET_TITLE"));
    body_.SetFontStyle(face_, 15, QColor(76, 76, 76), 0);
    body_.setGeometry(20, 50, 350, 80);
    body_.setText(Text(after_run_ ? u"STR_RESET_AFTERRUN" : u"STR_RESET"));

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

int CResetDlg::exec() {
    Prepare();
    return QDialog::exec();
}

void CResetDlg::reject() {
    done(kIdCancel);
}

void CResetDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, background_);
}

}  // namespace notifier
