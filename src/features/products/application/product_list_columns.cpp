/*
 * Holds the product table's column list and works out which columns are shown. The list in all()
 * fixes the order and the two sets of default flags; initial() and afterReset() turn those into a
 * ColumnVisibility. The settings dialog is given a copy through forSettings(), its answer is
 * written back by applySettings(), and visibleColumns() reads the map for the table. The defaults
 * know nothing of the role, so applyRoleColumnVisibility() has to run on a fresh map before it is
 * used.
 */
#include "features/products/application/product_list_columns.h"

using namespace Qt::StringLiterals;

namespace norvale {

ColumnVisibility::ColumnVisibility(const QList<std::pair<QString, bool>> &entries)
{
    for (const auto &[key, shown] : entries)
        set(key, shown);
}

// A key already held keeps its place and only changes its value. The order counts: comparing two
// maps compares their key lists too.
void ColumnVisibility::set(const QString &key, bool shown)
{
    if (!m_shown.contains(key))
        m_keys.append(key);
    m_shown.insert(key, shown);
}

// The key leaves both the list and the hash, which must hold the same keys. Afterwards isShown()
// answers false for it, and setting it again puts it at the end.
void ColumnVisibility::remove(const QString &key)
{
    m_keys.removeAll(key);
    m_shown.remove(key);
}

const QList<ProductColumn> &ProductListColumns::all()
{
    // Built once, on the first call, and never changed, so the pointers find() returns stay valid.
    // The three flags are numeric, initial and afterReset; only "unit" differs in the last two,
    // shown at first but hidden after a reset.
    static const QList<ProductColumn> columns{
        {u"image"_s, QString(), u"الصورة"_s, false, true, true},
        {u"name"_s, u"الاسم"_s, u"الاسم"_s, false, true, true},
        {u"category"_s, u"الفئة"_s, u"الفئة"_s, false, true, true},
        {u"brand"_s, u"العلامة"_s, u"العلامة التجارية"_s, false, true, true},
        {u"barcode"_s, u"الباركود"_s, u"الباركود"_s, false, false, false},
        {kCostPrice, u"التكلفة"_s, u"سعر التكلفة"_s, true, false, false},
        {kLastPurchase, u"آخر شراء"_s, u"آخر سعر شراء"_s, true, true, true},
        {u"retailPrice"_s, u"سعر البيع"_s, u"سعر البيع"_s, true, true, true},
        {u"vipPrice"_s, u"VIP"_s, u"سعر VIP"_s, true, false, false},
        {u"wholesalePrice"_s, u"الجملة"_s, u"سعر الجملة"_s, true, true, true},
        {u"stock"_s, u"المخزون"_s, u"المخزون"_s, true, true, true},
        {u"lowStockThreshold"_s, u"حد التنبيه"_s, u"حد التنبيه"_s, true, false, false},
        {u"unit"_s, u"الوحدة"_s, u"الوحدة"_s, false, true, false},
        {u"location"_s, u"الموقع"_s, u"الموقع"_s, false, false, false},
        {u"status"_s, u"الحالة"_s, u"الحالة"_s, false, true, true},
        {u"actions"_s, u"الإجراءات"_s, u"الإجراءات"_s, false, true, true},
    };
    return columns;
}

const ProductColumn *ProductListColumns::find(const QString &key)
{
    for (const ProductColumn &c : all()) {
        if (c.key == key)
            return &c;
    }
    return nullptr;
}

QString ProductListColumns::settingsLabel(const QString &key)
{
    const ProductColumn *c = find(key);
    return c ? c->settingsLabel : key;
}

bool ProductListColumns::isRequired(const QString &key)
{
    return key == u"name"_s || key == u"actions"_s;
}

ColumnVisibility ProductListColumns::initial()
{
    ColumnVisibility v;
    for (const ProductColumn &c : all())
        v.set(c.key, c.initial);
    return v;
}

ColumnVisibility ProductListColumns::afterReset()
{
    ColumnVisibility v;
    for (const ProductColumn &c : all())
        v.set(c.key, c.afterReset);
    return v;
}

void ProductListColumns::applyRoleColumnVisibility(ColumnVisibility &visibility, const CatalogueAccess &access)
{
    visibility.set(kCostPrice, access.seesCostFigures());
    visibility.set(kLastPurchase, access.seesCostFigures());
}

ColumnVisibility ProductListColumns::forSettings(const ColumnVisibility &visibility, const CatalogueAccess &access)
{
    ColumnVisibility copy = visibility;
    if (!access.seesCostFigures()) {
        // Removed rather than set to false, since a key still in the map would be listed by the
        // dialog.
        copy.remove(kCostPrice);
        copy.remove(kLastPurchase);
    }
    return copy;
}

void ProductListColumns::applySettings(ColumnVisibility &visibility, const ColumnVisibility &applied,
                                       const CatalogueAccess &access)
{
    for (const QString &key : applied.keys())
        visibility.set(key, applied.isShown(key));
    // Must come last: the applied map may carry values for the cost columns, and these overwrite
    // them.
    applyRoleColumnVisibility(visibility, access);
}

QStringList ProductListColumns::visibleColumns(const ColumnVisibility &visibility)
{
    QStringList keys;
    for (const ProductColumn &c : all()) {
        // The fixed column goes in before "actions" even when "actions" itself is hidden. It is
        // added as its header text, while the other columns are added by key.
        if (c.key == u"actions"_s)
            keys.append(kFeaturesHeader);
        if (visibility.isShown(c.key))
            keys.append(c.key);
    }
    return keys;
}

} // namespace norvale
