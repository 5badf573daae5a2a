/*
 * Lets processes find each other's windows by title and ask them to quit, with the file system as
 * the directory. A window is a listening Unix socket in a folder named after its title, served by
 * a thread of its own. EnumWindows reads those folders; PostQuit connects to one socket, sends the
 * quit message and waits for the reply. The window's thread runs the callback before it replies,
 * so a true result means the callback has returned. Destroying the Window stops the thread through
 * a pipe and removes the socket file.
 */
#include "platform/window_directory.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace platform {

namespace {

constexpr std::string_view kQuitMessage = "quit\n";
constexpr std::string_view kTakenReply = "ok\n";
constexpr std::string_view kEndpointExtension = ".sock";
constexpr std::size_t kMaxTitleBytes = 128;
// How long either side waits for the other's message.
constexpr int kMessageTimeoutMs = 2000;

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    // Gives up ownership: fd_ becomes -1, so the destructor leaves the descriptor open for its new
    // owner.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

bool FillAddress(const std::filesystem::path& path, sockaddr_un& address) {
    const std::string& text = path.native();
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The terminating NUL needs a byte too: with the 108 bytes Linux gives sun_path, a path of 107
    // bytes fits and one of 108 is refused.
    if (text.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

// Makes a folder that every local user may add entries to but only remove their own from (like /tmp),
// since windows of root and of the desktop user share it.
bool EnsureSharedFolder(const std::filesystem::path& folder) {
    // mkdir applies the umask, so 022 would turn 01777 into 01755; the chmod sets the full mode.
    if (::mkdir(folder.c_str(), 01777) == 0) {
        ::chmod(folder.c_str(), 01777);
        return true;
    }
    struct stat info {};
    // errno still comes from mkdir here and has to be tested before lstat can change it. lstat
    // does not follow links, so a symbolic link in the folder's place is refused.
    return errno == EEXIST && ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool WaitReadable(int fd, int timeout_ms) {
    pollfd entry{fd, POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, timeout_ms);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        return ready > 0;
    }
}

// Reads up to `limit` bytes, stopping after a line feed or when the peer closes or stays silent.
std::string ReadMessage(int fd, std::size_t limit) {
    std::string message;
    char buffer[16];
    while (message.size() < limit && message.find('\n') == std::string::npos) {
        if (!WaitReadable(fd, kMessageTimeoutMs)) {
            break;
        }
        // Asks for no more than is left of the limit: for the 5-byte quit message the first call
        // asks for 5, not 16. After a timeout or a closed peer the function returns what has
        // arrived, and the callers compare that with the whole expected text.
        const ssize_t got = ::recv(fd, buffer, std::min(sizeof buffer, limit - message.size()), 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        message.append(buffer, static_cast<std::size_t>(got));
    }
    return message;
}

bool SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL makes a closed peer an error return here instead of a SIGPIPE that could
        // end the process.
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// The user id comes from the kernel, not from the message. Root and the user this process runs as
// are accepted; a failed lookup counts as a refusal.
bool PeerMayQuit(int connection) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) {
        return false;
    }
    return peer.uid == 0 || peer.uid == ::geteuid();
}

std::filesystem::path NewEndpointName() {
    static std::atomic<unsigned> sequence{0};
    // The first window of process 4321 gets "4321-1.sock". The counter is shared by the whole
    // process, so windows made through different directory objects or threads get different
    // numbers.
    return std::to_string(::getpid()) + "-" + std::to_string(++sequence) + std::string(kEndpointExtension);
}

}  // namespace

WindowDirectory::WindowDirectory(const MachineRoot& root) : folder_(root.Run() / "windows") {}

bool WindowDirectory::IsValidTitle(std::string_view title) {
    if (title.empty() || title.size() > kMaxTitleBytes || title == "." || title == "..") {
        return false;
    }
    // The title becomes a folder name, hence no slash. The cast matters where char is signed: the
    // UTF-8 byte 0xC3 would be -61 there and count as a control character.
    return std::none_of(title.begin(), title.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return c == '/' || byte < 0x20 || byte == 0x7F;
    });
}

std::unique_ptr<WindowDirectory::Window> WindowDirectory::CreateWindow(std::string_view title,
                                                                       std::function<void()> on_quit) const {
    if (!IsValidTitle(title)) {
        return nullptr;
    }
    std::error_code error;
    std::filesystem::create_directories(folder_.parent_path(), error);
    const std::filesystem::path title_folder = folder_ / std::string(title);
    if (!EnsureSharedFolder(folder_) || !EnsureSharedFolder(title_folder)) {
        return nullptr;
    }
    const std::filesystem::path endpoint = title_folder / NewEndpointName();
    sockaddr_un address{};
    if (!FillAddress(endpoint, address)) {
        return nullptr;
    }
    Descriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (listener.get() < 0) {
        return nullptr;
    }
    // A leftover of an earlier process with the same id.
    ::unlink(endpoint.c_str());
    // A successful bind creates the socket file, so the failures after it unlink it.
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return nullptr;
    }
    if (::listen(listener.get(), 8) != 0) {
        ::unlink(endpoint.c_str());
        return nullptr;
    }
    int stop[2];
    if (::pipe2(stop, O_CLOEXEC) != 0) {
        ::unlink(endpoint.c_str());
        return nullptr;
    }
    return std::unique_ptr<Window>(
        new Window(std::string(title), endpoint, listener.release(), stop[0], stop[1], std::move(on_quit)));
}

std::vector<TitledWindow> WindowDirectory::EnumWindows() const {
    std::vector<TitledWindow> windows;
    std::error_code error;
    for (std::filesystem::directory_iterator titles(folder_, error), end; !error && titles != end;
         titles.increment(error)) {
        const std::string title = titles->path().filename().string();
        // is_directory follows links, so a link to a folder has to be ruled out separately.
        if (!IsValidTitle(title) || !titles->is_directory(error) || titles->is_symlink(error)) {
            continue;
        }
        std::error_code inner;
        for (std::filesystem::directory_iterator entries(titles->path(), inner); !inner && entries != end;
             entries.increment(inner)) {
            const auto status = entries->symlink_status(inner);
            if (!inner && std::filesystem::is_socket(status) &&
                entries->path().extension() == kEndpointExtension) {
                windows.push_back({title, entries->path()});
            }
        }
    }
    std::sort(windows.begin(), windows.end(), [](const TitledWindow& a, const TitledWindow& b) {
        return a.title != b.title ? a.title < b.title : a.endpoint < b.endpoint;
    });
    return windows;
}

bool WindowDirectory::PostQuit(const TitledWindow& window) const {
    struct stat info {};
    if (::lstat(window.endpoint.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) {
        return false;
    }
    sockaddr_un address{};
    if (!FillAddress(window.endpoint, address)) {
        return false;
    }
    Descriptor connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (connection.get() < 0) {
        return false;
    }
    if (::connect(connection.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // A refused connection means a socket file with no listener behind it, as a crashed
        // process leaves, so the entry is removed.
        if (errno == ECONNREFUSED) {
            ::unlink(window.endpoint.c_str());
        }
        return false;
    }
    if (!SendAll(connection.get(), kQuitMessage)) {
        return false;
    }
    return ReadMessage(connection.get(), kTakenReply.size()) == kTakenReply;
}

int WindowDirectory::PostQuitToWindows(std::string_view title) const {
    if (!IsValidTitle(title)) {
        return -1;
    }
    int taken = 0;
    for (const TitledWindow& window : EnumWindows()) {
        if (window.title == title && PostQuit(window)) {
            ++taken;
        }
    }
    return taken;
}

WindowDirectory::Window::Window(std::string title, std::filesystem::path endpoint, int listener,
                                int stop_reader, int stop_writer, std::function<void()> on_quit)
    : title_(std::move(title)),
      endpoint_(std::move(endpoint)),
      listener_(listener),
      stop_reader_(stop_reader),
      stop_writer_(stop_writer),
      on_quit_(std::move(on_quit)) {
    // Started last, when the members that Listen reads have their values.
    thread_ = std::thread([this] { Listen(); });
}

WindowDirectory::Window::~Window() {
    const char stop = 1;
    while (::write(stop_writer_, &stop, 1) < 0 && errno == EINTR) {
    }
    // The thread must be gone before its descriptors are closed, as it could otherwise poll a
    // closed or reused number. Destroying the window from within on_quit would make the thread
    // wait for itself.
    thread_.join();
    ::unlink(endpoint_.c_str());
    ::close(listener_);
    ::close(stop_reader_);
    ::close(stop_writer_);
}

void WindowDirectory::Window::Listen() {
    for (;;) {
        pollfd entries[2] = {{listener_, POLLIN, 0}, {stop_reader_, POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // Stop is tested before the listener, so a connection still waiting at shutdown is not
        // served.
        if (entries[1].revents != 0) {
            return;
        }
        if ((entries[0].revents & POLLIN) == 0) {
            continue;
        }
        Descriptor connection(::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC));
        if (connection.get() < 0 || !PeerMayQuit(connection.get())) {
            continue;
        }
        if (ReadMessage(connection.get(), kQuitMessage.size()) != kQuitMessage) {
            continue;
        }
        if (on_quit_) {
            // Runs on this window's thread. The sender waits kMessageTimeoutMs for the reply, so a
            // callback that takes longer than 2 seconds makes PostQuit return false although it
            // ran.
            on_quit_();
        }
        SendAll(connection.get(), kTakenReply);
    }
}

}  // namespace platform
