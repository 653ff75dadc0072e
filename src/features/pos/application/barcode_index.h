#pragma once

#include "core/providers/provider_container.h"
#include "features/products/domain/product.h"

#include <QHash>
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
// A product put in or taken out shifts the positions of all after it. Rather than rewrite every
// stored position, each barcode keeps its positions as of the delivery they were written at, and
// a look-up moves them across the few deliveries since (each kept as its taken-out and put-in
// positions; after a few dozen deliveries every entry is moved once and they are forgotten).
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
    struct Entry {
        quint64 generation = 0;
        QList<qsizetype> positions;  // ascending, as of `generation`
    };
    static constexpr qsizetype kMaxEdits = 64;

    void follow();
    void rebuild(const QList<Product> &products);
    // Brings every entry to the current delivery and forgets the edits.
    void compact();
    bool applyChanges(const QList<Product> &next, const ListChanges &changes);
    // The entry's positions moved to the current generation.
    Entry &current(Entry &entry);
    static qsizetype moved(qsizetype position, const Edit &edit);

    std::shared_ptr<const BaseProducts> m_base;
    bool m_hasList = false;
    // Whether the index has been made; until the first look-up it is not.
    bool m_built = false;
    QList<Product> m_products;
    QHash<QString, Entry> m_byBarcode;
    QList<Edit> m_edits;  // m_edits[i] leads from generation m_firstGeneration + i to the next
    quint64 m_firstGeneration = 0;
    quint64 m_generation = 0;
    qsizetype m_lastIndexed = 0;
};

extern const Provider<BarcodeIndex> barcodeIndexProvider;

} // namespace norvale
