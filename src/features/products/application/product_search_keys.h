#pragma once

#include "features/products/application/product_list_state.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringView>

#include <memory>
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
};

} // namespace norvale
