/*
 * Shows balloons as desktop notifications over D-Bus and turns clicks on them into a signal. A
 * balloon first goes through Connect, which asks the service for its capabilities and subscribes
 * to its signals; success is remembered, while a failure is tried again next time. The id in
 * shown_ ties the rest together: ShowBalloon stores it and passes it on to replace the previous
 * notification, the slots compare against it, and Remove closes it.
 */
#include "notifier/desktop_notifications.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QImage>
#include <QVariantMap>

#include "ui/skin/skin.h"

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kApplicationName = QStringLiteral("Norvane Patchwell");
// The notification specification reserves this action key for a click on the notification itself.
const QString kClickAction = QStringLiteral("default");
constexpr int kCallTimeoutMs = 2000;
constexpr int kImageSize = 48;
// The urgency hint must travel as a D-Bus byte, which is why these are uchar and not int.
constexpr uchar kUrgencyNormal = 1;
constexpr uchar kUrgencyCritical = 2;

// The raw picture of a notification: width, height, row stride, alpha, bits per sample, channels, bytes.
struct NotificationImage {
    QImage image;
};

QDBusArgument& operator<<(QDBusArgument& argument, const NotificationImage& picture) {
    // This format fixes the byte order as red, green, blue, alpha on every machine, matching the 8
    // bits and 4 channels announced below. A 48 by 48 picture has a stride of 192 and 9216 bytes.
    const QImage image = picture.image.convertToFormat(QImage::Format_RGBA8888);
    argument.beginStructure();
    argument << image.width() << image.height() << static_cast<int>(image.bytesPerLine()) << true << 8 << 4
             << QByteArray(reinterpret_cast<const char*>(image.constBits()),
                           static_cast<int>(image.sizeInBytes()));
    argument.endStructure();
    return argument;
}

// Registering the type needs a reader as well as a writer; pictures are only sent here, so nothing
// is extracted.
const QDBusArgument& operator>>(const QDBusArgument& argument, NotificationImage&) {
    return argument;
}

}  // namespace

Q_DECLARE_METATYPE(NotificationImage)

DesktopNotificationTray::DesktopNotificationTray(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
    // Without this registration Qt could not marshal the picture held in the hints.
    qDBusRegisterMetaType<NotificationImage>();
}

DesktopNotificationTray::~DesktopNotificationTray() {
    Remove();
}

bool DesktopNotificationTray::Connect() {
    if (connected_) {
        return true;
    }
    if (!bus_.isConnected()) {
        return false;
    }
    // This call serves both as a test that the service answers and as the source of body_markup_.
    // It blocks for up to 2 seconds.
    const QDBusMessage reply = bus_.call(
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities")),
        QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return false;
    }
    body_markup_ = reply.arguments().first().toStringList().contains(QStringLiteral("body-markup"));
    bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(OnActionInvoked(uint, QString)));
    bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                 SLOT(OnNotificationClosed(uint, uint)));
    connected_ = true;
    return true;
}

bool DesktopNotificationTray::Add(int icon, const std::u16string&) {
    // Stored even when the service does not answer, since a later ShowBalloon connects again and
    // draws this icon.
    icon_ = icon;
    return Connect();
}

void DesktopNotificationTray::SetIcon(int icon) {
    icon_ = icon;
}

void DesktopNotificationTray::SetTip(const std::u16string&) {}

void DesktopNotificationTray::ShowBalloon(BalloonIcon icon, const std::u16string& title,
                                          const std::u16string& text, int timeout_ms) {
    if (!Connect()) {
        return;
    }
    QString body = QString::fromStdU16String(text);
    // A service that reads markup would take a less-than sign or ampersand in the text as markup;
    // one that does not would show the escapes literally.
    if (body_markup_) {
        body = body.toHtmlEscaped();
    }
    QVariantMap hints;
    QString icon_name;
    if (icon == BalloonIcon::kError) {
        hints.insert(QStringLiteral("urgency"), QVariant::fromValue(kUrgencyCritical));
        icon_name = QStringLiteral("dialog-error");
    } else {
        hints.insert(QStringLiteral("urgency"), QVariant::fromValue(kUrgencyNormal));
        const QPixmap picture = LoadSkinIcon(icon_, SkinSet::Notifier).pixmap(kImageSize, kImageSize);
        if (!picture.isNull()) {
            hints.insert(QStringLiteral("image-data"),
                         QVariant::fromValue(NotificationImage{picture.toImage()}));
        }
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // An id of 0 opens a new notification, any other replaces the one it names. The action list
    // holds pairs of key and label.
    call << kApplicationName << shown_ << icon_name << QString::fromStdU16String(title) << body
         << QStringList{kClickAction, QString::fromStdU16String(title)} << hints << timeout_ms;
    const QDBusMessage reply = bus_.call(call, QDBus::Block, kCallTimeoutMs);
    // A failed call keeps the old id, so the earlier notification can still be closed.
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        shown_ = reply.arguments().first().toUInt();
    }
}

void DesktopNotificationTray::Remove() {
    if (shown_ == 0 || !bus_.isConnected()) {
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
    call << shown_;
    // No answer is awaited, so the destructor does not wait on the service.
    bus_.send(call);
    shown_ = 0;
}

void DesktopNotificationTray::OnActionInvoked(uint id, const QString& action) {
    // Signals may concern other programs' notifications, so the id must match; the test for 0
    // rules out a match while nothing is shown.
    if (id != 0 && id == shown_ && action == kClickAction) {
        emit balloonClicked();
    }
}

void DesktopNotificationTray::OnNotificationClosed(uint id, uint) {
    // A closed id must be forgotten, or the next balloon would try to replace it.
    if (id == shown_) {
        shown_ = 0;
    }
}
