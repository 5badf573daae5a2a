#include "client/pages/page_behaviour_key_filter.h"

#include <QApplication>
#include <QKeyEvent>

#include <memory>
#include <utility>

#include "platform/graphical_session.h"
#include "platform/installed_program.h"

KeyFilterAction ClassifyPageKey(int qt_key) {
    switch (qt_key) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return KeyFilterAction::kSwallow;
        case Qt::Key_F1:
            return KeyFilterAction::kStartHelpAndPass;
        default:
            return KeyFilterAction::kPass;
    }
}

std::filesystem::path InstalledHelpViewer() {
    return platform::InstalledProgram("TAVHelp");
}

HelpLauncher HelpViewerLauncher(std::filesystem::path program, ProgramStarter starter) {
    return [program = std::move(program), starter = std::move(starter)] {
        if (!program.is_absolute()) {
            return;
        }
        platform::DetachedStart start;
        start.program = program;
        start.working_folder = program.parent_path();
        starter(start);
    };
}

HelpLauncher DefaultHelpLauncher() {
    return HelpViewerLauncher(InstalledHelpViewer(), platform::StartInUserSession);
}

PageKeyFilter::PageKeyFilter(QWidget* window, HelpLauncher launcher)
    : QObject(window), window_(window), launcher_(std::move(launcher)) {
    QApplication::instance()->installEventFilter(this);
}

bool PageKeyFilter::IsForWindow(QObject* watched) const {
    if (window_ == nullptr || !watched->isWidgetType()) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    return widget == window_ || window_->isAncestorOf(widget);
}

bool PageKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !IsForWindow(watched)) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    switch (ClassifyPageKey(key->key())) {
        case KeyFilterAction::kSwallow:
            return true;
        case KeyFilterAction::kStartHelpAndPass: {
            if (redelivering_) {
                return false;
            }
            // A key a child ignores goes on to its parents as the same event, and each delivery passes
            // this filter: the help starts here once, and a copy of the key then goes its usual way.
            if (launcher_) {
                launcher_();
            }
            const std::unique_ptr<QEvent> copy(key->clone());
            redelivering_ = true;
            QCoreApplication::sendEvent(watched, copy.get());
            redelivering_ = false;
            return true;
        }
        case KeyFilterAction::kPass:
            return false;
    }
    return false;
}

PageKeyFilter* InstallPageKeyFilter(QWidget* window, HelpLauncher launcher) {
    return new PageKeyFilter(window, launcher ? std::move(launcher) : DefaultHelpLauncher());
}
