#pragma once
// The settings page: a thin view over SettingsPageModel.

#include <QPixmap>
#include <QWidget>

#include "client/pages/settings_page_model.h"

class CFontStatic;
class CxSkinButton;
class MessageContents;
class QComboBox;

namespace client {

class CConfigDlg : public QWidget {
    Q_OBJECT

public:
    CConfigDlg(const MessageContents& texts, LiveOptionStore store, QWidget* parent = nullptr);

    // Puts the controls in line with the stored value (the main window calls it whenever it shows the page).
    void LoadLiveOption();

    const SettingsPageModel& Model() const { return model_; }
    CxSkinButton* Radio(int index) const { return radios_[index]; }
    CFontStatic* OptionLabel(int index) const { return labels_[index]; }
    QComboBox* DayList() const { return day_list_; }
    CxSkinButton* OkButton() const { return ok_button_; }
    CxSkinButton* CancelButton() const { return cancel_button_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnOption(int index);
    // Brings the controls in line with the model.
    void ShowModel();

    SettingsPageModel model_;
    QPixmap separator_;
    QPixmap bullet_;
    CxSkinButton* radios_[4];
    CFontStatic* labels_[4];
    QComboBox* day_list_;
    CxSkinButton* ok_button_;
    CxSkinButton* cancel_button_;
};

}  // namespace client
