#include "client/dialogs/show_eula_page.h"

#include "client/dialogs/dialog_look.h"
#include "client/dialogs/licence_choice.h"
#include "client/pages/page_behaviour_colours.h"
#include "ui/text/message_contents.h"

namespace client {

CShowEulaDlg::CShowEulaDlg(const MessageContents& texts, HelpLauncher help, QWidget* parent)
    : QWidget(parent), heading_(this), sub_heading_(this), terms_box_(this) {
    const QString face = UiFace(texts);
    ApplyWhiteControlColours(this);
    SetUpStatic(heading_, face, kPageHeadingHeight, kHeadingColor, 0, QRect(18, 18, 490, 30),
                UiText(texts, u"STR_UPDATE_MSG32"));
    SetUpStatic(sub_heading_, face, kBodyHeight, kBodyColor, 0, QRect(18, 50, 400, 30),
                UiText(texts, u"STR_UPDATE_MSG33"));
    SetUpTextBox(terms_box_, face, TextBoxBorder::kThin, QRect(18, 89, 499, 309),
                 QString::fromStdU16String(ExpandLineBreaks(texts.LookupUiText(u"STR_UPDATE_MSG40"))));
    InstallPageKeyFilter(this, std::move(help));
}

}  // namespace client
