#include "client/dialogs/licence_choice.h"

#include "engine/settings/product_settings.h"

namespace client {

std::u16string ExpandLineBreaks(std::u16string_view text) {
    std::u16string expanded;
    expanded.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == u'\\' && at + 1 < text.size() && text[at + 1] == u'n') {
            expanded += u"\r\n";
            ++at;
        } else {
            expanded += text[at];
        }
    }
    return expanded;
}

bool TermsAcceptanceNeeded() {
    return ReadEulaAccepted() == 0;
}

LicenceChoice::LicenceChoice(AcceptanceWriter writer)
    : writer_(writer ? std::move(writer) : AcceptanceWriter(WriteEulaAccepted)) {}

void LicenceChoice::Click(Control control) {
    accept_checked_ = control == Control::kAcceptRadio || control == Control::kAcceptLabel;
}

bool LicenceChoice::Accept() {
    if (!acceptEnabled()) {
        return false;
    }
    writer_();
    return true;
}

}  // namespace client
