#pragma once

#include "core/data/list_changes.h"
#include "features/products/application/product_list_state.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringView>

#include <memory>
#include <vector>
#include <optional>

namespace norvale {

class BaseProducts;

// The search keys of the catalogue's products: each name's lower-case normalizeArabicText, and
// each barcode in lower case. A till with 300,000 products can't afford to build them again at
// every keystroke, nor at every delivery of the list: a key is made when its product is new or
// its name (or barcode) changed, and every other product keeps the key it has. When the list
// comes with a report of the entries it changed, only those entries are looked at.
//
// Beside the keys it keeps each name lower-cased as typed, for the product picker, whose match
// is case-blind only, and each brand lower-cased, for the pickers that search by brand too.
class ProductSearchKeys : public QObject {
    Q_OBJECT
public:
    struct Entry {
        QString nameKey;
        QString barcodeKey;
        // The brand lower-cased as typed, for the pickers that also search by brand.
        QString brandKey;
    };

    explicit ProductSearchKeys(std::shared_ptr<const BaseProducts> base, QObject *parent = nullptr);
    ~ProductSearchKeys() override;

    // The search key of a name (and of a search text).
    static QString searchKey(QStringView text);

    // The key of the product with this id; none for an id the list does not hold. Walks the list.
    std::optional<QString> keyOf(const QString &id) const;
    // Product id -> name key, for every listed product that has an id.
    QHash<QString, QString> keys() const;

    // The list the keys were made for (the base list as last delivered) and its entries, position
    // by position.
    const QList<Product> &products() const { return m_products; }
    const QList<Entry> &entries() const { return m_entries; }

    // How many entries the last update had to make; the others were carried over.
    qsizetype lastRecomputed() const { return m_lastRecomputed; }
    // Grows with every update, so a caller can tell whether positions it kept still apply.
    quint64 generation() const { return m_generation; }

    // How the last update moved the positions, when it followed a change report: the positions
    // it took out of the previous list and those it put into the new one (both ascending; a
    // changed product is taken out and put back). Every other position kept its product, shifted
    // by what was taken out and put in before it. None after an update that walked the list.
    struct Edit {
        QList<qsizetype> removed;
        QList<qsizetype> inserted;
    };
    const std::optional<Edit> &lastEdit() const { return m_lastEdit; }
    // Whether the entry at `position` matches `key`, a search key.
    bool matches(qsizetype position, QStringView key) const;

    // Positions (in products()) of the products whose name key or barcode key contains `key`, a
    // search key; in list order. Among `candidates` only, when given.
    QList<qsizetype> positionsContaining(QStringView key) const;
    QList<qsizetype> positionsContaining(QStringView key, const QList<qsizetype> &candidates) const;
    // Positions of the first `limit` products whose name lower-cased, or barcode lower-cased,
    // contains `lowered` (a text already lower-cased, not normalised); in list order.
    QList<qsizetype> positionsContainingAsTyped(QStringView lowered, qsizetype limit) const;
    // The same, where the brand lower-cased may also contain it (any limit below 0 is none).
    QList<qsizetype> positionsContainingAsTypedOrBrand(QStringView lowered, qsizetype limit) const;

Q_SIGNALS:
    // After the keys follow a new delivery of the base list.
    void updated();

private:
    void follow();
    void update(const QList<Product> &products);
    // Follows a change report; false when the report doesn't fit the list held (nothing changed then).
    bool applyChanges(const QList<Product> &next, const ListChanges &changes);
    bool applyInPlace(const QList<Product> &next, const ListChanges &changes);

    std::shared_ptr<const BaseProducts> m_base;
    // Position by position, the products the keys were made from: each entry is made from the
    // name, barcode and brand of the product at its position, so nothing else is kept to tell
    // whether a product's entry still holds (a copy of those texts per product, filed by id,
    // would cost some 250 bytes a product, tens of megabytes at 300,000).
    QList<Product> m_products;
    QList<Entry> m_entries;
    qsizetype m_lastRecomputed = 0;
    quint64 m_generation = 0;
    std::optional<Edit> m_lastEdit;

    // Every entry's two keys laid end to end, each followed by a separator, so one scan finds a
    // query among 300,000 products; and the same again with the names lower-cased as typed. The
    // texts are kept in blocks of about kBlock products: a product edited, added or removed lays
    // out its block again, not the whole catalogue. A block holds `count` products from where
    // the one before ends; starts[i] is where its product i begins (with the text's length last).
    // m_counts tells how often each character occurs (it only grows): the scan looks for the
    // query's rarest character first.
    static constexpr qsizetype kBlock = 4096;
    struct Laid {
        QString text;
        QList<qsizetype> starts;
    };
    struct Block {
        qsizetype count = 0;
        Laid keys;
        Laid typed;
        Laid brands;
    };
    void layOutBlock(qsizetype block, qsizetype first);
    // Lays out one block, reading the entries and products only: blocks may be laid out at once.
    void layOutBlock(Block &laid, qsizetype first) const;
    void layOutAll();
    // Keys for a first list, when none is held.
    void makeFresh(const QList<Product> &next);
    // The block holding `position`, and the position of its first product; for an insertion, a
    // position just past the last product belongs to the last block.
    std::pair<qsizetype, qsizetype> blockOf(qsizetype position) const;
    QList<qsizetype> scan(const Laid Block::*which, QStringView key, qsizetype limit) const;
    bool updateInPlace(const QList<Product> &next);
    QList<Block> m_blocks;
    std::vector<quint32> m_counts = std::vector<quint32>(0x10000, 0);
};

} // namespace norvale

// Two texts: moved as bytes when the keys make room for a product put in.
Q_DECLARE_TYPEINFO(norvale::ProductSearchKeys::Entry, Q_RELOCATABLE_TYPE);
