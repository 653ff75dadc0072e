/*
 * Answers supplier searches, lookups and creation from one in-memory list seeded with three
 * suppliers, and builds a picker widget over it. A supplier added by ensureSupplierByKey lands in
 * that same list, so later searches and lookups on the same object find it. Shop ids are accepted
 * but filter nothing.
 */
#include "features/suppliers/presentation/sample_supplier_directory.h"

#include "features/suppliers/data/supplier_repository.h"
#include "features/suppliers/presentation/supplier_typeahead_field.h"

using namespace Qt::StringLiterals;

namespace norvale {

namespace {
// The phone is assigned even when empty, so sup-3 holds an empty number rather than a missing one.
Supplier sample(const QString &id, const QString &name, const QString &phone)
{
    Supplier s;
    s.id = id;
    s.name = name;
    s.phoneNumber = phone;
    return s;
}
} // namespace

SampleSupplierDirectory::SampleSupplierDirectory()
    : m_suppliers{sample(u"sup-1"_s, u"شركة الرافدين للمواد الغذائية"_s, u"07701234567"_s),
                  sample(u"sup-2"_s, u"مخازن بغداد"_s, u"07801112233"_s),
                  sample(u"sup-3"_s, u"مكتب النجف للتجهيز"_s, QString())}
{
}

// A blank query returns the whole list. Otherwise the trimmed, lower-cased text must occur in the
// name or the phone: "0780" finds only sup-2 among the seeds.
QCoro::Task<QList<Supplier>> SampleSupplierDirectory::searchSuppliers(QString query, QString) const
{
    const QString wanted = query.trimmed().toLower();
    QList<Supplier> found;
    for (const Supplier &s : std::as_const(m_suppliers))
        if (wanted.isEmpty() || s.name.toLower().contains(wanted) || s.phoneNumber.value_or(QString()).contains(wanted))
            found.append(s);
    co_return found;
}

QCoro::Task<std::optional<Supplier>> SampleSupplierDirectory::getSupplierById(QString, QString supplierId) const
{
    for (const Supplier &s : std::as_const(m_suppliers))
        if (s.id == supplierId)
            co_return s;
    co_return std::nullopt;
}

QCoro::Task<std::optional<Supplier>> SampleSupplierDirectory::getSupplier(QString shopId, QString supplierId) const
{
    co_return co_await getSupplierById(shopId, supplierId);
}

// Each entry's key is rebuilt from its name and phone, and the first match returns its id, so
// repeating a key adds no duplicate. With three entries a new one becomes sup-4; ids stay distinct
// because entries are only ever appended.
QCoro::Task<QString> SampleSupplierDirectory::ensureSupplierByKey(QString key, SupplierInput input) const
{
    for (const Supplier &s : std::as_const(m_suppliers))
        if (SupplierRepository::toCanonicalKey(std::nullopt, s.name, s.phoneNumber) == key)
            co_return *s.id;
    Supplier created = sample(u"sup-%1"_s.arg(m_suppliers.size() + 1), input.name, input.phone);
    m_suppliers.append(created);
    co_return *created.id;
}

QWidget *supplierPickerSample(CurrentShopSource *shop, std::function<void(const std::optional<QString> &name)> onChosen,
                              QWidget *parent)
{
    SupplierTypeaheadField::Options options;
    options.labelText = u"اختر المورد"_s;
    options.hintText = u"ابحث عن المورد أو أنشئ مورد جديد"_s;
    options.onSupplierSelected = [onChosen = std::move(onChosen)](const std::optional<SupplierResult> &result) {
        if (onChosen)
            onChosen(result ? std::optional<QString>(result->supplierName) : std::nullopt);
    };
    auto *picker = new SupplierTypeaheadField(std::make_shared<SampleSupplierDirectory>(), shop, options, parent);
    picker->setObjectName(u"gallerySupplierPicker"_s);
    return picker;
}

} // namespace norvale
