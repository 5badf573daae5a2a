// The desktop-notification stand-in and the login manager's shutdown hold against fake services on a
// private message bus of the test's own.

#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QSignalSpy>
#include <QThread>

#include <cctype>
#include <cstdio>
#include <mutex>

#include "engine/common/notify_kind.h"
#include "notifier/desktop_notifications.h"
#include "notifier/logind_inhibitor.h"
#include "platform/log_sink.h"
#include "platform/process_spawn.h"
#include "tests/engine/common/test_machine_root.h"
#include "tests/notifier/notifier_fakes_helpers.h"
#include "tests/ui/offscreen_app.h"

namespace {

namespace fs = std::filesystem;

const fs::path kBusDaemon = "/usr/bin/dbus-daemon";

// `path` as the value of a bus address: every byte but the plain ones as %XX.
std::string AddressValue(const fs::path& path) {
    std::string value;
    for (const unsigned char c : path.string()) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '/' || c == '.' || c == '\\') {
            value += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            value += escaped;
        }
    }
    return value;
}

// A message bus of the test's own, ended with the object.
class PrivateBus {
public:
    explicit PrivateBus(const fs::path& folder) {
        platform::SpawnOptions options;
        options.program = kBusDaemon;
        options.arguments = {"--session", "--nofork", "--nopidfile", "--print-address=1",
                             "--address=unix:path=" + AddressValue(folder / "bus")};
        options.standard_output = platform::StreamSetup::kPipe;
        options.standard_error = platform::StreamSetup::kNull;
        if (daemon_.Start(options) != 0) {
            return;
        }
        std::string line;
        char byte = 0;
        while (::read(daemon_.Output().Get(), &byte, 1) == 1 && byte != '\n') {
            line += byte;
        }
        address_ = QString::fromStdString(line);
    }
    ~PrivateBus() {
        if (daemon_.IsStarted()) {
            ::kill(daemon_.Pid(), SIGTERM);
            daemon_.Wait();
        }
    }
    const QString& Address() const { return address_; }

private:
    platform::ChildProcess daemon_;
    QString address_;
};

// A fake service: answers each method call with `answer`, records the calls.
class FakeService : public QDBusVirtualObject {
public:
    using Answer = std::function<QDBusMessage(const QDBusMessage& call)>;
    explicit FakeService(Answer answer) : answer_(std::move(answer)) {}

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(message);
        }
        connection.send(answer_(message));
        return true;
    }
    std::vector<QDBusMessage> Calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<QDBusMessage> CallsOf(const QString& member) const {
        std::vector<QDBusMessage> found;
        for (const QDBusMessage& call : Calls()) {
            if (call.member() == member) {
                found.push_back(call);
            }
        }
        return found;
    }

private:
    Answer answer_;
    mutable std::mutex mutex_;
    std::vector<QDBusMessage> calls_;
};

class DBusServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        OffscreenApp();
        if (!fs::exists(kBusDaemon)) {
            GTEST_SKIP() << "needs " << kBusDaemon;
        }
        ASSERT_FALSE(bus_.Address().isEmpty());
        server_ = QDBusConnection::connectToBus(bus_.Address(), QStringLiteral("fake-services"));
        client_ = QDBusConnection::connectToBus(bus_.Address(), QStringLiteral("notifier"));
        ASSERT_TRUE(server_.isConnected());
        ASSERT_TRUE(client_.isConnected());
    }
    void TearDown() override {
        services_thread_.quit();
        services_thread_.wait();
        QDBusConnection::disconnectFromBus(QStringLiteral("notifier"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-services"));
    }

    // The services answer on a thread of their own while the notifier's side waits for them.
    // The fixture keeps the service until its thread has ended.
    FakeService& Offer(const QString& service, const QString& path, FakeService::Answer answer) {
        if (!services_thread_.isRunning()) {
            services_thread_.start();
        }
        services_.push_back(std::make_unique<FakeService>(std::move(answer)));
        FakeService& object = *services_.back();
        object.moveToThread(&services_thread_);
        EXPECT_TRUE(server_.registerVirtualObject(path, &object));
        EXPECT_TRUE(server_.registerService(service));
        return object;
    }

    void Emit(const QString& path, const QString& interface, const QString& name,
              const QVariantList& arguments) {
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
        signal.setArguments(arguments);
        ASSERT_TRUE(server_.send(signal));
    }

    TestMachineRoot root_;
    PrivateBus bus_{root_.Base()};
    QThread services_thread_;
    std::vector<std::unique_ptr<FakeService>> services_;
    QDBusConnection server_{QString()};
    QDBusConnection client_{QString()};
};

const QString kNotifications = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");

TEST_F(DBusServicesTest, BalloonsBecomeNotificationsWhoseClickStartsTheClientAndWhoseEndClosesThem) {
    FakeService& service = Offer(kNotifications, kNotificationsPath, [](const QDBusMessage& call) {
        if (call.member() == "GetCapabilities") {
            return call.createReply(QStringList{"body", "body-markup", "actions"});
        }
        if (call.member() == "Notify") {
            return call.createReply(QVariant::fromValue(7u));
        }
        return call.createReply();
    });

    NotifierRig rig;
    auto texts = std::make_unique<MessageContents>(MessageContents::kNotifierEntries);
    texts->AddEntry(u"STR_DOWNLOADCOMPLETE_TITLE", u"Updates <Downloaded>");
    texts->AddEntry(u"STR_DOWNLOADCOMPLETE", u"Click & install");
    DesktopNotificationTray tray(client_);
    NotifierServices services;
    services.tray = &tray;
    services.timers = &rig.timers;
    services.launcher = &rig.launcher;
    services.inhibitor = &rig.inhibitor;
    services.prompts = &rig.prompts;
    services.restart = [] {};
    services.close_older_notifiers = [] {};
    services.end = [] {};
    NotifierModel model(*texts, services);
    QObject::connect(&tray, &DesktopNotificationTray::balloonClicked, [&model] { model.OnBalloonClick(); });
    model.Start({kNotifyDownloadComplete, 0});
    ASSERT_TRUE(model.IconShown());

    const std::vector<QDBusMessage> shown = service.CallsOf("Notify");
    ASSERT_EQ(shown.size(), 1u);
    const QVariantList arguments = shown[0].arguments();
    ASSERT_EQ(arguments.size(), 8);
    EXPECT_EQ(arguments[0].toString(), "Norvane Patchwell");
    EXPECT_EQ(arguments[1].toUInt(), 0u);
    EXPECT_EQ(arguments[3].toString(), "Updates <Downloaded>");
    // The service reads the body as markup: the text stays text.
    EXPECT_EQ(arguments[4].toString(), "Click &amp; install");
    EXPECT_EQ(arguments[5].toStringList(), (QStringList{"default", "Updates <Downloaded>"}));
    EXPECT_EQ(arguments[7].toInt(), 10000);
    EXPECT_EQ(rig.timers.running, (std::map<int, int>{{kBalloonEndTimer, 10000}}));

    // Another notification's click, or another action, is not this balloon's.
    QSignalSpy clicks(&tray, &DesktopNotificationTray::balloonClicked);
    Emit(kNotificationsPath, kNotifications, "ActionInvoked", {8u, QStringLiteral("default")});
    Emit(kNotificationsPath, kNotifications, "ActionInvoked", {7u, QStringLiteral("other")});
    Emit(kNotificationsPath, kNotifications, "ActionInvoked", {7u, QStringLiteral("default")});
    ASSERT_TRUE(clicks.wait(10000));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(rig.launcher.keywords, (std::vector<std::string>{"DOWNLOADCOMPLETE"}));

    model.OnTimer(kBalloonEndTimer);
    client_.call(QDBusMessage::createMethodCall(kNotifications, kNotificationsPath, kNotifications,
                                                QStringLiteral("GetCapabilities")));
    const std::vector<QDBusMessage> closed = service.CallsOf("CloseNotification");
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].arguments().value(0).toUInt(), 7u);
}

TEST_F(DBusServicesTest, WithoutTheServiceThereIsNoPlaceForTheIcon) {
    DesktopNotificationTray tray(client_);
    EXPECT_FALSE(tray.Add(kNotifierIcon, u"Norvane Patchwell"));
}

const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kLoginPath = QStringLiteral("/org/freedesktop/login1");
const QString kLoginManager = QStringLiteral("org.freedesktop.login1.Manager");

bool HungUp(int fd) {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, 0) == 1 && (entry.revents & POLLHUP) != 0;
}

TEST_F(DBusServicesTest, TheShutdownHoldLastsUntilReleasedAndAShutdownAllTheSameIsTold) {
    int lock[2] = {-1, -1};
    ASSERT_EQ(::pipe(lock), 0);
    FakeService& login = Offer(kLogin, kLoginPath, [&lock](const QDBusMessage& call) {
        if (call.member() == "Inhibit") {
            const QDBusMessage reply =
                call.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(lock[1])));
            ::close(lock[1]);
            return reply;
        }
        return call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), QString());
    });

    LogindInhibitor inhibitor(client_);
    inhibitor.Take(u"Installing updates.");
    const std::vector<QDBusMessage> taken = login.CallsOf("Inhibit");
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].arguments(),
              (QVariantList{"shutdown:sleep", "Norvane Patchwell", "Installing updates.", "block"}));
    EXPECT_TRUE(inhibitor.Held());
    EXPECT_FALSE(HungUp(lock[0]));

    QSignalSpy asked(&inhibitor, &LogindInhibitor::shutdownAsked);
    Emit(kLoginPath, kLoginManager, "PrepareForShutdown", {false});
    Emit(kLoginPath, kLoginManager, "PrepareForShutdown", {true});
    ASSERT_TRUE(asked.wait(10000));
    EXPECT_EQ(asked.count(), 1);

    inhibitor.Release();
    EXPECT_FALSE(inhibitor.Held());
    EXPECT_TRUE(HungUp(lock[0]));
    ::close(lock[0]);
}

TEST_F(DBusServicesTest, WithoutTheLoginManagerNothingIsHeldAndOneLineSaysSo) {
    LogindInhibitor inhibitor(client_);
    auto capture = platform::LogSink::CaptureForTesting();
    inhibitor.Take(u"Installing updates.");
    EXPECT_FALSE(inhibitor.Held());
    const std::string text = capture.Text();
    EXPECT_NE(text.find("] [TAVNotifier] Shutdown is not held off during the installation: "
                        "org.freedesktop.DBus.Error.ServiceUnknown.\r\n"),
              std::string::npos)
        << text;
}

}  // namespace
