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
class WindowDirectory {
public:
    class Window;

    explicit WindowDirectory(const MachineRoot& root);

    // Not empty, at most 128 bytes, not "." or "..", no '/' and no control character.
    static bool IsValidTitle(std::string_view title);

    // Makes a titled window of this process: until the returned object ends, each accepted quit calls
    // `on_quit` on the window's listener thread. Null when the title is refused or the socket cannot
    // be made.
    std::unique_ptr<Window> CreateWindow(std::string_view title, std::function<void()> on_quit) const;

    // Every window of every title, sorted by title and endpoint.
    std::vector<TitledWindow> EnumWindows() const;

    // Sends quit to one window; true when its owner took it. An endpoint nobody listens on any more is
    // removed.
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
    Window(std::string title, std::filesystem::path endpoint, int listener, int stop_reader, int stop_writer,
           std::function<void()> on_quit);
    void Listen();

    std::string title_;
    std::filesystem::path endpoint_;
    int listener_;
    int stop_reader_;
    int stop_writer_;
    std::function<void()> on_quit_;
    std::thread thread_;
};

}  // namespace platform
