#pragma once

#include "core/services/typed_box_storage.h"
#include "features/products/domain/product.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace norvale {

struct ProductForm {
    using Record = Product;  // stored as Product.toFirestore: no "id"
    static const RecordCodec<Record> codec;
    static QString id(const Record &r) { return r.id.value_or(QString()); }
    static bool isDeleted(const Record &r) { return r.isDeleted; }
};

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

    // The shop's product with this id, as the typed store reads it. A sale reads each of its
    // products several times (stock check, cost, movement, layers): a record read before and not
    // changed since is handed out again instead of being looked up in the catalogue and read into
    // a product anew. Only records whose reading did not depend on the time are kept (one without
    // its creation or change time reads as "now", which must stay the time of each read).
    std::optional<Product> get(const QString &shopId, const QString &id) const;

    // The shop's listed products in key order, handed out shared (copy-on-write) until a change
    // of the shop's entries makes it stale. Made from the newest-first listing below.
    QList<Product> getAll(const QString &shopId) const;

    // One entry a new listing touched: where it stands now and where it stood in the listing
    // before (-1 where it is not, or was not, listed).
    struct ListedMove {
        QString id;
        qsizetype position = -1;
        qsizetype previousPosition = -1;
    };
    // The shop's listed products, newest first (latest creation first, equal times by id).
    // `version` names this listing; `previousVersion` and `moves` say how it was made from the
    // listing before it. With `moves`, every entry not named keeps its relative order.
    struct Listing {
        QList<Product> products;
        quint64 version = 0;
        std::optional<quint64> previousVersion;
        QList<ListedMove> moves;
    };
    // The listing is kept in step with the box: each entry is decoded once (a whole shop on
    // several threads), and after a change only the entries written since are decoded again and
    // put in their places, in one pass that copies the others, so a product saved on a catalogue
    // of 300,000 neither decodes nor sorts the catalogue. A burst of changes larger than a slice
    // of the shop makes it anew (it then has no previous version).
    Listing listedNewestFirst(const QString &shopId) const;

    // The listed products in no particular order, each handed to `visit` where it is kept (no
    // copy of the catalogue). `visit` must not write to the box.
    void forEachListedUnordered(const QString &shopId, const std::function<void(const Product &)> &visit) const;

    // What a duplicate check needs of a listed product.
    struct ListedKeys {
        QString id;
        QString name;
        std::optional<QString> barcode;
        Timestamp createdAt;
    };
    // The keys of each listed product, in no particular order: from the decoded listing when the
    // shop has one, else read straight from the stored values (an entry whose keys don't read
    // plainly is decoded whole, and left out when that fails, as listings do), so an index made
    // right after the store opened does not decode the catalogue. `visit` must not write.
    void forEachListedKeys(const QString &shopId, const std::function<void(const ListedKeys &)> &visit) const;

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
        // Nearly every value is held by one entry: a list of one costs a small block where a set
        // cost a table of its own, which at 300,000 names was most of the index's build.
        QHash<QString, QStringList> keysByValue;
        QHash<QString, QString> valueByKey;

        void add(const QString &key, const QVariant &stored);
        void remove(const QString &key);
    };

    // Entries made into products by one thread at a time.
    static constexpr std::size_t kDecodeSlice = 512;

    // A shop's newest-first listing, the box keys of its products with their creation times (to
    // find them in it) and the keys written since it was made.
    struct ShopListing {
        Listing current;
        QHash<QString, Timestamp> placed;
        QSet<QString> changedKeys;
        // Positions in `current.products` in key order, known when the listing was made whole
        // (its entries came in key order then) and forgotten at the first change applied.
        std::vector<qsizetype> keyOrder;
        bool keyOrderKnown = false;
    };

    static bool _listed(const ProductForm::Record &product, const QString &, const QString &);
    // Watches the current box: keeps the indexes (once built) and the listings in step with its
    // changes.
    void ensureWatch() const;
    // Builds the indexes at their first use.
    void ensureIndexes() const;
    // The shop's listing with every change of the box applied.
    const ShopListing &upToDate(const QString &shopId) const;
    void makeWhole(const QString &shopId, ShopListing &listing) const;
    void applyChanges(const QString &shopId, ShopListing &listing) const;
    // The listed products of the shop under the index entry, in key order.
    std::optional<Product> firstListed(const FieldIndex &index, const QString &shopId, const QString &value) const;

    mutable std::weak_ptr<Box> m_indexedBox;
    mutable std::unique_ptr<QObject> m_indexWatch;  // its connection ends with the box or with this
    mutable FieldIndex m_byBarcode;
    mutable FieldIndex m_byName;
    mutable bool m_indexed = false;
    // Shop id -> its listing, made at the first listing of the shop.
    mutable QHash<QString, ShopListing> m_listings;
    // Shop id -> its products in key order, as last handed out by getAll.
    mutable QHash<QString, QList<Product>> m_keyOrdered;
    mutable quint64 m_nextVersion = 1;
    // Box key -> the id it was read with and the product, for get(); an entry leaves at the
    // first change of its key. Bounded: emptied when it would outgrow kRecentProducts.
    static constexpr qsizetype kRecentProducts = 4096;
    mutable QHash<QString, std::pair<QString, Product>> m_recent;
};

} // namespace norvale
