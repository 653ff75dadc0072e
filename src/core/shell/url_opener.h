#pragma once

#include <QString>
#include <QUrl>

namespace norvale {

// Hands an address to the system (its browser). Behind an interface so tests see what would be
// opened and the screens never open anything themselves.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // True when the system took the address; throws when asking it failed.
    virtual bool openExternally(const QUrl &url) = 0;
};

// QDesktopServices.
class DesktopUrlOpener final : public UrlOpener {
public:
    bool openExternally(const QUrl &url) override;
};

enum class LinkOpenResult {
    opened,
    declined,  // the system did not take it
    failed,    // asking the system failed
    refused,   // not an https address: never handed to the system
};

// Addresses that arrive from the cloud or the web are opened only when they are https links
// with a host, so a tampered document can't start a local program or file.
bool isSafeExternalLink(const QString &text);
LinkOpenResult openSafeExternalLink(UrlOpener &opener, const QString &text);

} // namespace norvale
