#include "notifier/tav_notifier_app.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <string>
#include <vector>

#include "engine/common/debug_log.h"
#include "engine/common/notifier_windows.h"
#include "engine/common/restart.h"
#include "notifier/notifier_command_line.h"
#include "notifier/session_end_signals.h"
#include "notifier/tav_notifier_dlg.h"
#include "ui/fonts/ui_fonts.h"

void MessageBoxLanguageReporter::ReportLoadFailure(const std::filesystem::path& file,
                                                   const std::string& reason) {
    DebugLog("[TAVNotifier] The language file %s cannot be used: %s", file.c_str(), reason.c_str());
    QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(kNotifierWindowTitle), QStringLiteral("ERROR"),
                    QMessageBox::Ok);
    box.exec();
}

int CTAVNotifierApp::InitInstance(int argc, char** argv) {
    platform::BlockEndSessionSignals();
    const std::vector<std::string> arguments(argv, argv + argc);
    QApplication application(argc, argv);
    // The restart prompt is the only window that is ever shown; closing it does not end the notifier.
    application.setQuitOnLastWindowClosed(false);
    InstallUiFontSubstitutions();

    MessageContents texts(MessageContents::kNotifierEntries);
    MessageBoxLanguageReporter reporter;
    LoadLanguageFile(texts, kNotifierLanguageFiles, reporter);

    CTAVNotifierDlg dialog(texts, RestartWindows);
    if (!dialog.OwnsTitle()) {
        DebugLog("[TAVNotifier] The window title cannot be put up; the notifier cannot be closed by others.");
    }
    SessionEndSignals session_end;
    QObject::connect(&session_end, &SessionEndSignals::received, &application, &QApplication::quit);
    const NotifierRequest request = ParseNotifierCommandLine(arguments);
    QTimer::singleShot(0, &dialog, [&dialog, request] { dialog.ShowNotification(request); });
    application.exec();
    return 0;
}
