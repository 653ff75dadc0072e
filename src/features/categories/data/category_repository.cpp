/*
 * Describes a shop's live category list to deltaStream: the cloud query ordered by name, the
 * conversion of a document, and the loading and saving of local copies. getCategories itself only
 * fills in these arguments; the reading and writing sit in the lambdas it hands over.
 */
#include "features/categories/data/category_repository.h"

#include "core/cloud/cloud_query.h"
#include "core/config/cloud_providers.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/sync/sync_components.h"
#include "features/categories/data/category_local_records.h"

using namespace Qt::StringLiterals;

namespace norvale {

CloudPath CategoryRepository::_categoriesCollection(const QString &shopId) const
{
    return CloudPath::fromSegments({u"shops"_s, shopId, kCollection});
}

std::shared_ptr<ListDeltaStream<Category>> CategoryRepository::getCategories(const QString &shopId) const
{
    DeltaStreamArgs<Category> args;
    args.label = u"Categories_"_s + shopId;
    args.boxName = kBox;
    args.collectionName = kCollection;
    args.shopId = shopId;
    args.query = CloudQuery::collection(_categoriesCollection(shopId)).orderBy(u"name");
    args.bootstrapLimit = kBootstrapPage;
    args.fillWholeQuery = true;
    args.mergeReadsLocal = false;
    args.idOf = [](const Category &c) { return c.id; };
    // Only a pointer is captured, so the clock must outlive the stream. Category::fromDocument
    // needs it to date documents that have no data.
    const Clock *clockHandle = &clock();
    args.fromDoc = [clockHandle](const DocumentSnapshot &doc) { return Category::fromDocument(doc, *clockHandle); };
    // The shop id is copied into the lambda but the repository is captured as this, so it must
    // still exist whenever the stream loads or saves.
    args.loadLocal = [this, shopId] { return CategoryLocalRecords(localStorage()).getAllCategories(shopId); };
    // One after another; a failed save reaches the stream, which handles it as every merge failure.
    args.saveLocal = [this, shopId](QList<Category> remote, QList<Category>) -> QCoro::Task<void> {
        // If the second of three saves throws, the first category stays stored and the third is
        // not tried.
        for (const Category &category : remote)
            CategoryLocalRecords(localStorage()).saveCategory(shopId, category);
        // There is nothing to await; this statement is what makes the lambda a coroutine, as its
        // Task return type requires.
        co_return;
    };
    return deltaStream(std::move(args));
}

const Provider<CategoryRepository> categoryRepositoryProvider{
    "categoryRepositoryProvider", [](ProviderContainer &c) {
        return std::make_shared<CategoryRepository>(*c.read(firestoreProvider), *c.read(localStorageServiceProvider),
                                                    *c.read(syncServiceProvider), c.read(firebaseAuthProvider).get());
    }};

} // namespace norvale
