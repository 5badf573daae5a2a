#pragma once
// The licence agreement's choices without widgets: which radio button is checked, whether the accept
// button is enabled, what accepting stores, and the terms text as the boxes show it.

#include <functional>
#include <string>
#include <string_view>

#include "client/pages/page_text.h"

namespace client {

// True while the terms were never accepted on this machine: the agreement must be shown at start.
bool TermsAcceptanceNeeded();

class LicenceChoice {
public:
    // The controls whose clicks choose.
    enum class Control { kAcceptRadio, kAcceptLabel, kDeclineRadio, kDeclineLabel };

    // Stores the acceptance; 1 on success, 0 on failure.
    using AcceptanceWriter = std::function<int()>;

    // Opens with the decline radio checked and the accept button disabled. The default writer stores
    // "User Registration" = 1 in the product key.
    explicit LicenceChoice(AcceptanceWriter writer = {});

    void Click(Control control);
    bool acceptChecked() const { return accept_checked_; }
    bool acceptEnabled() const { return accept_checked_; }

    // The accept button: stores the acceptance (a failed write is not looked at: the agreement simply
    // shows again at the next start). False, and nothing stored, while the accept button is disabled.
    bool Accept();

private:
    AcceptanceWriter writer_;
    bool accept_checked_ = false;
};

}  // namespace client
