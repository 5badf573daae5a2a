#pragma once
// The key filter of the pages and of the dialogs that show page content: Escape, Enter and keypad Enter
// never reach the window (nothing closes, no default button is pressed); F1 starts the help viewer and
// then goes on as usual.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>

#include "platform/detached_spawn.h"

// What the filter does with a key press.
enum class KeyFilterAction {
    kPass,             // the window handles it as usual
    kSwallow,          // dropped
    kStartHelpAndPass  // the help viewer starts, then the window handles it as usual
};
KeyFilterAction ClassifyPageKey(int qt_key);

// Starts the help viewer. Its result is not looked at: a viewer that cannot start leaves no trace.
using HelpLauncher = std::function<void()>;
// Starts a program detached from the caller; 0 or an errno value.
using ProgramStarter = std::function<int(const platform::DetachedStart&)>;

// The help viewer of this installation: "TAVHelp" next to the running program.
std::filesystem::path InstalledHelpViewer();
// A launcher that starts `program` by its absolute path with no arguments in its own folder through
// `starter` (no shell).
HelpLauncher HelpViewerLauncher(std::filesystem::path program, ProgramStarter starter);
// InstalledHelpViewer() started in the desktop user's session (as that user when this program runs as
// root).
HelpLauncher DefaultHelpLauncher();

// Filters the key presses meant for one window or any of its children, before they are delivered. It
// watches the application's events, so a focused child never sees the keys it swallows.
class PageKeyFilter : public QObject {
    Q_OBJECT

public:
    // Filters for `window` and becomes its child (it goes away with the window).
    PageKeyFilter(QWidget* window, HelpLauncher launcher);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool IsForWindow(QObject* watched) const;

    QPointer<QWidget> window_;
    HelpLauncher launcher_;
    bool redelivering_ = false;
};

// Installs the filter on `window`; an empty launcher means DefaultHelpLauncher().
PageKeyFilter* InstallPageKeyFilter(QWidget* window, HelpLauncher launcher = {});
