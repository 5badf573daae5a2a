#include "client/pages/check_page.h"

#include <QPainter>

#include "client/pages/page_behaviour_colours.h"
#include "client/pages/page_behaviour_key_filter.h"
#include "client/pages/page_text.h"
#include "ui/controls/font_static.h"
#include "ui/controls/skin_button.h"
#include "ui/list/w_scrollbar.h"
#include "ui/skin/skin.h"
#include "ui/text/message_contents.h"

namespace client {

namespace {

constexpr int kIntroHeading = 1014;
constexpr int kIntroText = 1015;
constexpr int kCheckButton = 1011;
constexpr int kCheckingHeading = 1091;
constexpr int kCheckingText = 1068;
constexpr int kPercentLabel = 1067;
constexpr int kResultHeading = 1018;
constexpr int kResultText = 1017;
constexpr int kPollMilliseconds = 100;
constexpr int kHeadingHeight = 26;
constexpr int kTextHeight = 18;
const QColor kHeadingColour(0, 0, 51);
const QColor kTextColour(76, 76, 76);
const QColor kCheckingColour(0, 57, 154);
const QColor kCaptionColour(88, 146, 231);

// Where the bar's pieces stand, relative to the track's top left at (17, 154).
constexpr QPoint kBarTrackTop(17, 154);
constexpr int kCapTop = 2;
constexpr int kLeftCapX = 3;
constexpr int kFillX = 5;

}  // namespace

CheckProgressBar::CheckProgressBar(const CheckPageModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      track_(LoadSkinBitmap(195)),
      fill_(LoadSkinBitmap(180)),
      left_cap_(LoadSkinBitmap(181)),
      right_cap_(LoadSkinBitmap(182)) {
    setGeometry(QRect(kBarTrackTop, track_.size()));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CheckProgressBar::paintEvent(QPaintEvent* /*event*/) {
    if (!model_.barShown()) {
        return;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, track_);
    painter.drawPixmap(kLeftCapX, kCapTop, left_cap_);
    const int width = model_.barWidth();
    if (width > 0) {
        painter.drawPixmap(QRect(kFillX, kCapTop, width, fill_.height()), fill_);
    }
    painter.drawPixmap(kFillX + width, kCapTop, right_cap_);
}

CUpdateChkDlg_2::CUpdateChkDlg_2(const MessageContents& texts, CheckPageEngine engine,
                                 ProgressDialogs& dialogs, PageHost& host, ConfirmQuestion confirm,
                                 DetailOpener opener, ShowMessage show_message, QWidget* parent)
    : QWidget(parent),
      texts_(texts),
      items_(engine.items),
      separator_(LoadSkinBitmap(193)),
      bullet_(LoadSkinBitmap(194)) {
    resize(kUpdatePageSize);
    ApplyWhiteControlColours(this);
    panel_ = new UpdateListPanel(texts, kCheckPageControls, std::move(confirm), std::move(opener), this);
    // The page draws the separator and bullets beneath the panel in every view.
    panel_->setAutoFillBackground(false);
    rows_ = std::make_unique<PanelUpdateRows>(*panel_);
    model_ =
        std::make_unique<CheckPageModel>(std::move(engine), *rows_, dialogs, host, std::move(show_message));

    const QString face = ToQString(texts.GetUiFontName());
    auto text = [&](const char16_t* key) { return ToQString(texts.LookupUiText(key)); };
    intro_heading_ = MakePageText(this, kIntroHeading, QRect(18, 18, 490, 30), face, kHeadingHeight,
                                  kHeadingColour, 0, text(u"STR_UPDATE_MSG07"));
    intro_text_ = MakePageText(this, kIntroText, QRect(18, 58, 490, 220), face, kTextHeight, kTextColour, 0,
                               text(u"STR_BTN_MSG10"));
    checking_heading_ = MakePageText(this, kCheckingHeading, QRect(18, 18, 490, 30), face, kHeadingHeight,
                                     kHeadingColour, 0, text(u"STR_UPDATE_MSG12"));
    checking_text_ = MakePageText(this, kCheckingText, QRect(165, 174, 400, 21), face, kTextHeight,
                                  kCheckingColour, 0, text(u"STR_UPDATE_MSG13"));
    percent_label_ = MakePageText(this, kPercentLabel, QRect(265, 195, 50, 21), face, kTextHeight,
                                  kCheckingColour, 0, ToQString(model_->percentText()));
    result_heading_ = MakePageText(this, kResultHeading, QRect(18, 18, 490, 30), face, kHeadingHeight,
                                   kHeadingColour, 0, text(u"STR_UPDATE_MSG14"));
    result_text_ = MakePageText(this, kResultText, QRect(18, 58, 490, 220), face, kTextHeight, kTextColour, 0,
                                text(u"STR_UPDATE_MSG15"));
    check_button_ = new CxSkinButton(SkinButtonKind::Push, this);
    check_button_->setObjectName(QString::number(kCheckButton));
    check_button_->setGeometry(301, 289, 216, 25);
    check_button_->LoadSkinBitmaps(143, 139, 142, 140, 141, 144);
    check_button_->SetCaptionFace(face);
    check_button_->SetCaptionColor(kCaptionColour);
    check_button_->setText(text(u"STR_UPDATE_MSG07"));
    bar_ = new CheckProgressBar(*model_, this);

    timer_.setInterval(kPollMilliseconds);
    connect(&timer_, &QTimer::timeout, this, &CUpdateChkDlg_2::OnTimer);
    connect(check_button_, &CxSkinButton::clicked, this, &CUpdateChkDlg_2::OnCheckButton);
    connect(panel_, &UpdateListPanel::ActionClicked, this, &CUpdateChkDlg_2::OnDownloadInstallButton);
    InstallPageKeyFilter(this);
    panel_->SetActionEnabled(false);
    panel_->RefreshStatusLines();
    ShowView();
}

QWidget* CUpdateChkDlg_2::Control(int id) const {
    if (QWidget* shared = panel_->Control(id)) {
        return shared;
    }
    return findChild<QWidget*>(QString::number(id));
}

void CUpdateChkDlg_2::ShowIntro() {
    model_->ShowIntro();
    ShowView();
}

void CUpdateChkDlg_2::FillUpdateList() {
    model_->FillUpdateList();
}

void CUpdateChkDlg_2::RefreshStatusLines() {
    panel_->RefreshStatusLines();
    update();
}

int CUpdateChkDlg_2::AllItemsQueued() const {
    return client::AllItemsQueued(*items_);
}

void CUpdateChkDlg_2::OnCheckButton() {
    timer_.start();
    model_->OnCheckButton([this] {
        QMetaObject::invokeMethod(
            this, [this] { OnCheckDone(); }, Qt::QueuedConnection);
    });
    if (model_->view() != CheckPageModel::View::kChecking) {
        timer_.stop();
    }
    ShowView();
}

void CUpdateChkDlg_2::OnTimer() {
    if (model_->OnTimer()) {
        percent_label_->setText(ToQString(model_->percentText()));
        bar_->update();
    }
}

void CUpdateChkDlg_2::OnCheckDone() {
    timer_.stop();
    RefreshStatusLines();
    model_->OnCheckDone();
    ShowView();
}

void CUpdateChkDlg_2::OnDownloadInstallButton() {
    model_->OnDownloadInstallButton();
    if (model_->view() == CheckPageModel::View::kList && !model_->actionEnabled()) {
        panel_->SetActionEnabled(false);
    }
    ShowView();
    if (model_->pageCancelled()) {
        hide();
    }
}

void CUpdateChkDlg_2::ShowView() {
    using View = CheckPageModel::View;
    const View view = model_->view();
    const bool list = view == View::kList;
    const bool checking = view == View::kChecking;
    const bool result = view == View::kResult || view == View::kDownloadFailed;
    intro_heading_->setVisible(view == View::kIntro);
    intro_text_->setVisible(view == View::kIntro);
    check_button_->setVisible(view == View::kIntro || result);
    checking_heading_->setVisible(checking);
    checking_text_->setVisible(checking);
    percent_label_->setVisible(checking);
    bar_->setVisible(checking);
    result_heading_->setVisible(result);
    result_text_->setVisible(result);
    if (result) {
        result_heading_->setText(ToQString(texts_.LookupUiText(model_->resultHeadingKey())));
        result_text_->setText(ToQString(texts_.LookupUiText(model_->resultTextKey())));
    }
    for (const int id : {kCheckPageControls.title, kCheckPageControls.list, kCheckPageControls.name_label,
                         kCheckPageControls.version_label, kCheckPageControls.date_label,
                         kCheckPageControls.count_line, kCheckPageControls.action_button}) {
        if (QWidget* control = panel_->Control(id)) {
            control->setVisible(list);
        }
    }
    if (ui::CWVerticleScrollbar* bar = panel_->List()->VerticalBar()) {
        bar->setVisible(list);
    }
    panel_->SetDecorationShown(list);
    update();
}

void CUpdateChkDlg_2::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.drawPixmap(18, 330, separator_);
    for (const int top : {340, 358, 376}) {
        painter.drawPixmap(19, top, bullet_);
    }
}

}  // namespace client
