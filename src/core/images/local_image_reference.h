#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace norvale {

// A picture kept on this machine, as records hold it until its upload replaces it:
//   local://{shopId}/products/{productId}/{file}
//   local://{shopId}/composites/{compositeId}/{file}
//   local://{shopId}/logo/{file}
struct LocalImageReference {
    enum class Kind { Product, Composite, Logo };

    static constexpr QStringView kScheme = u"local://";

    QString shopId;
    Kind kind = Kind::Product;
    QString recordId;  // the product or composite id; empty for the logo
    QString fileName;

    // None for a text that is not of the forms above, or when any "/"-separated segment after
    // the scheme is unsafe as a path component (isSafePathSegment). Segments beyond the file
    // name are ignored, but they must be safe too.
    static std::optional<LocalImageReference> parse(QStringView text);

    QString toString() const;
    // Folder names below the shop's picture folder: {"products", id}, {"composites", id}, {"logo"}.
    QStringList folderSegments() const;

    static QString kindFolder(Kind kind);
};

} // namespace norvale
