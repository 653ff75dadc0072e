#pragma once

#include "core/cloud/cloud_path.h"
#include "core/data/list_delta_stream.h"
#include "core/data/offline_base_repository.h"
#include "core/providers/provider_container.h"
#include "features/categories/domain/category.h"

#include <QString>

#include <memory>

namespace norvale {

// The shop's categories, read only: the box "categories" kept as a copy of the cloud collection.
class CategoryRepository : public OfflineBaseRepository {
public:
    static inline const QString kCollection = QStringLiteral("categories");
    static inline const QString kBox = QStringLiteral("categories");
    static constexpr int kBootstrapPage = 100;

    using OfflineBaseRepository::OfflineBaseRepository;

    // The shop's local categories at once, then after every change; an empty box is filled with
    // the whole collection, a page at a time. Each call opens a stream of its own.
    std::shared_ptr<ListDeltaStream<Category>> getCategories(const QString &shopId) const;

private:
    CloudPath _categoriesCollection(const QString &shopId) const;
};

extern const Provider<CategoryRepository> categoryRepositoryProvider;

} // namespace norvale
