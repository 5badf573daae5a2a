/*
 * Builds the main window and connects the engine's objects, the pages and MainWindowModel. Clicks,
 * F1 and close requests go to the model, which answers by calling back through the MainWindowPages
 * overrides and the action callbacks set in the constructor. The pages report back through
 * PageHost, whose calls are passed on to the model. The check worker, the install session, the
 * progress dialogs and both update pages work on the one item list owned here. The constructor
 * must finish before OnInitDialog runs, and that must return true before the window is shown.
 */
#include "client/app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>

#include "client/app/desktop_launch.h"
#include "client/app/start_up.h"
#include "client/dialogs/eula_dialog.h"
#include "client/dialogs/item_info_dialog.h"
#include "client/dialogs/licence_choice.h"
#include "client/dialogs/message_dialogs.h"
#include "client/dialogs/reset_dialog.h"
#include "client/dialogs/reset_page.h"
#include "client/dialogs/show_eula_page.h"
#include "client/pages/check_page.h"
#include "client/pages/check_page_model.h"
#include "client/pages/downloaded_page.h"
#include "client/pages/history_page.h"
#include "client/pages/page_text.h"
#include "client/pages/settings_page.h"
#include "engine/common/notifier_windows.h"
#include "engine/common/os_language.h"
#include "engine/common/product_paths.h"
#include "engine/install/install_report.h"
#include "engine/settings/product_settings.h"
#include "ui/controls/font_static.h"
#include "ui/controls/skin_button.h"
#include "ui/list/w_list_ctrl.h"
#include "ui/skin/skin.h"
#include "ui/text/message_contents.h"

namespace client {

namespace {

const QColor kHighlightedLabel(28, 68, 156);
const QColor kLabelColour(0, 0, 51);
const QColor kButtonCaption(88, 146, 231);
constexpr int kLabelHeight = 18;
// All six pages share this rectangle. It ends at x = 699 and y = 509, one pixel inside the 700 by
// 510 window.
const QRect kPageArea(162, 92, 537, 417);

QString Text(const MessageContents& texts, const char16_t* key) {
    return ToQString(texts.LookupUiText(key));
}

}  // namespace

CTavClientAppDlg::CTavClientAppDlg(const MessageContents& texts, const TestMode& test_mode,
                                   std::vector<std::string> arguments, MainWindowInjections injections,
                                   QWidget* parent)
    : QDialog(parent),
      texts_(texts),
      arguments_(std::move(arguments)),
      injections_(std::move(injections)),
      background_(LoadSkinBitmap(129)),
      items_(CompareUpdateItems) {
    // The starter is settled before the help launcher, because the default help launcher is built
    // from it.
    if (!injections_.starter) {
        injections_.starter = DesktopUserStarter();
    }
    if (!injections_.help) {
        injections_.help = HelpViewerLauncher(InstalledHelpViewer(), injections_.starter);
    }
    const ServiceSettings settings = ReadServiceSettings();
    endpoint_ = CheckedClientEndpoint(settings);
    // The client is created even when the endpoint is empty; OnInitDialog tests the endpoint and
    // passes a null client to the self-update in that case.
    web_client_ = std::make_unique<CWebServiceClient>(endpoint_.c_str(), settings.options);

    // The search context holds plain pointers to members of this window. check_worker_ is declared
    // after all of them, so it is destroyed first; keep that order when adding members.
    CatalogSearchContext search;
    search.client = web_client_.get();
    search.items = &items_;
    search.machine = &machine_;
    search.probe = &probe_;
    search.progress = &check_progress_;
    check_worker_ = std::make_unique<CheckWorkerThread>(search, &test_mode);

    InstallEnvironment environment;
    environment.item_list = &items_;
    environment.web_service_client = web_client_.get();
    environment.machine = &machine_;
    environment.progress = &install_progress_;
    environment.show_message = relay_.Forwarder();
    session_ = std::make_unique<InstallSession>(std::move(environment));
    // Messages from the install session are sent through relay_, and this handler turns them into
    // a modal box.
    relay_.SetHandler([this](std::string_view text) { ShowMessageBox(text); });
    DownloadWorkerContext download;
    download.download.fetch.noProxy = "127.0.0.1,localhost,::1";
    dialogs_ = std::make_unique<PageProgressDialogs>(texts_, items_, download, *session_, install_progress_,
                                                     relay_, this);

    MainWindowActions actions;
    actions.show_message = [this](std::string_view text) { ShowMessageBox(text); };
    actions.run_restart_prompt = [this] { RunRestartPrompt(); };
    actions.start_help = [this] { injections_.help(); };
    // The launcher is a local, so each lambda keeps its own copy, which lives on after the
    // constructor. The results are dropped: a failed start shows nothing to the user.
    DesktopLauncher launcher(injections_.starter);
    actions.open_home_page = [launcher] { launcher.OpenHomePage(); };
    actions.open_os_update = [launcher] { launcher.OpenOsUpdate(); };
    // Reads the state at the moment of the call, so the model sees a check that began after this
    // callback was made.
    actions.check_running = [this] { return check_progress_.state == kCheckRunning; };
    actions.write_busy_flag = [] { WriteUpdateProgress(kUpdateProgressInstalling); };
    actions.repaint = [this] {
        SyncLabels();
        update();
    };
    // The model must exist before BuildControls, which asks it for the menu layout, label texts
    // and highlights. The cast to the private base MainWindowPages is possible only inside this
    // class.
    model_ = std::make_unique<MainWindowModel>(static_cast<MainWindowPages&>(*this), std::move(actions),
                                               ProductPath(kDownloadedCatalogFile));

    setWindowTitle(QStringLiteral("Norvane Patchwell"));
    setWindowIcon(LoadSkinIcon(128));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint);
    BuildControls();
    // F1, Escape and Enter of the window and every child come here first.
    qApp->installEventFilter(this);
}

// The filter is removed while the members still exist. Qt would drop it only in the QObject
// destructor, after model_ is gone, and a key press in between would reach a destroyed model.
CTavClientAppDlg::~CTavClientAppDlg() {
    qApp->removeEventFilter(this);
}

// Each step can end the client before the next one starts. The licence comes first, so without a
// needed acceptance no self-update runs and no page is shown.
bool CTavClientAppDlg::OnInitDialog() {
    CloseNotifierWindows();
    if (TermsAcceptanceNeeded()) {
        CEulaDlg licence(texts_, {}, this);
        // Any result other than OK, closing the dialog included, counts as a refusal.
        if (licence.exec() != kIdOk) {
            return false;
        }
    }
    const bool end = RunStartupSelfUpdate(
        endpoint_.empty() ? nullptr : web_client_.get(), self_update_entries_,
        [this](const char16_t* message, const char16_t* title) { ShowNotice(message, title); });
    if (end) {
        return false;
    }
    model_->ShowFirstUpdatePage();
    // The first page is set up in either case; the token then moves the window on to the history.
    if (HasInstallationCompleteToken(arguments_)) {
        model_->OpenOnHistory();
    }
    return true;
}

// Creates the child widgets once, from the constructor. They are children of this window, so Qt
// deletes them and the raw member pointers own nothing. Order matters: the labels need the model's
// layout, and the pages need dialogs_, session_ and check_worker_.
void CTavClientAppDlg::BuildControls() {
    setFixedSize(kMainWindowWidth, kMainWindowHeight);
    move(0, 0);
    struct ButtonSkin {
        // Address of the member pointer that receives the new button, so one loop can fill all
        // three.
        CxSkinButton** button;
        int id;
        int normal, pressed, hover, disabled, mask;
        QRect place;
        const char16_t* caption;  // the skin draws no caption on these faces
    };
    const ButtonSkin buttons[] = {
        {&home_button_, kHomePageButtonId, 135, 134, 134, 136, 136, QRect(9, 435, 66, 22),
         u"STR_BTN_HOMEPAGE"},
        {&help_button_, kHelpButtonId, 131, 130, 130, 130, 137, QRect(117, 435, 21, 22), nullptr},
        {&os_update_button_, kOsUpdateButtonId, 133, 132, 132, 132, 138, QRect(9, 462, 139, 29),
         u"STR_BTN_OSUPDATE"},
    };
    for (const ButtonSkin& skin : buttons) {
        auto* button = new CxSkinButton(SkinButtonKind::Push, this);
        button->setObjectName(QString::number(skin.id));
        button->LoadSkinBitmaps(skin.normal, skin.pressed, skin.hover, skin.disabled, 0, skin.mask);
        button->setGeometry(skin.place);
        if (skin.caption != nullptr) {
            button->SetCaptionFace(ToQString(texts_.GetUiFontName()));
            button->SetCaptionColor(kButtonCaption);
            button->setText(Text(texts_, skin.caption));
        }
        // Copied because `skin` refers to a local table that is gone by the time of a click.
        const int id = skin.id;
        connect(button, &CxSkinButton::clicked, this, [this, id] { model_->OnButton(id); });
        *skin.button = button;
    }

    static constexpr const char16_t* kLabelKeys[] = {u"STR_BTN_MSG01", u"STR_BTN_MSG02", u"STR_BTN_MSG03",
                                                     u"STR_BTN_MSG04"};
    std::array<std::u16string, 4> label_texts;
    for (int i = 0; i < 4; ++i) {
        label_texts[i] = std::u16string(texts_.LookupUiText(kLabelKeys[i]));
    }
    // The model gets all four texts before LabelBox is read for any of them.
    model_->LayoutMenu(label_texts);
    // Menu items count from 1 in the model and array slots from 0, so item 1 is labels_[0] and
    // item 4 is labels_[3].
    for (int item = 1; item <= 4; ++item) {
        auto* label = new CFontStatic(this);
        label->setObjectName(QString::number(kMenuLabelIds[item - 1]));
        const MainWindowModel::Box box = model_->LabelBox(item);
        label->setGeometry(box.x, box.y, box.width, box.height);
        connect(label, &CFontStatic::clicked, this, [this, item] { model_->OnLabelClicked(item); });
        labels_[item - 1] = label;
    }
    // Touches all four labels, so it can run only after the loop above has created them.
    SyncLabels();
    for (int item = 1; item <= 4; ++item) {
        labels_[item - 1]->setText(ToQString(model_->LabelText(item)));
    }

    const ShowMessage show = [this](std::string_view text) { ShowMessageBox(text); };
    const ConfirmQuestion confirm = [this](std::u16string_view message) { return Confirm(message); };
    const DetailOpener opener = [this](ui::CWListCtrl& list, int row) { OpenDetails(list, row); };
    DownloadedPageEngine downloaded_engine;
    downloaded_engine.items = &items_;
    downloaded_engine.init_install_session = [this] { session_->InitInstallSession(); };
    // The engine structs carry pointers and callbacks into this window, so the page works on the
    // live item list and session, not on copies.
    downloaded_ = new CUpdateChkDlg_1(texts_, downloaded_engine, *dialogs_, static_cast<PageHost&>(*this),
                                      confirm, opener, show, this);
    CheckPageEngine check_engine;
    check_engine.items = &items_;
    check_engine.progress = &check_progress_;
    check_engine.machine = &machine_;
    // The page hands in `ended` and it is moved on to the worker; the page gets back what Start
    // returns.
    check_engine.start_check = [this](std::function<void()> ended) {
        return check_worker_->Start(std::move(ended));
    };
    check_engine.init_install_session = [this] { session_->InitInstallSession(); };
    check_ = new CUpdateChkDlg_2(texts_, check_engine, *dialogs_, static_cast<PageHost&>(*this), confirm,
                                 opener, show, this);
    settings_ = new CConfigDlg(texts_, LiveOptionStore::ProductKey(), this);
    history_ = new CUpdateLogDlg(texts_, this);
    licence_ = new CShowEulaDlg(texts_, injections_.help, this);
    restart_ = new ResetCHDlg(texts_, injections_.restarter, this);
    // The casts give the list a single element type. Every page starts hidden, and the model later
    // decides through Show and Hide which one is seen.
    for (QWidget* page : {static_cast<QWidget*>(downloaded_), static_cast<QWidget*>(check_),
                          static_cast<QWidget*>(settings_), static_cast<QWidget*>(history_),
                          static_cast<QWidget*>(licence_), static_cast<QWidget*>(restart_)}) {
        page->hide();
        page->setGeometry(kPageArea);
    }

    int language = 0;
    GetOSLanguage(language);
    const char* name = GetLanguageName(language);
    // The null test comes first because a string_view must not be built from a null pointer. A
    // language without a name hides the button, like every language but Korean.
    home_button_->setVisible(name != nullptr && std::string_view(name) == "KOREAN");
}

// Copies the model's highlight state into the label colours. It runs while the controls are built
// and again from the model's repaint action, so the labels follow the current menu item.
void CTavClientAppDlg::SyncLabels() {
    const QString face = ToQString(texts_.GetUiFontName());
    for (int item = 1; item <= 4; ++item) {
        labels_[item - 1]->SetFontStyle(face, kLabelHeight,
                                        model_->LabelHighlighted(item) ? kHighlightedLabel : kLabelColour, 0);
        labels_[item - 1]->update();
    }
}

// Returns null for an id that is not one of the three buttons, so callers with other ids must test
// the result.
CxSkinButton* CTavClientAppDlg::Button(int id) const {
    switch (id) {
        case kHomePageButtonId:
            return home_button_;
        case kHelpButtonId:
            return help_button_;
        case kOsUpdateButtonId:
            return os_update_button_;
    }
    return nullptr;
}

QWidget* CTavClientAppDlg::Page(MainPage page) const {
    switch (page) {
        case MainPage::kDownloaded:
            return downloaded_;
        case MainPage::kCheck:
            return check_;
        case MainPage::kSettings:
            return settings_;
        case MainPage::kHistory:
            return history_;
        case MainPage::kLicence:
            return licence_;
        case MainPage::kRestart:
            return restart_;
    }
    return nullptr;
}

void CTavClientAppDlg::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, background_);
    // The highlight is drawn over the background and under the labels, which are child widgets and
    // paint after their parent. Without a current highlight only the background shows.
    if (const auto highlight = model_->CurrentHighlight()) {
        const MainWindowModel::Box& box = highlight->box;
        painter.drawPixmap(QRect(box.x, box.y, box.width, box.height), LoadSkinBitmap(highlight->bitmap));
    }
}

// The model decides whether the window may close. If it agrees, reject ends exec with result 0; if
// not, the event is ignored and the window stays open.
void CTavClientAppDlg::closeEvent(QCloseEvent* event) {
    if (model_->OnCloseRequest()) {
        event->accept();
        QDialog::reject();
    } else {
        event->ignore();
    }
}

void CTavClientAppDlg::keyPressEvent(QKeyEvent* event) {
    // Escape would end the dialog without the close rules; Enter has no default button here.
    event->accept();
}

// Installed on the application, so it sees the events of every object. Returning true swallows a
// key, returning false lets it go on to its target.
bool CTavClientAppDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    // Dialogs opened over this window are windows of their own, so their keys pass through and
    // Escape and Enter keep working there. Objects that are not widgets give a null cast and pass
    // too.
    if (widget == nullptr || widget->window() != this) {
        return false;
    }
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_F1) {
        model_->OnF1();
        return true;
    }
    return key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The page pointers are null until BuildControls has run, so neither this nor the calls below may
// come earlier.
void CTavClientAppDlg::Show(MainPage page) {
    Page(page)->show();
}

void CTavClientAppDlg::Hide(MainPage page) {
    Page(page)->hide();
}

void CTavClientAppDlg::ShowCheckIntro() {
    check_->ShowIntro();
}

void CTavClientAppDlg::FillCheckList() {
    check_->FillUpdateList();
}

void CTavClientAppDlg::FillDownloadedList() {
    downloaded_->FillUpdateList();
}

void CTavClientAppDlg::RefreshCheckStatus() {
    check_->RefreshStatusLines();
}

void CTavClientAppDlg::RefreshDownloadedStatus() {
    downloaded_->RefreshStatusLines();
}

void CTavClientAppDlg::FillHistory() {
    history_->FillHistoryList();
    history_->update();
}

void CTavClientAppDlg::LoadLiveOption() {
    settings_->LoadLiveOption();
}

// Sets the message text before the status lines are refreshed, each time the page is about to be
// used.
void CTavClientAppDlg::PrepareRestartPage() {
    restart_->SetMessage(Text(texts_, u"STR_UPDATE_MSG48"));
    restart_->RefreshStatusLines();
}

int CTavClientAppDlg::AllItemsQueued() {
    return check_->AllItemsQueued();
}

// The leading :: is needed: inside the class the plain name finds this member, which takes no
// argument, and hides the global function.
void CTavClientAppDlg::ClearItemFlags() {
    ::ClearItemFlags(items_);
}

// Called by a page through PageHost. The state is kept in the model, so the pages never need to
// know it directly.
void CTavClientAppDlg::SetRestartPending(int resume) {
    model_->SetRestartPending(resume);
}

void CTavClientAppDlg::AfterInstallation() {
    model_->AfterInstallation();
}

// Takes keys into the text table, unlike ShowMessageBox, which takes finished UTF-8 text.
void CTavClientAppDlg::ShowNotice(const char16_t* message_key, const char16_t* title_key) {
    CErrorDlg notice(texts_, this);
    notice.SetMessage(Text(texts_, message_key));
    notice.SetTitle(Text(texts_, title_key));
    notice.exec();
}

void CTavClientAppDlg::ShowMessageBox(std::string_view text) {
    CErrorDlg notice(texts_, this);
    // The length is passed along because a string_view need not end in a NUL.
    notice.SetMessage(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
    notice.SetTitle(QStringLiteral("Norvane Patchwell"));
    notice.exec();
}

// Blocks until the question is answered. Everything except OK, such as closing the dialog, becomes
// a cancel.
int CTavClientAppDlg::Confirm(std::u16string_view message) {
    CIconCheckDlg question(texts_, this);
    question.SetMessage(ToQString(message));
    return question.exec() == kIdOk ? kConfirmOk : kConfirmCancel;
}

// The dialog gets the list's rows together with the index of the opened one.
void CTavClientAppDlg::OpenDetails(ui::CWListCtrl& list, int row) {
    CItemInfoDlg details(texts_, list.Rows(), row, this);
    details.exec();
}

// The prompt's result is not used here; an injected restarter reaches it in the same way as the
// restart page.
void CTavClientAppDlg::RunRestartPrompt() {
    CResetDlg prompt(texts_, injections_.restarter, this);
    prompt.exec();
}

}  // namespace client
