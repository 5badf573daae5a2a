#include "platform/window_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/unique_fd.h"

namespace platform {

namespace {

constexpr std::string_view kQuitMessage = "quit\n";
constexpr std::string_view kTakenReply = "ok\n";
constexpr std::string_view kEndpointExtension = ".sock";
constexpr std::size_t kMaxTitleBytes = 128;
// How long either side waits for the other's message.
constexpr int kMessageTimeoutMs = 2000;

// The name by which a socket call reaches `name` inside the folder open as `folder`: the folder is
// the one opened, whatever its path names by now.
bool FillAddress(int folder, std::string_view name, sockaddr_un& address) {
    const std::string text = "/proc/self/fd/" + std::to_string(folder) + "/" + std::string(name);
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (text.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

UniqueFd OpenFolder(int at, const char* name) {
    return UniqueFd(::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Makes a folder that every local user may add entries to but only remove their own from (like /tmp),
// since windows of root and of the desktop user share it.
void MakeSharedFolder(int at, const char* name) {
    if (::mkdirat(at, name, 01777) == 0) {
        const UniqueFd made = OpenFolder(at, name);
        if (made.Valid()) {
            ::fchmod(made.Get(), 01777);
        }
    }
}

bool IsOwnedByRootOrUs(uid_t owner) {
    return owner == 0 || owner == ::geteuid();
}

// A title folder, opened, and whose it is.
struct TitleFolder {
    UniqueFd fd;
    uid_t owner = 0;
};

// The title folder `title` of the windows folder `windows`, when it counts: root's or the caller's, or
// any user's for root (where only that user's and root's endpoints count).
std::optional<TitleFolder> OpenTitleFolder(int windows, const std::string& title) {
    TitleFolder folder{OpenFolder(windows, title.c_str()), 0};
    struct stat info {};
    if (!folder.fd.Valid() || ::fstat(folder.fd.Get(), &info) != 0) {
        return std::nullopt;
    }
    folder.owner = info.st_uid;
    if (!IsOwnedByRootOrUs(folder.owner) && ::geteuid() != 0) {
        return std::nullopt;
    }
    return folder;
}

bool CountsIn(const TitleFolder& folder, uid_t endpoint_owner) {
    return folder.owner == 0 || endpoint_owner == folder.owner || endpoint_owner == 0;
}

struct Endpoint {
    std::string name;
    uid_t owner = 0;
};

// The endpoints of a title folder that count, the caller's and root's first, at most
// kMaxWindowsPerTitle.
std::vector<Endpoint> ListEndpoints(const TitleFolder& folder) {
    std::vector<Endpoint> endpoints;
    const int listing = ::fcntl(folder.fd.Get(), F_DUPFD_CLOEXEC, 0);
    DIR* entries = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (entries == nullptr) {
        if (listing >= 0) {
            ::close(listing);
        }
        return endpoints;
    }
    while (const dirent* entry = ::readdir(entries)) {
        const std::string_view name = entry->d_name;
        struct stat info {};
        if (name.size() <= kEndpointExtension.size() || !name.ends_with(kEndpointExtension) ||
            ::fstatat(folder.fd.Get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISSOCK(info.st_mode) || !CountsIn(folder, info.st_uid)) {
            continue;
        }
        endpoints.push_back({std::string(name), info.st_uid});
    }
    ::closedir(entries);
    std::sort(endpoints.begin(), endpoints.end(), [](const Endpoint& a, const Endpoint& b) {
        const bool a_ours = IsOwnedByRootOrUs(a.owner);
        const bool b_ours = IsOwnedByRootOrUs(b.owner);
        return a_ours != b_ours ? a_ours : a.name < b.name;
    });
    if (endpoints.size() > WindowDirectory::kMaxWindowsPerTitle) {
        endpoints.resize(WindowDirectory::kMaxWindowsPerTitle);
    }
    return endpoints;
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

std::optional<uid_t> PeerUid(int connection) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) {
        return std::nullopt;
    }
    return peer.uid;
}

bool PeerMayQuit(int connection) {
    const std::optional<uid_t> peer = PeerUid(connection);
    return peer && (*peer == 0 || *peer == ::geteuid());
}

// Sends quit to one endpoint without waiting: the connection that will carry the answer, or none. Only
// a listener of root or of the endpoint's owner gets it (not one reached through a link the owner
// planted); a dead endpoint of the caller is removed.
UniqueFd SendQuit(const TitleFolder& folder, const Endpoint& endpoint) {
    sockaddr_un address{};
    if (!FillAddress(folder.fd.Get(), endpoint.name, address)) {
        return UniqueFd();
    }
    UniqueFd connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!connection.Valid()) {
        return UniqueFd();
    }
    if (::connect(connection.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        struct stat info {};
        if (errno == ECONNREFUSED && endpoint.owner == ::geteuid() &&
            ::fstatat(folder.fd.Get(), endpoint.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISSOCK(info.st_mode) && info.st_uid == ::geteuid()) {
            ::unlinkat(folder.fd.Get(), endpoint.name.c_str(), 0);
        }
        return UniqueFd();
    }
    const std::optional<uid_t> peer = PeerUid(connection.Get());
    if (!peer || !(*peer == 0 || *peer == endpoint.owner) ||
        ::send(connection.Get(), kQuitMessage.data(), kQuitMessage.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(kQuitMessage.size())) {
        return UniqueFd();
    }
    return connection;
}

// Waits, at most kQuitWaitMs in all, for the answers on `connections`; the number that took the quit.
int AwaitAnswers(const std::vector<UniqueFd>& connections) {
    std::vector<pollfd> waiting;
    std::vector<std::string> answers(connections.size());
    for (const UniqueFd& connection : connections) {
        waiting.push_back({connection.Get(), POLLIN, 0});
    }
    int taken = 0;
    std::size_t open = waiting.size();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(WindowDirectory::kQuitWaitMs);
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        const int ready = ::poll(waiting.data(), waiting.size(), static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            break;
        }
        for (std::size_t i = 0; i < waiting.size(); ++i) {
            if (waiting[i].fd < 0 || waiting[i].revents == 0) {
                continue;
            }
            char buffer[16];
            const ssize_t got = ::recv(waiting[i].fd, buffer, sizeof buffer, 0);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            if (got > 0) {
                answers[i].append(buffer, static_cast<std::size_t>(got));
            }
            if (got <= 0 || answers[i].size() >= kTakenReply.size()) {
                taken += answers[i] == kTakenReply ? 1 : 0;
                waiting[i].fd = -1;
                --open;
            }
        }
    }
    return taken;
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

namespace {

// The windows folder, opened, when root or the caller owns it.
UniqueFd OpenWindowsFolder(const std::filesystem::path& folder) {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!fd.Valid() || ::fstat(fd.Get(), &info) != 0 || !IsOwnedByRootOrUs(info.st_uid)) {
        return UniqueFd();
    }
    return fd;
}

}  // namespace

std::unique_ptr<WindowDirectory::Window> WindowDirectory::CreateWindow(std::string_view title,
                                                                       std::function<void()> on_quit) const {
    if (!IsValidTitle(title)) {
        return nullptr;
    }
    // The runtime folder, when missing, as root's alone whatever the umask: the lock files live there.
    const std::filesystem::path run = folder_.parent_path();
    std::error_code error;
    std::filesystem::create_directories(run.parent_path(), error);
    if (::mkdir(run.c_str(), 0755) == 0) {
        ::chmod(run.c_str(), 0755);
    }
    MakeSharedFolder(AT_FDCWD, folder_.c_str());
    const UniqueFd windows = OpenWindowsFolder(folder_);
    if (!windows.Valid()) {
        return nullptr;
    }
    const std::string title_text(title);
    MakeSharedFolder(windows.Get(), title_text.c_str());
    // Our endpoint goes only into a folder of root or of our own.
    std::optional<TitleFolder> folder = OpenTitleFolder(windows.Get(), title_text);
    if (!folder || !IsOwnedByRootOrUs(folder->owner)) {
        return nullptr;
    }
    const std::string name = NewEndpointName().string();
    sockaddr_un address{};
    if (!FillAddress(folder->fd.Get(), name, address)) {
        return nullptr;
    }
    UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener.Valid()) {
        return nullptr;
    }
    // A leftover of an earlier process of ours with the same id.
    struct stat info {};
    if (::fstatat(folder->fd.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISSOCK(info.st_mode) && info.st_uid == ::geteuid()) {
        ::unlinkat(folder->fd.Get(), name.c_str(), 0);
    }
    if (::bind(listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return nullptr;
    }
    int stop[2];
    if (::listen(listener.Get(), 8) != 0 || ::pipe2(stop, O_CLOEXEC) != 0) {
        ::unlinkat(folder->fd.Get(), name.c_str(), 0);
        return nullptr;
    }
    return std::unique_ptr<Window>(new Window(title_text, folder_ / title_text / name, folder->fd.Release(),
                                              listener.Release(), stop[0], stop[1], std::move(on_quit)));
}

std::vector<TitledWindow> WindowDirectory::EnumWindows() const {
    std::vector<TitledWindow> windows;
    const UniqueFd folder = OpenWindowsFolder(folder_);
    const int listing = folder.Valid() ? ::fcntl(folder.Get(), F_DUPFD_CLOEXEC, 0) : -1;
    DIR* titles = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (titles == nullptr) {
        if (listing >= 0) {
            ::close(listing);
        }
        return windows;
    }
    while (const dirent* entry = ::readdir(titles)) {
        const std::string title = entry->d_name;
        if (!IsValidTitle(title)) {
            continue;
        }
        const std::optional<TitleFolder> title_folder = OpenTitleFolder(folder.Get(), title);
        if (!title_folder) {
            continue;
        }
        for (const Endpoint& endpoint : ListEndpoints(*title_folder)) {
            windows.push_back({title, folder_ / title / endpoint.name});
        }
    }
    ::closedir(titles);
    std::stable_sort(windows.begin(), windows.end(),
                     [](const TitledWindow& a, const TitledWindow& b) { return a.title < b.title; });
    return windows;
}

namespace {

// Posts quit to the endpoints `names` (all when empty) of the title folder `title`; the number taken.
int PostQuitInFolder(const std::filesystem::path& windows_folder, const std::string& title,
                     const std::vector<std::string>& names) {
    const UniqueFd windows = OpenWindowsFolder(windows_folder);
    const std::optional<TitleFolder> folder =
        windows.Valid() ? OpenTitleFolder(windows.Get(), title) : std::nullopt;
    if (!folder) {
        return 0;
    }
    std::vector<UniqueFd> connections;
    for (const Endpoint& endpoint : ListEndpoints(*folder)) {
        if (names.empty() || std::find(names.begin(), names.end(), endpoint.name) != names.end()) {
            if (UniqueFd connection = SendQuit(*folder, endpoint); connection.Valid()) {
                connections.push_back(std::move(connection));
            }
        }
    }
    return AwaitAnswers(connections);
}

}  // namespace

bool WindowDirectory::PostQuit(const TitledWindow& window) const {
    const std::string name = window.endpoint.filename().string();
    if (!IsValidTitle(window.title) || window.endpoint.parent_path() != folder_ / window.title ||
        !IsValidTitle(name)) {
        return false;
    }
    return PostQuitInFolder(folder_, window.title, {name}) == 1;
}

int WindowDirectory::PostQuitToWindows(std::string_view title) const {
    if (!IsValidTitle(title)) {
        return -1;
    }
    return PostQuitInFolder(folder_, std::string(title), {});
}

WindowDirectory::Window::Window(std::string title, std::filesystem::path endpoint, int folder, int listener,
                                int stop_reader, int stop_writer, std::function<void()> on_quit)
    : title_(std::move(title)),
      endpoint_(std::move(endpoint)),
      folder_(folder),
      listener_(listener),
      stop_reader_(stop_reader),
      stop_writer_(stop_writer),
      on_quit_(std::move(on_quit)) {
    thread_ = std::thread([this] { Listen(); });
}

WindowDirectory::Window::~Window() {
    const char stop = 1;
    while (::write(stop_writer_, &stop, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
    ::unlinkat(folder_, endpoint_.filename().c_str(), 0);
    ::close(folder_);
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
        if (entries[1].revents != 0) {
            return;
        }
        if ((entries[0].revents & POLLIN) == 0) {
            continue;
        }
        const UniqueFd connection(::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection.Valid() || !PeerMayQuit(connection.Get())) {
            continue;
        }
        if (ReadMessage(connection.Get(), kQuitMessage.size()) != kQuitMessage) {
            continue;
        }
        if (on_quit_) {
            on_quit_();
        }
        SendAll(connection.Get(), kTakenReply);
    }
}

}  // namespace platform
