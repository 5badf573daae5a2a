// The client's start-up steps: administrator rights, the single-instance lock and an unusable lock
// folder, the endpoint length, and the busy notice that makes no service request.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "client/app/start_up.h"
#include "engine/common/product_locks.h"
#include "engine/service/service_endpoint.h"
#include "engine/service/web_service_client.h"
#include "engine/settings/product_settings.h"
#include "platform/unique_fd.h"
#include "tests/client/app/app_test_helpers.h"

namespace {

// Of the four combinations only false, false yields a line. It carries no line feed of its own, so
// whoever prints it has to add one.
TEST(AdministratorRefusal, OnlyWithoutRootAndWithoutATestRoot) {
    EXPECT_FALSE(client::AdministratorRefusal(true, false));
    EXPECT_FALSE(client::AdministratorRefusal(true, true));
    EXPECT_FALSE(client::AdministratorRefusal(false, true));
    const auto line = client::AdministratorRefusal(false, false);
    ASSERT_TRUE(line);
    EXPECT_NE(line->find("administrator rights"), std::string::npos);
    EXPECT_EQ(line->find('\n'), std::string::npos);
}

TEST(ClientLock, ASecondClientEndsAndAnUnusableFolderSaysWhy) {
    app_test::AppMachine machine;
    platform::InstanceLock first;
    std::string line;
    // An ASSERT, because the second attempt proves nothing unless the first lock is really held.
    // `first` stays in scope to the end and keeps it held.
    ASSERT_EQ(client::TakeClientLock(first, line), client::ClientLock::kTaken);
    platform::InstanceLock second;
    EXPECT_EQ(client::TakeClientLock(second, line), client::ClientLock::kSecondClient);
    EXPECT_FALSE(second.IsHeld());
}

TEST(ClientLock, UnusableLockFolders) {
    enum class Kind { kLinkedFolder, kFileInPlace, kLinkedFile };
    for (const Kind kind : {Kind::kLinkedFolder, Kind::kFileInPlace, Kind::kLinkedFile}) {
        app_test::AppMachine machine;
        // The path depends on the current machine, so it is asked for only after this pass has
        // made its own AppMachine.
        const std::filesystem::path lock_file = ClientLockFile();
        const std::filesystem::path folder = lock_file.parent_path();
        // Clears the folder's place but keeps its parent, so each kind can put a link, a file or a
        // real folder there.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder.parent_path());
        const std::filesystem::path elsewhere = machine.Base() / "elsewhere";
        std::filesystem::create_directories(elsewhere);
        switch (kind) {
            case Kind::kLinkedFolder:
                std::filesystem::create_directory_symlink(elsewhere, folder);
                break;
            case Kind::kFileInPlace:
                std::ofstream(folder) << "not a folder";
                break;
            case Kind::kLinkedFile:
                std::filesystem::create_directories(folder);
                // The mode is set explicitly so that the umask plays no part and the linked lock
                // file is the only thing wrong in this case.
                std::filesystem::permissions(folder, std::filesystem::perms(0755));
                // The target does not exist. Opening the lock file through the link would create
                // it, which the last check of the loop looks for.
                std::filesystem::create_symlink(elsewhere / "target", lock_file);
                break;
        }
        platform::InstanceLock lock;
        std::string line;
        EXPECT_EQ(client::TakeClientLock(lock, line), client::ClientLock::kUnusable)
            << static_cast<int>(kind);
        EXPECT_FALSE(lock.IsHeld());
        EXPECT_NE(line.find("TavClientApp: cannot take the single-instance lock: "), std::string::npos);
        // Longer than the prefix alone, so some reason has to follow it.
        EXPECT_GT(line.size(), std::string("TavClientApp: cannot take the single-instance lock: ").size());
        EXPECT_EQ(line.find('\n'), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(elsewhere / "target"));
    }
}

TEST(CheckedClientEndpoint, ALongEndpointIsRefusedNotCut) {
    app_test::AppMachine machine;
    ServiceSettings settings;
    settings.host = "127.0.0.1";
    settings.port = 8080;
    EXPECT_EQ(client::CheckedClientEndpoint(settings),
              "http://127.0.0.1:8080/tavwebservice/tavwebservice.asmx");
    // Up to the limit it stands; one byte past it, nothing is left.
    const size_t fixed = std::string("http://:80").size() + kServicePath.size();
    settings.port.reset();
    settings.host = std::string(kMaxEndpointLength - fixed, 'h');
    EXPECT_EQ(client::CheckedClientEndpoint(settings).size(), kMaxEndpointLength);
    settings.host += 'h';
    EXPECT_EQ(client::CheckedClientEndpoint(settings), "");
}

// A loopback listener in the service's place: it answers nobody, it only notes who connected.
class Listener {
public:
    // Non-blocking, so TakeConnection returns at once when nobody is waiting.
    Listener() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
        // The zeroed address leaves the port at 0, which lets the system pick a free one;
        // getsockname then reads it back for Port().
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(socket_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // From here on the system completes connections by itself and queues them. A client can
        // therefore connect before anyone calls accept, and the visit can still be found
        // afterwards.
        EXPECT_EQ(::listen(socket_.Get(), 8), 0);
        socklen_t length = sizeof address;
        ::getsockname(socket_.Get(), reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    uint16_t Port() const { return port_; }
    // A connection waiting, closed at once so the caller's request fails.
    bool TakeConnection() {
        const int connection = ::accept(socket_.Get(), nullptr, nullptr);
        if (connection < 0) {
            return false;
        }
        ::close(connection);
        return true;
    }

private:
    UniqueFd socket_;
    uint16_t port_ = 0;
};

TEST(StartupSelfUpdate, BusyShowsOnlyTheNoticeAndMakesNoRequest) {
    // Both non-zero values count as busy. Each pass has its own machine and listener, so nothing
    // carries over.
    for (const uint32_t busy : {1u, 2u}) {
        app_test::AppMachine machine;
        Listener listener;
        machine.WriteString(kServiceHostValue, "127.0.0.1");
        machine.WriteDword(kServicePortValue, listener.Port());
        machine.WriteDword(kUpdateProgressValue, busy);
        const ServiceSettings settings = ReadServiceSettings();
        // The named string lives longer than the client built from its c_str().
        const std::string endpoint = client::CheckedClientEndpoint(settings);
        CWebServiceClient web_client(endpoint.c_str(), settings.options);
        SelfUpdateEntryList entries;
        std::vector<std::u16string> notices;
        EXPECT_TRUE(client::RunStartupSelfUpdate(
            &web_client, entries, [&](const char16_t* message, const char16_t* title) {
                // Message and title are joined with a bar so one comparison covers both. They are
                // the keys of texts, not translated words.
                notices.emplace_back(std::u16string(message) + u"|" + title);
            }));
        EXPECT_EQ(notices, (std::vector<std::u16string>{u"STR_UPDATE_MSG54|STR_UPDATE_MSG54_TITLE"}));
        // Looking after the call is enough, since an earlier connection would still be waiting in
        // the queue.
        EXPECT_FALSE(listener.TakeConnection());
        uint32_t self_update = 0;
        EXPECT_EQ(ReadProductDword(kSelfUpdateValue, self_update), 0);
    }
}

TEST(StartupSelfUpdate, IdleAsksTheServiceAndAFailedQueryLetsTheClientStart) {
    app_test::AppMachine machine;
    machine.ImportProfile();
    Listener listener;
    machine.WriteString(kServiceHostValue, "127.0.0.1");
    machine.WriteDword(kServicePortValue, listener.Port());
    const ServiceSettings settings = ReadServiceSettings();
    const std::string endpoint = client::CheckedClientEndpoint(settings);
    CWebServiceClient web_client(endpoint.c_str(), settings.options);
    // A plain bool will do: while the thread runs only the thread touches it, and the test reads
    // it after join().
    bool connected = false;
    std::thread service([&] {
        // Tries 2000 times with pauses of 5 ms, about ten seconds, so the thread ends even if no
        // request comes and join() cannot hang.
        for (int i = 0; i < 2000 && !connected; ++i) {
            connected = listener.TakeConnection();
            if (!connected) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    });
    SelfUpdateEntryList entries;
    int notices = 0;
    // The call waits for its answer on this thread, so the connection has to be taken and dropped
    // by the other one. The failed query gives false, which lets the client go on, and shows no
    // notice.
    EXPECT_FALSE(client::RunStartupSelfUpdate(&web_client, entries,
                                              [&](const char16_t*, const char16_t*) { ++notices; }));
    service.join();
    EXPECT_TRUE(connected);
    EXPECT_EQ(notices, 0);
}

}  // namespace
