/*
 * Saves and lists a shop's categories in the local store through two prepared rules. Both rest on
 * one codec that ties Category's map form to its id.
 */
#include "features/categories/data/category_local_records.h"

#include "core/services/local_storage_service.h"

namespace norvale {

using namespace records;

namespace {

QVariantMap storedCategory(const Category &category)
{
    return category.toMap();
}

Category readCategory(QVariantMap stored, const std::optional<QString> &id)
{
    // An id from the caller wins over the map's own; without one, the map must hold a text "id" or
    // reading throws.
    return id ? Category::fromMap(*id, stored) : Category::fromMap(stored);
}

QString categoryId(const Category &category)
{
    return category.id;
}

constexpr QStringView kCategories = u"categories";

} // namespace

// constinit has the codec ready before any dynamic initialisation, so the rules below can be built
// on it.
constinit const RecordCodec<Category> CategoryForm::codec{storedCategory, readCategory, categoryId};

namespace {

const auto kSaveCategory = saveRule<CategoryForm>(kCategories);
const auto kListCategories = skipping(listRule<CategoryForm>(kCategories, Failure::partial));

} // namespace

void CategoryLocalRecords::saveCategory(const QString &shopId, const Category &category) { m_store.saveWith(kSaveCategory, shopId, CategoryForm::codec.idOf(category), category); }
QList<Category> CategoryLocalRecords::getAllCategories(const QString &shopId) { return m_store.listWith(kListCategories, shopId); }

} // namespace norvale
