#pragma once

#include "features/products/domain/product.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace norvale {

class ProductSearchKeys;

// At most three product names like `query`, best first, as stored (not normalised), none
// repeated. Names and query are compared normalised, lower-cased and trimmed, one UTF-16 code unit
// at a time: containment scores 0, a shared start of 4 or more between 1 and 2, a small edit
// distance 2 + d; equal scores keep the catalogue's order; an exact match is no suggestion.
QStringList similarProductNames(const QString &query, const QList<Product> &products);
// The same with the products' name keys made beforehand (productNameKeys), one per product.
QStringList similarProductNames(const QString &query, const QList<Product> &products, const QStringList &keys);
// The same over the catalogue's search keys and the list they were made for: a name's search key,
// trimmed, is its comparison key here, so no key is made again.
QStringList similarProductNames(const QString &query, const ProductSearchKeys &keys);
// The name key of every product, in order, made on several threads.
QStringList productNameKeys(const QList<Product> &products);
// The same over the names alone.
QStringList similarNames(const QString &query, const QStringList &names);

// Single-unit insertions, deletions and substitutions that turn one into the other.
int _levenshtein(QStringView a, QStringView b);
// The number of leading units the two share.
int _sharedPrefix(QStringView a, QStringView b);
// The comparison key of a product name: normalised Arabic, lower case, trimmed.
QString productNameKey(QStringView name);

} // namespace norvale
