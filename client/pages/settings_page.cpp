#include "client/pages/settings_page.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>

#include "client/pages/page_behaviour_colours.h"
#include "client/pages/page_behaviour_key_filter.h"
#include "client/pages/page_text.h"
#include "client/pages/update_list_panel.h"
#include "ui/controls/font_static.h"
#include "ui/controls/skin_button.h"
#include "ui/skin/skin.h"
#include "ui/text/message_contents.h"

namespace client {

namespace {

const QColor kHeadingColour(0, 0, 51);
const QColor kTextColour(76, 76, 76);
constexpr int kRadioIds[4] = {1026, 1027, 1028, 1029};
constexpr int kLabelIds[4] = {1046, 1047, 1048, 1049};
constexpr const char16_t* kOptionKeys[4] = {u"STR_UPDATE_MSG17", u"STR_UPDATE_MSG27", u"STR_UPDATE_MSG28",
                                            u"STR_UPDATE_MSG29"};
constexpr const char16_t* kDayKeys[SettingsPageModel::kDayCount] = {
    u"STR_UPDATE_MSG19", u"STR_UPDATE_MSG20", u"STR_UPDATE_MSG21", u"STR_UPDATE_MSG22",
    u"STR_UPDATE_MSG23", u"STR_UPDATE_MSG24", u"STR_UPDATE_MSG25", u"STR_UPDATE_MSG26"};

QRect ToQRect(const PageRect& rect) {
    return QRect(rect.x, rect.y, rect.width, rect.height);
}

}  // namespace

CConfigDlg::CConfigDlg(const MessageContents& texts, LiveOptionStore store, QWidget* parent)
    : QWidget(parent),
      model_(std::move(store)),
      separator_(LoadSkinBitmap(193)),
      bullet_(LoadSkinBitmap(194)) {
    resize(537, 417);
    ApplyWhiteControlColours(this);
    const QString face = ToQString(texts.GetUiFontName());
    const std::u16string heading = client::ExpandLineBreaks(texts.LookupUiText(u"STR_UPDATE_MSG16"));
    std::u16string options[4];
    int option_lines[4];
    for (int i = 0; i < 4; ++i) {
        options[i] = client::ExpandLineBreaks(texts.LookupUiText(kOptionKeys[i]));
        option_lines[i] = LineCount(options[i]);
    }
    const SettingsLayout layout = ComputeSettingsLayout(LineCount(heading), option_lines);

    MakePageText(this, 1058, ToQRect(layout.footer), face, 18, kTextColour, 0,
                 ToQString(texts.LookupUiText(u"STR_UPDATE_MSG30")));
    MakePageText(this, 1051, ToQRect(layout.heading), face, 26, kHeadingColour, 0, ToQString(heading));
    CFontStatic* day_label = MakePageText(this, 1050, ToQRect(layout.day_label), face, 18, kTextColour, 0,
                                          ToQString(texts.LookupUiText(u"STR_UPDATE_MSG18")));
    day_label->setEnabled(false);
    for (int i = 0; i < 4; ++i) {
        labels_[i] = MakePageText(this, kLabelIds[i], ToQRect(layout.option_labels[i]), face, 18, kTextColour,
                                  0, ToQString(options[i]));
        radios_[i] = new CxSkinButton(SkinButtonKind::Radio, this);
        radios_[i]->setObjectName(QString::number(kRadioIds[i]));
        radios_[i]->SetRadioGroup(1);
        radios_[i]->setGeometry(ToQRect(layout.radios[i]));
        radios_[i]->LoadSkinBitmaps(155, 156, 155, 155, 155, 157);
        connect(radios_[i], &CxSkinButton::clicked, this, [this, i] { OnOption(i); });
        connect(labels_[i], &CFontStatic::clicked, this, [this, i] { OnOption(i); });
    }
    day_list_ = new QComboBox(this);
    day_list_->setObjectName(QStringLiteral("1030"));
    day_list_->setEditable(true);
    for (const char16_t* key : kDayKeys) {
        day_list_->addItem(ToQString(texts.LookupUiText(key)));
    }
    day_list_->setFont(UpdateListFont(face));
    // A drop-down list is as high as its font needs; the place and the width are the page's.
    const QRect day_place = ToQRect(layout.day_list);
    day_list_->setGeometry(day_place.x(), day_place.y(), day_place.width(),
                           std::max(day_place.height(), day_list_->sizeHint().height()));
    // Its top edge meets the first option's text: that text's descenders stay in front.
    day_list_->lower();
    // One choice from the list is one selection; only what the user types counts as an edit (a chosen
    // entry also rewrites the edit field, which must not count a second time).
    connect(day_list_, &QComboBox::activated, this, [this](int index) {
        model_.ChooseDay(index);
        ShowModel();
    });
    connect(day_list_->lineEdit(), &QLineEdit::textEdited, this, [this] {
        model_.EditDayText();
        ShowModel();
    });

    auto make_button = [&](int id, const PageRect& place, const char16_t* key) {
        auto* button = new CxSkinButton(SkinButtonKind::Push, this);
        button->setObjectName(QString::number(id));
        button->setGeometry(ToQRect(place));
        button->LoadSkinBitmaps(162, 158, 161, 159, 160, 163);
        button->SetCaptionFace(face);
        button->setText(ToQString(texts.LookupUiText(key)));
        return button;
    };
    ok_button_ = make_button(1034, layout.ok_button, u"STR_BTN_MSG11");
    cancel_button_ = make_button(1025, layout.cancel_button, u"STR_BTN_MSG12");
    connect(ok_button_, &CxSkinButton::clicked, this, [this] {
        model_.Ok();
        ShowModel();
    });
    connect(cancel_button_, &CxSkinButton::clicked, this, [this] {
        model_.Cancel();
        ShowModel();
    });
    InstallPageKeyFilter(this);
    day_list_->setCurrentIndex(0);
    LoadLiveOption();
}

void CConfigDlg::LoadLiveOption() {
    model_.LoadLiveOption();
    ShowModel();
}

void CConfigDlg::OnOption(int index) {
    model_.ClickOption(static_cast<SettingsPageModel::Option>(index + 1));
    ShowModel();
}

void CConfigDlg::ShowModel() {
    const int checked = static_cast<int>(model_.checkedOption());
    for (int i = 0; i < 4; ++i) {
        radios_[i]->SetCheck(checked == i + 1);
    }
    day_list_->setEnabled(model_.dayListEnabled());
    if (day_list_->currentIndex() != model_.dayIndex()) {
        day_list_->setCurrentIndex(model_.dayIndex());
    }
    ok_button_->setEnabled(model_.buttonsEnabled());
    cancel_button_->setEnabled(model_.buttonsEnabled());
}

void CConfigDlg::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.drawPixmap(18, 330, separator_);
    painter.drawPixmap(19, 350, bullet_);
}

}  // namespace client
