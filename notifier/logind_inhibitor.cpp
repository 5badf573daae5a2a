/*
 * Holds off shutdown and sleep through systemd-logind and reports when a shutdown starts anyway.
 * Take asks for an inhibitor lock and keeps its file descriptor in lock_; Release lets it go. The
 * shutdown signal is subscribed in the constructor, so it arrives whether or not a lock is held.
 */
#include "notifier/logind_inhibitor.h"

#include <QDBusMessage>
#include <QString>

#include "engine/common/debug_log.h"

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");
constexpr int kCallTimeoutMs = 5000;

}  // namespace

LogindInhibitor::LogindInhibitor(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
    if (bus_.isConnected()) {
        bus_.connect(kService, kPath, kInterface, QStringLiteral("PrepareForShutdown"), this,
                     SLOT(OnPrepareForShutdown(bool)));
    }
}

void LogindInhibitor::Take(const std::u16string& why) {
    // A second Take keeps the first lock together with the reason given for it.
    if (Held()) {
        return;
    }
    // Stands for the case that no call is made; the branches below replace it, so the log line
    // tells which step failed.
    QString failure = QStringLiteral("no system bus");
    if (bus_.isConnected()) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
        call << QStringLiteral("shutdown:sleep") << QStringLiteral("Norvane Patchwell")
             << QString::fromStdU16String(why) << QStringLiteral("block");
        const QDBusMessage reply = bus_.call(call, QDBus::Block, kCallTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            lock_ = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().first());
            if (Held()) {
                return;
            }
            failure = QStringLiteral("no lock in the answer");
        } else {
            failure = reply.errorName();
        }
    }
    DebugLog("[TAVNotifier] Shutdown is not held off during the installation: %s.",
             failure.toUtf8().constData());
}

void LogindInhibitor::Release() {
    // Overwriting the descriptor closes it, and that is what lifts the block. Without a lock this
    // changes nothing.
    lock_ = QDBusUnixFileDescriptor();
}

void LogindInhibitor::OnPrepareForShutdown(bool starting) {
    // logind sends the same signal with false too, which does not announce a shutdown.
    if (starting) {
        emit shutdownAsked();
    }
}
