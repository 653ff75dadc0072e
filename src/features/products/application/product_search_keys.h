#pragma once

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
// its name (or barcode) changed, and every other product keeps the key it has.
class ProductSearchKeys : public QObject {
    Q_OBJECT
public:
    struct Entry {
        QString nameKey;
        QString barcodeKey;
    };

    explicit ProductSearchKeys(std::shared_ptr<BaseProducts> base, QObject *parent = nullptr);
    ~ProductSearchKeys() override;

    // The search key of a name (and of a search text).
    static QString searchKey(QStringView text);

    // The key of the product with this id; none for an id the list does not hold.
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

    // Positions (in products()) of the products whose name key or barcode key contains `key`, a
    // search key; in list order. Among `candidates` only, when given.
    QList<qsizetype> positionsContaining(QStringView key) const;
    QList<qsizetype> positionsContaining(QStringView key, const QList<qsizetype> &candidates) const;

Q_SIGNALS:
    // After the keys follow a new delivery of the base list.
    void updated();

private:
    void follow();
    void update(const QList<Product> &products);

    std::shared_ptr<BaseProducts> m_base;
    QList<Product> m_products;
    QList<Entry> m_entries;
    // id -> the name and barcode its entry was made from, with the entry.
    struct Made {
        QString name;
        std::optional<QString> barcode;
        Entry entry;
    };
    QHash<QString, Made> m_byId;
    qsizetype m_lastRecomputed = 0;
    quint64 m_generation = 0;

    // Every entry's two keys laid end to end, each followed by a separator, so one scan finds a
    // query among 300,000 products. The text is kept in blocks of kBlock products: a product edited
    // in place lays out its block again, not the whole catalogue. starts[i] is where the block's
    // product i begins (with the text's length last). m_counts tells how often each character
    // occurs (it only grows): the scan looks for the query's rarest character first.
    static constexpr qsizetype kBlock = 4096;
    struct Block {
        QString text;
        QList<qsizetype> starts;
    };
    void layOutBlock(qsizetype block);
    void layOutAll();
    bool updateInPlace(const QList<Product> &next);
    QList<Block> m_blocks;
    std::vector<quint32> m_counts = std::vector<quint32>(0x10000, 0);
};

} // namespace norvale
