#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace norvale {

// What a cloud file store download address says about the picture it serves. The address holds
// a path segment "o" followed by the percent-encoded object path:
//   shops/{shopId}/product_images/{productId}/{file}  or  shops/{shopId}/logo/{file}
// Composite pictures (packages_images) are not read back.
struct StoragePathParts {
    QString shopId;
    QString kind;  // "logo" or "product_images"
    std::optional<QString> productId;  // absent for a logo
    QString fileName;

    // None when the address is not of that shape, or when any segment of the decoded object path
    // is unsafe as a path component (isSafePathSegment).
    static std::optional<StoragePathParts> fromDownloadUrl(QStringView address);

    bool isLogo() const { return kind == u"logo"; }
    // Folder names below the shop's picture folder where the local copy lives:
    // {"logo"} or {"products", productId}.
    QStringList localFolderSegments() const;
};

} // namespace norvale
