/*
 * Deletes a whole shop in two phases: it first checks the caller and collects the documents, files
 * and accounts to go, then removes them in that order. The shop's tree is listed straight from the
 * server, while its documents are deleted in batches through the database. An error before
 * anything is gone reaches the caller as it is; a later one becomes a partial answer.
 */
#include "core/cloud/embedded/embedded_account_deletion_function.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_error_codes.h"
#include "core/cloud/cloud_query.h"
#include "core/cloud/embedded/embedded_auth_server.h"
#include "core/cloud/embedded/embedded_database_server.h"
#include "core/cloud/embedded/embedded_file_store_server.h"
#include "core/cloud/write_batch.h"

#include <QLoggingCategory>
#include <QSet>

Q_LOGGING_CATEGORY(lcAccountDeletionFunction, "norvale.embedded.functions.accountdeletion")

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QString kBadRequest = u"بيانات الطلب غير صالحة"_s;
// The platform takes at most this many writes in one commit.
constexpr int kBatchSize = 450;

} // namespace

// The handler captures this object, which must therefore outlive the calls made to it.
void EmbeddedAccountDeletionFunction::registerOn(EmbeddedFunctionsServer &functions)
{
    // Signed-out callers reach the handler, so that they are refused like every other outsider.
    functions.registerFunction(
        kName, [this](std::optional<FunctionCaller> caller, QVariant data) { return run(std::move(caller), std::move(data)); },
        false);
}

QCoro::Task<QVariant> EmbeddedAccountDeletionFunction::run(std::optional<FunctionCaller> caller, QVariant data)
{
    if (!caller || caller->isAnonymous)
        throw CloudError(cloud_codes::permissionDenied, kNotAllowed);
    if (data.typeId() != QMetaType::QVariantMap)
        throw CloudError(cloud_codes::invalidArgument, kBadRequest);
    const QVariant shopValue = data.toMap().value(u"shopId"_s);
    // The id becomes part of a path, so it must be a string and one valid segment; a missing or
    // malformed id gets the same refusal as another owner's shop.
    if (shopValue.typeId() != QMetaType::QString || !CloudPath::isValidSegment(shopValue.toString()))
        throw CloudError(cloud_codes::permissionDenied, kNotAllowed);
    const QString shopId = shopValue.toString();
    const CloudPath shopPath = CloudPath::fromSegments(QStringList{u"shops"_s, shopId});
    // The owner alone: an employee record, a manager's included, gives no right to this.
    const DocumentSnapshot shop = co_await m_database.get(shopPath);
    if (!shop.exists() || shop.data()->value(u"ownerId"_s).typeId() != QMetaType::QString
        || shop.data()->value(u"ownerId"_s).toString() != caller->uid)
        throw CloudError(cloud_codes::permissionDenied, kNotAllowed);

    // Everything is read before the first deletion.
    const QList<EmbeddedDatabaseServer::StoredDocument> below = m_server.descendants(shopPath);
    QList<CloudPath> documents;
    QStringList employees;
    const QString employeesParent = shopPath.toString() + u"/employees"_s;
    for (const auto &doc : below) {
        documents.append(doc.path);
        // Only direct children of employees name accounts: shops/a/employees/b gives b, while a
        // document deeper down has another parent. The owner is left out because that account goes
        // last.
        if (doc.path.parent().toString() == employeesParent && doc.path.id() != caller->uid)
            employees.append(doc.path.id());
    }
    // The path built from the shop id and the query on "shopId" can yield the same document; the
    // set keeps it from being deleted and counted twice.
    QSet<QString> publicCopies{QString(u"public_shops/"_s + shopId)};
    for (const auto &doc : m_server.query(CloudQuery::collection(CloudPath::parse(u"public_shops"_s))
                                              .where(u"shopId"_s, FilterOp::Equal, shopId)))
        publicCopies.insert(doc.path.toString());
    for (const QString &copy : publicCopies) {
        if (m_server.read(CloudPath::parse(copy)))
            documents.append(CloudPath::parse(copy));
    }
    // Last in the list, so a stop in an earlier batch leaves the "ownerId" that a repeated call is
    // checked against.
    documents.append(shopPath);
    // The closing slash ends the id: without it, the text shops/a would also begin shops/ab/.
    const QStringList files = m_files.objectsUnder(u"shops/"_s + shopId + u'/');

    int deleted = 0;
    QString step;
    try {
        step = u"documents"_s;
        // 1000 documents go as 450, 450 and 100, since mid() cuts the last part short. The count
        // rises only after a commit has returned.
        for (qsizetype start = 0; start < documents.size(); start += kBatchSize) {
            WriteBatch batch;
            const QList<CloudPath> part = documents.mid(start, kBatchSize);
            for (const CloudPath &path : part)
                batch.deleteDocument(path);
            co_await m_database.commit(std::move(batch));
            deleted += int(part.size());
        }
        step = u"files"_s;
        for (const QString &file : files)
            m_files.remove(file);
        step = u"accounts"_s;
        for (const QString &uid : employees)
            m_auth.deleteAccount(uid);
        m_auth.deleteAccount(caller->uid);
    } catch (const std::exception &e) {
        qCWarning(lcAccountDeletionFunction) << "deleting shop" << shopId << "stopped at the" << step << ":" << e.what();
        // With nothing deleted the shop is still whole, so the error itself goes out. If the
        // second batch fails, the count is already 450 and the partial answer is given.
        if (deleted == 0 && step == u"documents")
            throw;
        QVariantMap partial;
        partial.insert(u"ok"_s, false);
        partial.insert(u"partial"_s, true);
        partial.insert(u"message"_s, QString::fromUtf8(e.what()));
        co_return partial;
    }
    qCInfo(lcAccountDeletionFunction) << "shop" << shopId << "deleted:" << deleted << "documents," << files.size() << "files,"
                                      << employees.size() + 1 << "accounts";
    QVariantMap result;
    result.insert(u"ok"_s, true);
    result.insert(u"deletedDocCount"_s, deleted);
    co_return result;
}

} // namespace norvale
