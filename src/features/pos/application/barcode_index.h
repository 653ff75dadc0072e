#pragma once

#include "core/providers/provider_container.h"
#include "features/products/domain/product.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace norvale {

class BaseProducts;
struct ListChanges;

// The whole catalogue by barcode, so a scan finds its product at once instead of walking 300,000
// products. It is made at the first look-up, from the list held then, and from there on follows
// the catalogue: a delivery that names the entries it changed costs those entries, not the list;
// a delivery without such a report indexes the list again.
//
// It is a flat table of slots, one per product with a barcode, holding the code's hash and the
// product's position; the code itself is read from the product, so the table is a few megabytes
// at 300,000 products and is made in one walk of the list.
//
// A product put in or taken out shifts the positions of all after it. Rather than rewrite every
// stored position, each slot keeps its position as of the delivery it was written at, and a
// look-up moves it across the few deliveries since (each kept as its taken-out and put-in
// positions; after a few dozen deliveries every slot is moved once and they are forgotten).
class BarcodeIndex final : public QObject {
    Q_OBJECT
public:
    explicit BarcodeIndex(std::shared_ptr<const BaseProducts> base, QObject *parent = nullptr);
    ~BarcodeIndex() override;

    // The first product in catalogue order whose barcode is exactly `code` (no trimming, no case
    // folding); none while the catalogue has no list.
    const Product *find(const QString &code);
    // The first product with this id; a walk of the list, for the rarer variant scan.
    const Product *findById(const QString &id) const;

    // How many products the last delivery made the index look at (all of them when it indexed the
    // list again).
    qsizetype lastIndexed() const { return m_lastIndexed; }

private:
    // Taken-out positions in the list before a delivery, put-in positions in the list after it;
    // both ascending.
    struct Edit {
        QList<qsizetype> removed;
        QList<qsizetype> inserted;
    };
    static constexpr quint32 kFree = 0xFFFF'FFFF;     // never used: a look-up stops here
    static constexpr quint32 kEmptied = 0xFFFF'FFFE;  // its product left: a look-up goes past
    struct Slot {
        quint32 hash = 0;
        quint32 position = kFree;
        // The delivery `position` is as of, counted from the oldest edit kept.
        quint16 age = 0;
    };
    static constexpr qsizetype kMaxEdits = 64;

    void follow();
    void rebuild(const QList<Product> &products);
    // Brings every slot to the current delivery and forgets the edits.
    void compact();
    bool applyChanges(const QList<Product> &next, const ListChanges &changes);
    // The slot's position moved to the current delivery.
    quint32 current(Slot &slot);
    static qsizetype moved(qsizetype position, const Edit &edit);
    static quint32 hashOf(QStringView code);
    // Puts a product in the table, making room first when the table is too full to probe quickly.
    void insert(quint32 hash, quint32 position);
    void place(const Slot &slot);
    // The table made anew for `count` products, the emptied slots dropped.
    void reorganize(qsizetype count);
    static qsizetype capacityFor(qsizetype count);

    std::shared_ptr<const BaseProducts> m_base;
    bool m_hasList = false;
    // Whether the index has been made; until the first look-up it is not.
    bool m_built = false;
    QList<Product> m_products;
    QList<Slot> m_slots;  // a power of two long; probed in order from a code's hash
    qsizetype m_live = 0;  // slots holding a product
    qsizetype m_used = 0;  // slots not free: the live ones and the emptied ones
    QList<Edit> m_edits;   // m_edits[i] leads from generation m_firstGeneration + i to the next
    quint64 m_firstGeneration = 0;
    quint64 m_generation = 0;
    qsizetype m_lastIndexed = 0;
};

extern const Provider<BarcodeIndex> barcodeIndexProvider;

} // namespace norvale
