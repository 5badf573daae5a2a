#include "platform/automation_atspi.h"

#include <atspi/atspi.h>
#include <stdlib.h>

#include <deque>
#include <mutex>
#include <string>
#include <utility>

namespace platform {

namespace {

// libatspi keeps one connection per process and is not thread-safe: every call goes under this lock.
std::mutex& AtspiMutex() {
    // The helpers below do not lock by themselves: their callers hold this mutex. Taking it again
    // inside them would deadlock, as std::mutex is not recursive.
    static std::mutex mutex;
    return mutex;
}

// Longest wait for one call into another program, pressing a button included.
constexpr int kCallTimeoutMs = 5000;
// Bounds of the search for a control inside one window.
constexpr int kMaxDepth = 32;
constexpr int kMaxNodes = 4000;

// Owns one GObject reference and gives it back when destroyed. A move leaves null behind, so the
// reference is released once only.
struct ObjectRef {
    explicit ObjectRef(AtspiAccessible* object) : object(object) {}
    ObjectRef(ObjectRef&& other) noexcept : object(std::exchange(other.object, nullptr)) {}
    ObjectRef(const ObjectRef&) = delete;
    ObjectRef& operator=(const ObjectRef&) = delete;
    ObjectRef& operator=(ObjectRef&&) = delete;
    ~ObjectRef() {
        if (object != nullptr) {
            g_object_unref(object);
        }
    }
    AtspiAccessible* object;
};

// A failed call gives no name, while an object that merely has none gives an empty string.
std::optional<std::string> NameOf(AtspiAccessible* object) {
    GError* error = nullptr;
    gchar* name = atspi_accessible_get_name(object, &error);
    if (error != nullptr) {
        g_error_free(error);
        g_free(name);
        return std::nullopt;
    }
    std::string result = name != nullptr ? name : "";
    g_free(name);
    return result;
}

// Returns the children in index order. A child that cannot be fetched is skipped, so one broken
// entry does not hide the others.
std::vector<ObjectRef> ChildrenOf(AtspiAccessible* object) {
    std::vector<ObjectRef> children;
    GError* error = nullptr;
    const gint count = atspi_accessible_get_child_count(object, &error);
    if (error != nullptr) {
        g_error_free(error);
        return children;
    }
    for (gint i = 0; i < count; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, &error);
        if (error != nullptr) {
            g_error_free(error);
            // GLib expects a cleared error pointer at the next call, and a stale one would also
            // make the next child look failed.
            error = nullptr;
            continue;
        }
        if (child != nullptr) {
            children.emplace_back(child);
        }
    }
    return children;
}

bool IsShowing(AtspiAccessible* object) {
    AtspiStateSet* states = atspi_accessible_get_state_set(object);
    if (states == nullptr) {
        return false;
    }
    // Both states are required. An object whose states cannot be read counts as not visible.
    const bool showing = atspi_state_set_contains(states, ATSPI_STATE_SHOWING) &&
                         atspi_state_set_contains(states, ATSPI_STATE_VISIBLE);
    g_object_unref(states);
    return showing;
}

// Presses `object` through its first action; true when the object offers one.
bool PressObject(AtspiAccessible* object) {
    AtspiAction* action = atspi_accessible_get_action_iface(object);
    if (action == nullptr) {
        return false;
    }
    GError* error = nullptr;
    // An error here is dropped on purpose: the result tells that a control was found, not that the
    // press worked.
    atspi_action_do_action(action, 0, &error);
    if (error != nullptr) {
        g_error_free(error);
    }
    g_object_unref(action);
    return true;
}

// Visibility and title are a snapshot, so a caller who needs current values has to list the
// windows again.
class AtspiWindow final : public AutomationWindow {
public:
    AtspiWindow(ObjectRef window, bool visible, std::optional<std::string> title)
        : window_(std::move(window)), visible_(visible), title_(std::move(title)) {}

    bool IsVisible() const override { return visible_; }
    std::optional<std::string> Title() const override { return title_; }

    bool PressChild(std::string_view caption) override {
        std::lock_guard lock(AtspiMutex());
        // Breadth first, so the control nearest the window's top wins.
        std::deque<std::pair<ObjectRef, int>> pending;
        for (ObjectRef& child : ChildrenOf(window_.object)) {
            pending.emplace_back(std::move(child), 1);
        }
        // Counts the nodes taken from the queue, so a huge or endless tree stops after 4000 of
        // them.
        for (int visited = 0; !pending.empty() && visited < kMaxNodes; ++visited) {
            // Moved out before the pop, so the reference stays alive until the end of this round.
            auto [node, depth] = std::move(pending.front());
            pending.pop_front();
            const std::optional<std::string> name = NameOf(node.object);
            // A node with the right name but no action, such as a label, does not end the search;
            // its children are still queued.
            if (name && *name == caption && PressObject(node.object)) {
                return true;
            }
            // The window's direct children have depth 1. Nodes at depth 32 are still tested, but
            // their children are not fetched.
            if (depth < kMaxDepth) {
                for (ObjectRef& child : ChildrenOf(node.object)) {
                    pending.emplace_back(std::move(child), depth + 1);
                }
            }
        }
        return false;
    }

private:
    ObjectRef window_;
    bool visible_;
    std::optional<std::string> title_;
};

class AtspiDesktop final : public Automation {
public:
    std::vector<std::unique_ptr<AutomationWindow>> TopLevelWindows() override {
        std::lock_guard lock(AtspiMutex());
        std::vector<std::unique_ptr<AutomationWindow>> windows;
        ObjectRef desktop(atspi_get_desktop(0));
        if (desktop.object == nullptr) {
            return windows;
        }
        // Names and states change while we look: read them afresh.
        atspi_accessible_clear_cache(desktop.object);
        // The desktop's children are applications, and the windows are one level below them.
        for (ObjectRef& application : ChildrenOf(desktop.object)) {
            for (ObjectRef& window : ChildrenOf(application.object)) {
                // State and title are read before the reference is moved into the new window
                // object.
                const bool visible = IsShowing(window.object);
                std::optional<std::string> title = NameOf(window.object);
                windows.push_back(
                    std::make_unique<AtspiWindow>(std::move(window), visible, std::move(title)));
            }
        }
        return windows;
    }
};

}  // namespace

std::unique_ptr<Automation> OpenAtspiDesktop() {
    // Without either bus address there is no session to reach, so libatspi is not started at all.
    if (secure_getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr &&
        secure_getenv("AT_SPI_BUS_ADDRESS") == nullptr) {
        return nullptr;
    }
    std::lock_guard lock(AtspiMutex());
    // Runs on the first call that gets this far and keeps its result, so a failed connection is
    // not tried again in this process.
    static const bool connected = [] {
        const int status = atspi_init();
        atspi_set_timeout(kCallTimeoutMs, kCallTimeoutMs);
        // atspi_init returns 0 on success and 1 when it was already initialised; both leave a
        // usable connection.
        return status == 0 || status == 1;
    }();
    if (!connected) {
        return nullptr;
    }
    return std::make_unique<AtspiDesktop>();
}

}  // namespace platform

extern "C" __attribute__((visibility("default"))) platform::Automation* PatchwellOpenAutomationBackend() {
    return platform::OpenAtspiDesktop().release();
}
