#pragma once

#include "features/products/application/catalogue_access.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace norvale {

// The product table's switchable columns, in their fixed order, and which are shown.
class ColumnVisibility {
public:
    ColumnVisibility() = default;
    // Each key with its value, in this order.
    explicit ColumnVisibility(const QList<std::pair<QString, bool>> &entries);

    const QStringList &keys() const { return m_keys; }
    bool contains(const QString &key) const { return m_shown.contains(key); }
    bool isShown(const QString &key) const { return m_shown.value(key, false); }
    // A key not held yet goes at the end.
    void set(const QString &key, bool shown);
    void remove(const QString &key);
    qsizetype size() const { return m_keys.size(); }

    friend bool operator==(const ColumnVisibility &, const ColumnVisibility &) = default;

private:
    QStringList m_keys;
    QHash<QString, bool> m_shown;
};

// What each column is: its table header, its label in the settings, whether it holds numbers.
struct ProductColumn {
    QString key;
    QString header;
    QString settingsLabel;
    bool numeric = false;
    bool initial = true;
    bool afterReset = true;
};

class ProductListColumns {
public:
    // The cost columns a person without the cost figures never sees.
    static inline const QString kCostPrice = QStringLiteral("costPrice");
    static inline const QString kLastPurchase = QStringLiteral("lastPurchaseUnitCost");
    // The fixed column between "status" and "actions", not in the map.
    static inline const QString kFeaturesHeader = QStringLiteral("الميزات");

    // The sixteen columns, in order.
    static const QList<ProductColumn> &all();
    static const ProductColumn *find(const QString &key);
    // The settings label of a key, else the key itself.
    static QString settingsLabel(const QString &key);
    // "name" and "actions" can't be hidden.
    static bool isRequired(const QString &key);

    static ColumnVisibility initial();
    static ColumnVisibility afterReset();

    // The role decides the cost columns, whatever the settings said: shown to those who see the
    // cost figures, hidden from everyone else (also while the role is unknown).
    static void applyRoleColumnVisibility(ColumnVisibility &visibility, const CatalogueAccess &access);
    // The map the settings dialog lists: without the columns the role hides.
    static ColumnVisibility forSettings(const ColumnVisibility &visibility, const CatalogueAccess &access);
    // Writes every entry of what the dialog applied, then lets the role decide again.
    static void applySettings(ColumnVisibility &visibility, const ColumnVisibility &applied,
                              const CatalogueAccess &access);
    // The headers of the shown columns with the fixed one, in table order.
    static QStringList visibleColumns(const ColumnVisibility &visibility);
};

} // namespace norvale
