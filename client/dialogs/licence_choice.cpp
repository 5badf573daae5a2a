#include "client/dialogs/licence_choice.h"

#include "engine/settings/product_settings.h"

namespace client {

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
