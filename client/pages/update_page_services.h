#pragma once
// What the check and downloaded pages work with besides the engine: the rows of their update list, the
// two progress dialogs and the main window that takes over after an installation. Each sits behind an
// interface so that the pages' rules run in tests without widgets.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

class QXElement;

namespace client {

// The update list as a page fills it and reads its ticks back.
class UpdateRows {
public:
    virtual ~UpdateRows() = default;
    // Empties the list for a fill (the count line back to 0).
    virtual void BeginFill() = 0;
    // Appends the row of one record element.
    virtual void AddRecord(const QXElement& record) = 0;
    // The order after a fill.
    virtual void EndFill() = 0;
    virtual int RowCount() const = 0;
    // The row's ID as the list holds it.
    virtual std::u16string RowId(int row) const = 0;
    virtual bool RowTicked(int row) const = 0;
};

// How a progress dialog ended.
struct DownloadDialogEnd {
    int result = 0;  // what exec() returned: 1 OK, 2 Cancel
    int cancelled = 0;
    int failed = 0;
};
struct InstallDialogEnd {
    int result = 0;
    int reboot_required = 0;
    int resume_after_reboot = 0;
};

// Runs the two progress dialogs modally over the engine's item list.
class ProgressDialogs {
public:
    virtual ~ProgressDialogs() = default;
    // The download dialog for `total_count` items.
    virtual DownloadDialogEnd RunDownload(int total_count) = 0;
    // The install dialog; the opener has called InitInstallSession.
    virtual InstallDialogEnd RunInstall() = 0;
};

// The main window as the pages see it.
class PageHost {
public:
    virtual ~PageHost() = default;
    // The installation asked for a restart; `resume` when the queue goes on after it.
    virtual void SetRestartPending(int resume) = 0;
    virtual void AfterInstallation() = 0;
};

// A message box with an OK button.
using ShowMessage = std::function<void(std::string_view text)>;

// Fills `rows` from the elements named `record_name` of the document at `path`, in document order,
// leaving out those `skip` names (may be empty). False when the document cannot be parsed: `rows` is then
// left empty and unsorted. `filled` gets the row count of a fill that parsed.
bool FillRowsFromDocument(const std::filesystem::path& path, const char* record_name, UpdateRows& rows,
                          const std::function<bool(const QXElement& record)>& skip, int* filled = nullptr);

// The text of the first element `name` below `record`, entity references replaced; empty when none.
std::string RecordText(const QXElement& record, const char* name);

// The end of both update pages' install button: sets up the engine's install session (when given), runs
// the install dialog, and hands its restart flags and the end of the installation to the main window,
// whatever the dialog's end (the installation has run). True when the dialog ended with OK.
bool RunInstallAndHandOver(const std::function<void()>& init_install_session, ProgressDialogs& dialogs,
                           PageHost& host);

}  // namespace client
