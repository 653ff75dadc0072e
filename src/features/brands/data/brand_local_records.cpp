/*
 * Defines how a brand is kept in the local box: a codec for the record, and save, get and list
 * rules that differ in how they treat a failure. Each method of BrandLocalRecords hands one of
 * these rules to the store, which does the work.
 */
#include "features/brands/data/brand_local_records.h"

#include "core/services/local_storage_service.h"

using namespace Qt::StringLiterals;

namespace norvale {

using namespace records;

namespace {

QVariantMap storedBrand(const Brand &brand)
{
    return brand.toMap();
}

// The id from the key wins; the one inside the map is used only when no key id is given.
Brand readBrand(QVariantMap stored, const std::optional<QString> &id)
{
    return Brand::fromMap(stored, id.value_or(stored.value(u"id"_s).toString()));
}

QString brandId(const Brand &brand)
{
    return brand.id;
}

bool activeBrand(const Brand &r, const QString &, const QString &)
{
    return BrandForm::isActive(r);
}

// Plain comparison of character codes: capitals before small letters, Latin before Arabic.
bool brandNameBefore(const Brand &a, const Brand &b)
{
    return BrandForm::name(a) < BrandForm::name(b);
}

constexpr QStringView kBrands = u"brands";

} // namespace

// constinit has the codec ready before any run-time initialisation, so the rules below can't meet
// it unset.
constinit const RecordCodec<Brand> BrandForm::codec{storedBrand, readBrand, brandId};

namespace {

// The quiet rule suits copies of cloud records, which can be fetched again. The raising one is for
// the user's own changes, where addBrand and updateBrand must learn of the failure.
const auto kSaveBrand = saveRule<BrandForm>(kBrands, Failure::quiet);
const auto kStoreBrand = saveRule<BrandForm>(kBrands, Failure::raise);
const auto kGetBrand = getRule<BrandForm>(kBrands, Failure::none);
// The filter sits on the list rule alone, so a deleted brand leaves the list but getBrand still
// finds it.
const auto kListBrands = [] {
    auto rule = keeping(listRule<BrandForm>(kBrands, Failure::empty), &activeBrand);
    rule.before = &brandNameBefore;
    return rule;
}();

} // namespace

void BrandLocalRecords::saveBrand(const QString &shopId, const Brand &brand) { m_store.saveWith(kSaveBrand, shopId, BrandForm::codec.idOf(brand), brand); }
void BrandLocalRecords::storeBrand(const QString &shopId, const Brand &brand) { m_store.saveWith(kStoreBrand, shopId, BrandForm::codec.idOf(brand), brand); }
std::optional<Brand> BrandLocalRecords::getBrand(const QString &shopId, const QString &brandId) { return m_store.getWith(kGetBrand, shopId, brandId); }
QList<Brand> BrandLocalRecords::getAllBrands(const QString &shopId) { return m_store.listWith(kListBrands, shopId); }

} // namespace norvale
