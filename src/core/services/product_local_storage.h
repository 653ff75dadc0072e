#pragma once

#include "core/services/typed_box_storage.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>

namespace norvale {

// Products of the box "products", stored in their cloud form. Listings leave out deleted
// products and ghosts (records under a UUID-shaped id); a get by id still returns both.
//
// A scan at the till and the duplicate-name test before each new product must not read the whole
// catalogue: both answer from indexes of the box's barcodes and names, built on first use and
// kept in step with every change of the box, whoever writes it.
class ProductLocalStorage : public TypedBoxStorage<ProductForm::Record> {
public:
    explicit ProductLocalStorage(BoxSource box);
    ~ProductLocalStorage() override;

    // The shop's listed products in key order. Screens ask for it on every keystroke and refresh,
    // so the answer is kept: each entry is decoded into a Product once, and the list is handed
    // out shared (copy-on-write) until a change of the shop's entries makes it stale.
    QList<Product> getAll(const QString &shopId) const;
    // The same products in no particular order, each handed to `visit` where it is kept: a
    // listing after a change copies every record of the shop (seconds for 300,000), while a
    // caller that keeps a few fields of each (an index of names and codes) needs no copy, and
    // once the shop was decoded only the entries changed since are decoded again. `visit` must
    // not write to the box.
    void forEachListedUnordered(const QString &shopId, const std::function<void(const Product &)> &visit) const;

    // The listed product of the shop whose barcode equals `barcode` exactly (case and spaces
    // count), the first in key order; none when there is none.
    std::optional<Product> findByBarcode(const QString &shopId, const QString &barcode) const;
    // Whether a listed product of the shop has this name, compared trimmed and in lower case.
    bool hasListedName(const QString &shopId, const QString &name) const;

    // The name key of the duplicate test: trimmed, lower case.
    static QString nameKey(const QString &name) { return name.trimmed().toLower(); }

private:
    // Box keys by one text of the stored map.
    struct FieldIndex {
        QString (*valueOf)(const QVariantMap &stored);
        QHash<QString, QSet<QString>> keysByValue;
        QHash<QString, QString> valueByKey;

        void add(const QString &key, const QVariant &stored);
        void remove(const QString &key);
    };

    // Entries made into products by one thread at a time.
    static constexpr std::size_t kDecodeSlice = 512;

    static bool _listed(const ProductForm::Record &product, const QString &, const QString &);
    // Watches the current box: keeps the indexes (once built) and the decoded records in step
    // with its changes.
    void ensureWatch() const;
    // Builds the indexes at their first use.
    void ensureIndexes() const;
    // The box entries of the shop in key order, each decoded once (those not decoded yet are
    // decoded now, on several threads).
    QList<QMap<QString, QVariant>::const_iterator> decodedRun(const QString &shopId) const;
    // The listed products of the shop under the index entry, in key order.
    std::optional<Product> firstListed(const FieldIndex &index, const QString &shopId, const QString &value) const;

    mutable std::weak_ptr<Box> m_indexedBox;
    mutable std::unique_ptr<QObject> m_indexWatch;  // its connection ends with the box or with this
    mutable FieldIndex m_byBarcode;
    mutable FieldIndex m_byName;
    mutable bool m_indexed = false;
    // Box key -> the entry decoded once; an entry that does not read as a product has none.
    mutable QHash<QString, std::optional<Product>> m_decoded;
    // Shop id -> its listed products, as last handed out.
    mutable QHash<QString, QList<Product>> m_listed;
    // Shops whose every entry was decoded since the box opened, and the keys changed since (not
    // decoded again yet): together they say which decoded entries still hold.
    mutable QSet<QString> m_wholeShops;
    mutable QSet<QString> m_changedKeys;
};

} // namespace norvale
