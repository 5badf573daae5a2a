#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/machine_root.h"

namespace platform {

// A titled window of some process on this machine.
struct TitledWindow {
    std::string title;
    std::filesystem::path endpoint;  // the socket its owner listens on
};

// Titled windows and the quit message between processes. A process that owns a titled window listens
// on a Unix socket in Run()/"windows"/<title>/; posting quit to a window connects to its socket and
// sends "quit". The owner accepts quit only from root or from its own user. Titles match exactly, case
// included; a title that is not a safe file name is refused.
//
// Every folder is opened without following a link and worked on through its descriptor. A title folder
// counts when root or the caller owns it, or, for root, another user's: in such a folder only that
// user's and root's endpoints count. Quit goes only to a listener of root or of the endpoint's owner;
// a dead endpoint is removed only when the caller owns it. A quit round contacts at most
// kMaxWindowsPerTitle endpoints of a title and waits for their answers together, at most kQuitWaitMs.
class WindowDirectory {
public:
    class Window;

    static constexpr std::size_t kMaxWindowsPerTitle = 32;
    static constexpr int kQuitWaitMs = 500;

    explicit WindowDirectory(const MachineRoot& root);

    // Not empty, at most 128 bytes, not "." or "..", no '/' and no control character.
    static bool IsValidTitle(std::string_view title);

    // Makes a titled window of this process: until the returned object ends, each accepted quit calls
    // `on_quit` on the window's listener thread. Null when the title is refused or the socket cannot
    // be made.
    std::unique_ptr<Window> CreateWindow(std::string_view title, std::function<void()> on_quit) const;

    // Every window of every title that counts, sorted by title, then the caller's and root's first.
    std::vector<TitledWindow> EnumWindows() const;

    // Sends quit to one window; true when its owner took it. An endpoint of the caller that nobody
    // listens on any more is removed.
    bool PostQuit(const TitledWindow& window) const;

    // Posts quit to every window titled exactly `title`; the number of windows that took it, -1 for a
    // refused title.
    int PostQuitToWindows(std::string_view title) const;

private:
    std::filesystem::path folder_;
};

class WindowDirectory::Window {
public:
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    // Stops listening and removes the endpoint.
    ~Window();

    const std::string& Title() const { return title_; }
    const std::filesystem::path& Endpoint() const { return endpoint_; }

private:
    friend class WindowDirectory;
    Window(std::string title, std::filesystem::path endpoint, int folder, int listener, int stop_reader,
           int stop_writer, std::function<void()> on_quit);
    void Listen();

    std::string title_;
    std::filesystem::path endpoint_;
    int folder_;  // the title folder, where the endpoint is removed at the end
    int listener_;
    int stop_reader_;
    int stop_writer_;
    std::function<void()> on_quit_;
    std::thread thread_;
};

}  // namespace platform
