#pragma once

#include <QString>

namespace norvale {

// What the selling screen stands on, as its gate reads it.
struct PosGateInput {
    enum class Load { loading, failed, loaded };
    bool signedIn = false;
    // The open drawer session's source. It fails with the shop's error when the shop fails.
    Load session = Load::loading;
    QString sessionError;
    Load shop = Load::loading;
    QString shopError;
    bool hasShop = false;
};

// Which page the selling screen shows, and its text.
struct PosGateDecision {
    enum class Page { signedOut, loading, sessionFailed, shopFailed, noShop, selling };
    Page page = Page::loading;
    // The page's title ("الكاشير" on the two pages that have one) and its centred text.
    QString title;
    QString text;
};

// The gate in its order: the account, then the session source (so a failed shop shows the
// session's text), then the shop. Selling never waits for an open drawer session.
PosGateDecision decidePosGate(const PosGateInput &input);

} // namespace norvale
