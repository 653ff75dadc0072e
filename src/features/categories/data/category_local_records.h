#pragma once

#include "core/services/local_records.h"
#include "features/categories/domain/category.h"

#include <QList>
#include <QString>

namespace norvale {

class LocalStorageService;

struct CategoryForm {
    using Record = Category;  // Category.toMap, read with the key's id
    static const RecordCodec<Record> codec;
};

// The categories of the local store (box "categories", keys <shop id>_<category id>). All of them
// throw LocalStoreError (NotInitialized) before the store is open.
class CategoryLocalRecords {
public:
    explicit CategoryLocalRecords(LocalStorageService &store) : m_store(store) {}

    // A failed write reaches the caller.
    void saveCategory(const QString &shopId, const Category &category);
    // In key order; an unreadable entry is left out (logged), an error ends the listing early.
    QList<Category> getAllCategories(const QString &shopId);

private:
    LocalStorageService &m_store;
};

} // namespace norvale
