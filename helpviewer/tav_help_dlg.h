#pragma once
// The help window: the local help page in a narrow window at the screen's right edge.

#include <QDialog>
#include <QObject>
#include <QRect>

#include <filesystem>
#include <string_view>

class HelpBrowser;

class CTAVHelpDlg : public QDialog {
    Q_OBJECT

public:
    // Shows the page for `language` (an upper-case name of the language table, or empty) from
    // `resource_folder`, and only what that folder holds.
    CTAVHelpDlg(const std::filesystem::path& resource_folder, std::string_view language,
                QWidget* parent = nullptr);

    HelpBrowser* Browser() const { return browser_; }

protected:
    // Escape and Enter pressed in any part of the window are swallowed, so neither closes it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnInitDialog(const std::filesystem::path& resource_folder, std::string_view language);
    // The place is that of the whole window, frame included. The frame's size is known only once the
    // window system has framed the window: until then the window's inside takes the whole place.
    void FitFrameToPlace();

    HelpBrowser* browser_ = nullptr;
    QRect place_;
    bool frame_fitted_ = false;
};
