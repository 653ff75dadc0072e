#pragma once

#include <QString>
#include <QStringView>

namespace norvale {

struct Product;

// Part numbers are typed with whatever separators the catalogue or the customer uses
// ("AB-12.34/5", "ab 12 34 5"): both sides are compared in lower case with white space, hyphens,
// full stops, underscores and slashes removed.
QString normalizePartNumber(QStringView text);

// Whether the product's part numbers contain the typed query (separators ignored) or, failing
// that, one of its fitment entries contains the normalised query (the search text after
// normalizeArabicText, in lower case). A query of separators alone never matches part numbers.
bool productMatchesPartIdentifiers(const Product &product, QStringView normalizedQuery, QStringView query);

} // namespace norvale
