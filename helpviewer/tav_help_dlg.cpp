/*
 * Builds the help window around one browser and fits it, frame included, to a fixed place on the
 * screen. OnInitDialog stores that place and first gives all of it to the window's inside. An
 * event filter then waits for the window to be exposed, when FitFrameToPlace can take the frame's
 * margins off. The same filter swallows Escape and Enter.
 */
#include "helpviewer/tav_help_dlg.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include "helpviewer/help_browser.h"
#include "helpviewer/help_link_policy.h"
#include "helpviewer/help_page.h"
#include "ui/skin/skin.h"

namespace {

constexpr int kIconId = 128;

QString FromPath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

}  // namespace

CTAVHelpDlg::CTAVHelpDlg(const std::filesystem::path& resource_folder, std::string_view language,
                         QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    OnInitDialog(resource_folder, language);
}

void CTAVHelpDlg::OnInitDialog(const std::filesystem::path& resource_folder, std::string_view language) {
    setWindowTitle(QStringLiteral("Norvane Patchwell"));
    setWindowIcon(LoadSkinIcon(kIconId, SkinSet::HelpViewer));

    // The browser fills the client area, also after a resize.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    browser_ = new HelpBrowser(HelpLinkPolicy(FromPath(resource_folder)), this);
    layout->addWidget(browser_);

    const QScreen* screen = QGuiApplication::primaryScreen();
    place_ = HelpWindowGeometry(screen != nullptr ? screen->geometry() : QRect());
    resize(place_.size());
    move(place_.topLeft());

    // Expose events go to the QWindow and key presses to the focused child, so only a filter on
    // the whole application sees both.
    qApp->installEventFilter(this);
    browser_->Navigate(QUrl::fromLocalFile(FromPath(ChooseHelpPage(resource_folder, language))));
}

void CTAVHelpDlg::FitFrameToPlace() {
    const QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
    // Null margins mean no frame is known yet; frame_fitted_ stays false and the next expose event
    // tries again.
    if (frame.isNull()) {
        return;
    }
    // Fitting happens once, so a later expose event does not undo the user's own move or resize.
    frame_fitted_ = true;
    // setGeometry places the inside only: with a 30 pixel title bar and no borders, 365 by 450
    // becomes 365 by 420, set 30 pixels lower.
    setGeometry(place_.marginsRemoved(frame));
}

bool CTAVHelpDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose && !frame_fitted_ && watched == windowHandle()) {
        FitFrameToPlace();
    }
    // The widget test makes the cast below valid, and the window test leaves the keys of other
    // windows alone.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
