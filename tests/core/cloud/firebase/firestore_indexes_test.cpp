// The queries the repositories build, listed with their source files, against the platform's
// index file: every one that needs a composite index (or a collection-group single-field index)
// finds it in firestore.indexes.json, the file holds no index no query needs, every source file
// that builds a filtered or ordered query is listed, and every listed query runs on the Firestore
// emulator (which needs no index, so this proves the query is one the platform takes).

#include "core/base/async.h"
#include "core/base/timestamp.h"
#include "core/cloud/cloud_path.h"
#include "core/cloud/cloud_query.h"
#include "core/cloud/firebase/firebase_http.h"
#include "core/cloud/firebase/firebase_settings.h"
#include "core/cloud/firebase/firestore_database.h"
#include "support/firebase_emulators.h"
#include "support/function_contract.h"
#include "support/test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace norvale;
using namespace norvale::test;

namespace {

// Stands in both the collection paths and the shopId filters. Its value does not bear on the index
// check, which reads collection names, field names, operators and orders and no filter values.
const QString kShop = u"s1"_s;

// Gives shops/s1/<collection>. For a plain collection indexNeed takes the id of this path as the
// collection group, so a query on shops/s1/sales is matched with the file's entries for sales.
CloudPath shopCollection(const QString &collection)
{
    return CloudPath::fromSegments({u"shops"_s, kShop, collection});
}

// One query shape with the file it comes from. Several entries may name the same source: the scan
// test gathers the sources into a set, while the other two tests go through the entries one by
// one.
struct ListedQuery {
    // Written relative to src with forward slashes, because the scan test compares it as plain
    // text with the relative path of the file it has read.
    QString source;  // the file under src/ that builds it
    CloudQuery query;
};

// Each query as its repository builds it (the same fields, operators and orders).
QList<ListedQuery> repositoryQueries()
{
    // The two bounds lie 86,400 seconds apart, one day. They are Timestamp values so that the
    // emulator receives the same value type as a stored time; the index check does not look at
    // them.
    const QVariant from = QVariant::fromValue(Timestamp(1'700'000'000, 0));
    const QVariant to = QVariant::fromValue(Timestamp(1'700'086'400, 0));
    // Adds a closed range on one field. Both filters name the same field, so indexNeed counts it
    // once: range(cash, createdAt) uses two fields, shopId and createdAt, although it has three
    // filters.
    const auto range = [&](CloudQuery q, const QString &field) {
        return q.where(field, FilterOp::GreaterOrEqual, from).where(field, FilterOp::LessOrEqual, to);
    };
    // A shared base for three entries below. It is const, so where() leaves it as it is and
    // returns an extended query; the type filter of one entry does not leak into the next.
    const CloudQuery cash = CloudQuery::collectionGroup(u"cashMovements").where(u"shopId", FilterOp::Equal, kShop);
    // A repository query that is added or changed has to be added or changed here too, with the
    // same fields, operators, orders and scope, since the needed index is derived from this list.
    // Ids and limits are samples and do not affect the index. Two entries may share one need, as
    // the two admin_broadcasts queries do: shopId first, then createdAt descending.
    return {
        {u"features/installments/data/installment_repository.cpp"_s,
         CloudQuery::collection(shopCollection(u"installment_plans"_s)).where(u"clientId", FilterOp::Equal, u"c1"_s)
             .orderBy(u"createdAt", Direction::Descending)},
        {u"features/installments/data/installment_repository.cpp"_s,
         CloudQuery::collection(shopCollection(u"installment_plans"_s)).orderBy(u"updatedAt", Direction::Descending).limit(500)},
        {u"features/installments/data/installment_repository.cpp"_s,
         range(CloudQuery::collectionGroup(u"payments").where(u"shopId", FilterOp::Equal, kShop), u"paymentDate"_s)},
        {u"features/sales/data/sales_repository.cpp"_s,
         CloudQuery::collection(shopCollection(u"sales"_s)).where(u"createdAt", FilterOp::GreaterOrEqual, from)
             .where(u"createdAt", FilterOp::Less, to).orderBy(u"createdAt", Direction::Descending).limit(500)},
        {u"features/sales/data/sales_repository.cpp"_s,
         CloudQuery::collection(shopCollection(u"sales"_s)).where(u"clientId", FilterOp::Equal, u"c1"_s)},
        {u"features/admin/data/super_admin_repository.cpp"_s,
         CloudQuery::collection(u"shops").orderBy(u"createdAt", Direction::Descending)},
        {u"features/admin/data/super_admin_repository.cpp"_s,
         CloudQuery::collection(shopCollection(u"app_logs"_s)).where(u"type", FilterOp::Equal, u"crash"_s)
             .where(u"timestamp", FilterOp::GreaterOrEqual, from)},
        {u"features/admin/data/super_admin_repository.cpp"_s,
         CloudQuery::collection(u"admin_audit_log").orderBy(u"timestamp", Direction::Descending).limit(100)},
        {u"features/gold/data/gold_price_service.cpp"_s,
         CloudQuery::collection(shopCollection(u"gold_prices"_s).child(u"history/entries"))
             .orderBy(u"recordedAt", Direction::Descending).limit(30)},
        {u"features/employees/data/employee_repository.cpp"_s,
         CloudQuery::collectionGroup(u"employees").where(u"id", FilterOp::Equal, u"u1"_s).limit(1)},
        {u"features/cash_drawer/data/cash_drawer_repository.cpp"_s,
         CloudQuery::collection(shopCollection(u"cashDrawerSessions"_s).child(u"d1").child(u"cashMovements"))
             .orderBy(u"createdAt", Direction::Descending).limit(50)},
        {u"features/cash_drawer/data/cash_drawer_repository.cpp"_s, range(cash, u"createdAt"_s)},
        {u"features/cash_drawer/data/cash_drawer_repository.cpp"_s,
         range(cash.where(u"type", FilterOp::Equal, u"sale"_s), u"createdAt"_s)},
        {u"features/cash_drawer/data/cash_drawer_repository.cpp"_s,
         range(cash.where(u"type", FilterOp::In, QVariantList{u"sale"_s, u"refund"_s}), u"createdAt"_s)},
        {u"features/cash_drawer/data/cash_drawer_sessions.cpp"_s,
         CloudQuery::collection(shopCollection(u"cashDrawerSessions"_s)).where(u"status", FilterOp::Equal, u"open"_s)
             .orderBy(u"startedAt", Direction::Descending).limit(1)},
        {u"features/cash_drawer/data/cash_drawer_sessions.cpp"_s,
         range(CloudQuery::collection(shopCollection(u"cashDrawerSessions"_s)), u"startedAt"_s)
             .orderBy(u"startedAt", Direction::Descending)},
        {u"features/categories/data/category_repository.cpp"_s,
         CloudQuery::collection(shopCollection(u"categories"_s)).orderBy(u"name")},
        {u"features/loyalty/application/loyalty_controller.cpp"_s,
         CloudQuery::collection(shopCollection(u"loyalty_accounts"_s)).orderBy(u"currentPoints", Direction::Descending).limit(200)},
        {u"features/loyalty/application/loyalty_controller.cpp"_s,
         CloudQuery::collection(shopCollection(u"loyalty_accounts"_s)).where(u"clientId", FilterOp::Equal, u"c1"_s).limit(1)},
        {u"features/deposits/data/owner_transaction_repository.cpp"_s,
         CloudQuery::collection(shopCollection(u"owner_transactions"_s)).where(u"type", FilterOp::Equal, u"deposit"_s)
             .orderBy(u"date", Direction::Descending).limit(500)},
        {u"features/expenses/data/expense_repository.cpp"_s,
         CloudQuery::collectionGroup(u"expenses").where(u"shopId", FilterOp::Equal, kShop)
             .where(u"date", FilterOp::GreaterOrEqual, from).where(u"date", FilterOp::Less, to)},
        {u"features/discounts/data/discount_repository.cpp"_s,
         CloudQuery::collection(shopCollection(u"settings"_s)).where(u"_entityType", FilterOp::Equal, u"discount"_s)},
        {u"features/accounting/data/accounting_repository.cpp"_s,
         CloudQuery::collection(shopCollection(u"accounts"_s)).orderBy(u"code")},
        {u"features/inventory/data/consumed_cost_layer_repository.cpp"_s,
         CloudQuery::collection(shopCollection(u"consumed_cost_layers"_s)).where(u"saleId", FilterOp::Equal, u"x1"_s)},
        {u"features/inventory/data/inventory_count_repository.cpp"_s,
         CloudQuery::collection(shopCollection(u"inventory_counts"_s)).orderBy(u"startedAt", Direction::Descending).limit(50)},
        {u"features/inventory/data/cost_layer_repository.cpp"_s,
         CloudQuery::collection(shopCollection(u"products"_s).child(u"p1").child(u"cost_layers")).orderBy(u"createdAt").limit(300)},
        {u"features/inventory/data/cost_layer_repository.cpp"_s,
         CloudQuery::collectionGroup(u"cost_layers").where(u"shopId", FilterOp::Equal, kShop)},
        {u"features/inventory/data/serial_number_repository.cpp"_s,
         CloudQuery::collection(shopCollection(u"serial_numbers"_s)).where(u"productId", FilterOp::Equal, u"p1"_s)
             .where(u"status", FilterOp::Equal, u"inStock"_s)},
        {u"features/inventory/data/inventory_repository.cpp"_s,
         range(CloudQuery::collectionGroup(u"inventoryMovements").where(u"shopId", FilterOp::Equal, kShop), u"timestamp"_s)},
        {u"features/returns/data/return_repository.cpp"_s,
         CloudQuery::collection(shopCollection(u"returns"_s)).where(u"createdAt", FilterOp::GreaterOrEqual, from)
             .where(u"createdAt", FilterOp::Less, to).orderBy(u"createdAt", Direction::Descending)},
        {u"features/returns/data/return_repository.cpp"_s,
         CloudQuery::collection(shopCollection(u"returns"_s)).where(u"originalSaleId", FilterOp::Equal, u"x1"_s)},
        {u"features/brands/data/brand_repository.cpp"_s,
         CloudQuery::collection(shopCollection(u"brands"_s)).where(u"isActive", FilterOp::Equal, true)},
        {u"features/clients/data/client_repository.cpp"_s,
         CloudQuery::collection(shopCollection(u"clients"_s)).orderBy(u"updatedAt", Direction::Descending)},
        {u"features/products/data/product_repository.cpp"_s,
         CloudQuery::collection(shopCollection(u"products"_s)).where(u"barcode", FilterOp::Equal, u"2000000000015"_s).limit(1)},
        {u"features/products/data/product_variant_repository.cpp"_s,
         CloudQuery::collectionGroup(u"variants").where(u"shopId", FilterOp::Equal, kShop)
             .where(u"barcode", FilterOp::Equal, u"2000000000015"_s).limit(5)},
        {u"features/authentication/data/auth_repository.cpp"_s,
         CloudQuery::collection(u"shops").where(u"ownerId", FilterOp::Equal, u"u1"_s).limit(1)},
        {u"features/shop_setup/data/shop_repository.cpp"_s,
         CloudQuery::collection(u"shops").where(u"ownerId", FilterOp::Equal, u"u1"_s).limit(1)},
        {u"features/reports/application/ledger_sources.cpp"_s,
         CloudQuery::collection(shopCollection(u"cashDrawerSessions"_s)).where(u"startedAt", FilterOp::LessOrEqual, to).limit(5000)},
        {u"features/reports/data/ledger_source_reader.cpp"_s,
         range(CloudQuery::collection(shopCollection(u"online_orders"_s)).where(u"status", FilterOp::Equal, u"delivered"_s),
               u"createdAt"_s).limit(5000)},
        {u"features/reports/data/supplier_report_repository.cpp"_s,
         CloudQuery::collection(shopCollection(u"purchase_orders"_s)).where(u"orderDate", FilterOp::GreaterOrEqual, from)
             .where(u"orderDate", FilterOp::Less, to)},
        {u"features/suppliers/data/supplier_repository.cpp"_s,
         CloudQuery::collection(shopCollection(u"suppliers_by_key"_s)).where(u"supplierId", FilterOp::Equal, u"x1"_s).limit(500)},
        {u"features/ai_assistant/data/ai_chat_repository.cpp"_s,
         CloudQuery::collection(shopCollection(u"ai_chats"_s)).where(u"userId", FilterOp::Equal, u"u1"_s)},
        {u"features/online_store/application/customer_link_service.cpp"_s,
         CloudQuery::collection(shopCollection(u"online_orders"_s)).orderBy(u"createdAt", Direction::Descending)},
        {u"features/online_store/data/online_order_moves.cpp"_s,
         CloudQuery::collection(shopCollection(u"clients"_s)).where(u"phone1", FilterOp::Equal, u"0770"_s).limit(1)},
        {u"features/online_store/data/online_order_queue.cpp"_s,
         CloudQuery::collection(shopCollection(u"online_orders"_s)).where(u"createdBy", FilterOp::Equal, u"u1"_s)
             .orderBy(u"createdAt", Direction::Descending)},
        {u"features/online_store/data/online_orders_repository.cpp"_s,
         CloudQuery::collection(shopCollection(u"online_orders"_s)).where(u"status", FilterOp::Equal, u"pending"_s)
             .orderBy(u"createdAt", Direction::Descending).limit(500)},
        {u"features/online_store/data/online_orders_repository.cpp"_s,
         range(CloudQuery::collection(shopCollection(u"online_orders"_s)), u"deliveredAt"_s)},
        {u"features/online_store/data/buyer_profile_repository.cpp"_s,
         CloudQuery::collection(shopCollection(u"buyers"_s)).orderBy(u"updatedAt", Direction::Descending)},
        {u"core/images/image_sync_migration_service.cpp"_s,
         CloudQuery::collectionGroup(u"inventoryMovements").where(u"shopId", FilterOp::Equal, kShop)},
        {u"core/shell/shop_dependent_services.cpp"_s,
         CloudQuery::collection(u"admin_broadcasts").where(u"shopId", FilterOp::Equal, QVariant::fromValue(nullptr))
             .orderBy(u"createdAt", Direction::Descending).limit(20)},
        {u"core/shell/shop_dependent_services.cpp"_s,
         CloudQuery::collection(u"admin_broadcasts").where(u"shopId", FilterOp::Equal, kShop)
             .orderBy(u"createdAt", Direction::Descending).limit(20)},
    };
}

// Sorts operators by the place their field takes in a composite index. These three put it among
// the leading fields, where order is free; any other operator counts as an inequality, whose field
// has to follow them.
bool isEquality(FilterOp op)
{
    return op == FilterOp::Equal || op == FilterOp::In || op == FilterOp::ArrayContains;
}

// Builds a field entry in the same JSON form as the index file, which lets covers compare whole
// objects. createdAt with Descending gives fieldPath createdAt and order DESCENDING.
QJsonObject indexField(const QString &path, FilterOp op, Direction direction)
{
    // An array field is indexed by its elements and has no direction, so the entry carries
    // arrayConfig in place of order and the direction argument is ignored.
    if (op == FilterOp::ArrayContains)
        return {{u"fieldPath"_s, path}, {u"arrayConfig"_s, u"CONTAINS"_s}};
    return {{u"fieldPath"_s, path}, {u"order"_s, direction == Direction::Ascending ? u"ASCENDING"_s : u"DESCENDING"_s}};
}

// What the platform needs beyond its automatic single-field indexes of collection scope: a
// composite index (its fields: the equality fields, then the order), or for a collection-group
// query on one field an index of that field in collection-group scope. None for the rest
// (equality on several fields of one collection is served by merging single-field indexes).
struct IndexNeed {
    // Tells which of the members below count: composite uses equalityFields and orderedFields,
    // groupField uses the member of that name, and none, the default, means that the caller skips
    // the query.
    enum class Kind { none, composite, groupField } kind = Kind::none;
    QString collectionGroup;
    QString scope;
    // Names without directions, because an equality test is served by an ascending and a
    // descending entry alike.
    QSet<QString> equalityFields;  // the index's leading fields, in any order
    // Full entries with their direction, because here an index on createdAt ascending does not
    // stand in for one on createdAt descending.
    QJsonArray orderedFields;      // the fields after them, in this order
    QString groupField;
};

// Derives the need from the shape of the query in three steps: sort the filters into equality and
// inequality, append the orders, then decide by the number of distinct fields. For
// installment_plans with clientId equal and createdAt descending, the fields are clientId and
// createdAt, the leading set is clientId, the ordered part is createdAt DESCENDING, and the result
// is a composite index.
IndexNeed indexNeed(const CloudQuery &query)
{
    IndexNeed need;
    // The index file names a collection by its last id in both scopes. A group query carries that
    // id itself; a plain query has a full path, from which the id is taken.
    need.collectionGroup = query.isCollectionGroup() ? query.collectionId() : query.collectionPath().id();
    need.scope = query.isCollectionGroup() ? u"COLLECTION_GROUP"_s : u"COLLECTION"_s;
    // Distinct fields over filters and orders. The size of this set, not the number of filters,
    // decides the kind: sales filtered twice on createdAt and ordered by createdAt has one field
    // and needs no entry in the file.
    QSet<QString> fields;
    QList<QJsonObject> equalityEntries;
    // Holds a single path, which is enough while a query puts its inequalities on one field, as
    // the listed ones do. The two bounds of a range write the same path twice.
    QString inequality;
    for (const QueryFilter &f : query.filters()) {
        const QString path = f.field.toString();
        fields.insert(path);
        if (isEquality(f.op)) {
            if (!need.equalityFields.contains(path))
                equalityEntries.append(indexField(path, f.op, Direction::Ascending));
            need.equalityFields.insert(path);
        } else {
            inequality = path;
        }
    }
    // Explicit orders come after the equality fields in the sequence the query gives them, since
    // that sequence is part of the index.
    for (const QueryOrder &o : query.orders()) {
        fields.insert(o.field.toString());
        // Equal is passed here just to reach the branch of indexField that writes a direction; it
        // says nothing about a filter on this field.
        need.orderedFields.append(indexField(o.field.toString(), FilterOp::Equal, o.direction));
    }
    // Without an explicit order Firestore sorts by the inequality field, ascending. The crash
    // query on app_logs therefore needs type, then timestamp ASCENDING. When the query states an
    // order, the loop above has already placed the field with its real direction, and adding it
    // again would ask for one field too many.
    if (query.orders().isEmpty() && !inequality.isEmpty())
        need.orderedFields.append(indexField(inequality, FilterOp::Equal, Direction::Ascending));
    // A field that is both tested for equality and ordered keeps its ordered place alone. Left in
    // both, it would be counted twice in the length that covers compares, and no index could
    // match.
    for (const QJsonValue &ordered : std::as_const(need.orderedFields))
        need.equalityFields.remove(ordered.toObject().value(u"fieldPath"_s).toString());
    // More than one field is not enough by itself. serial_numbers filtered on productId and status
    // in a plain collection has no ordered part and falls through to none, while variants filtered
    // on shopId and barcode is a group query and needs a composite index with two leading fields
    // and an empty ordered part.
    if (fields.size() > 1 && (!need.orderedFields.isEmpty() || query.isCollectionGroup())) {
        need.kind = IndexNeed::Kind::composite;
        return need;
    }
    // The automatic indexes do not reach group scope, so even a single equality needs an entry:
    // employees filtered on id gives groupField id. With exactly one field in the set, cbegin
    // points at it. A group query without filters or orders has no field and stays at none.
    if (fields.size() == 1 && query.isCollectionGroup()) {
        need.kind = IndexNeed::Kind::groupField;
        need.groupField = *fields.cbegin();
    }
    return need;
}

// Asks for an exact fit: same collection, same scope, same number of fields, the leading fields in
// any order and the rest in the given order. An index with extra fields does not count, so the
// file has to hold an entry made for the shape of the query.
bool covers(const QJsonObject &index, const IndexNeed &need)
{
    if (index.value(u"collectionGroup"_s).toString() != need.collectionGroup || index.value(u"queryScope"_s).toString() != need.scope)
        return false;
    // The loops below look no further than the fields of the need, so without the length check a
    // longer index could pass. shopId, createdAt, type would then serve a need for shopId,
    // createdAt.
    const QJsonArray fields = index.value(u"fields"_s).toArray();
    if (fields.size() != need.equalityFields.size() + need.orderedFields.size())
        return false;
    // Takes as many entries from the front as there are equality fields and compares them as a set
    // of names. For the cash movements of one type, both shopId, type, createdAt and type, shopId,
    // createdAt pass; shopId, createdAt, type does not.
    QSet<QString> leading;
    for (qsizetype i = 0; i < need.equalityFields.size(); ++i)
        leading.insert(fields.at(i).toObject().value(u"fieldPath"_s).toString());
    if (leading != need.equalityFields)
        return false;
    // Position counts from the end of the leading fields, and the whole object is compared. A
    // different direction, or an additional key in the file's entry, makes the index unfit.
    for (qsizetype i = 0; i < need.orderedFields.size(); ++i) {
        if (fields.at(need.equalityFields.size() + i).toObject() != need.orderedFields.at(i).toObject())
            return false;
    }
    return true;
}

// A field override names one field of one collection and lists the indexes kept for it. A single
// index of group scope among them is enough; its order or array setting is not compared.
bool coversGroupField(const QJsonObject &override, const IndexNeed &need)
{
    if (override.value(u"collectionGroup"_s).toString() != need.collectionGroup
        || override.value(u"fieldPath"_s).toString() != need.groupField)
        return false;
    // The override may also list indexes of collection scope. They are passed over, since a group
    // query cannot use them.
    for (const QJsonValue &index : override.value(u"indexes"_s).toArray()) {
        if (index.toObject().value(u"queryScope"_s).toString() == u"COLLECTION_GROUP")
            return true;
    }
    return false;
}

// The root under which both the index file and the src tree are looked up.
QString sourceDir()
{
    return projectSourceDir();
}

// Uses EXPECT because ASSERT returns without a value and is not allowed in a function that returns
// one. When the file cannot be opened or parsed the result is an empty object, which the calling
// test catches by its check for an empty index list.
QJsonObject indexFile()
{
    QFile file(sourceDir() + u"/firestore.indexes.json"_s);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Works in both directions: it searches an index for each query that needs one and notes the
// position of what it finds, then goes through the file and reports the entries that were never
// noted. A query dropped from the list thus makes its index fail here unless another query shares
// it.
TEST(FirestoreIndexesTest, EveryListedQueryFindsTheIndexItNeedsAndTheFileHoldsNoOther)
{
    const QJsonObject file = indexFile();
    const QJsonArray composites = file.value(u"indexes"_s).toArray();
    const QJsonArray overrides = file.value(u"fieldOverrides"_s).toArray();
    // Stops at once on an unreadable or empty file, which would otherwise show up as a separate
    // failure for each query that needs a composite index.
    ASSERT_FALSE(composites.isEmpty());
    QSet<qsizetype> usedComposites;
    QSet<qsizetype> usedOverrides;
    // Counts the queries with a need, for the lower bound checked after the loop.
    int needing = 0;
    for (const ListedQuery &listed : repositoryQueries()) {
        // Adds the source and the query text to a failure inside the loop, which by itself would
        // not tell which list entry it concerns.
        SCOPED_TRACE(QString(listed.source + u": "_s + listed.query.describe()).toStdString());
        const IndexNeed need = indexNeed(listed.query);
        if (need.kind == IndexNeed::Kind::none)
            continue;
        ++needing;
        bool found = false;
        if (need.kind == IndexNeed::Kind::composite) {
            // Runs on after a match, so that all entries able to serve the query are marked as
            // used and none of them is reported below as superfluous.
            for (qsizetype i = 0; i < composites.size(); ++i) {
                if (covers(composites.at(i).toObject(), need)) {
                    usedComposites.insert(i);
                    found = true;
                }
            }
        } else {
            for (qsizetype i = 0; i < overrides.size(); ++i) {
                if (coversGroupField(overrides.at(i).toObject(), need)) {
                    usedOverrides.insert(i);
                    found = true;
                }
            }
        }
        EXPECT_TRUE(found) << "no index in firestore.indexes.json serves it";
    }
    // Guards against an empty success: if indexNeed returned none too readily, the loop would
    // check little or nothing. The list above gives 19 queries with a need, which leaves some room
    // for removals.
    EXPECT_GE(needing, 15);
    // The reverse check. The unused entry is printed as compact JSON so that it can be found in
    // the file.
    for (qsizetype i = 0; i < composites.size(); ++i)
        EXPECT_TRUE(usedComposites.contains(i)) << "an index no query needs: "
                                                << QJsonDocument(composites.at(i).toObject()).toJson(QJsonDocument::Compact).constData();
    for (qsizetype i = 0; i < overrides.size(); ++i)
        EXPECT_TRUE(usedOverrides.contains(i)) << "a field override no query needs: "
                                               << QJsonDocument(overrides.at(i).toObject()).toJson(QJsonDocument::Compact).constData();
}

// Searches the text of the sources for query chains and checks that the file's name is in the
// list. It works per file: one entry satisfies it, so a further query in a file already listed has
// to be added by hand.
TEST(FirestoreIndexesTest, EverySourceFileThatFiltersOrOrdersAQueryIsListed)
{
    QSet<QString> listed;
    for (const ListedQuery &q : repositoryQueries())
        listed.insert(q.source);
    // A query begun and then filtered or ordered within a few lines: the start of a chain.
    const QRegularExpression chain(u"CloudQuery::collection(Group)?\\((?:[^;]|;(?!\\s*$)){0,400}?\\.(where|orderBy)\\("_s,
                                   QRegularExpression::MultilineOption);
    // Goes through the whole tree but reads .cpp files alone; a query built in a header is not
    // seen by this scan.
    QDirIterator files(sourceDir() + u"/src"_s, {u"*.cpp"_s}, QDir::Files, QDirIterator::Subdirectories);
    int scanned = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        const QString relative = QDir(sourceDir() + u"/src"_s).relativeFilePath(path);
        if (relative.startsWith(u"core/cloud/"_s))
            continue;  // the backends themselves, which answer queries rather than make them
        QFile file(path);
        // An unreadable file ends the test, since going on would pass over a source that nobody
        // has searched.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ++scanned;
        // The pattern starts at CloudQuery::collection or collectionGroup and allows up to 400
        // characters before .where( or .orderBy(. A semicolon at the end of a line stops it, one
        // in the middle of a line does not. A chain broken over several lines is found, whereas a
        // query stored in one statement and filtered in the next is not.
        if (chain.match(QString::fromUtf8(file.readAll())).hasMatch()) {
            EXPECT_TRUE(listed.contains(relative)) << relative.toStdString() << " builds a query the list does not hold";
        }
    }
    // A wrong directory would yield no files and so no failures; the lower bound turns that into a
    // failure.
    EXPECT_GT(scanned, 100);
}

// Nothing is written first and the results are dropped: what counts is that the server accepts the
// combination of filters, orders and limit. A missing index does not show here, which is why the
// first test compares with the file.
TEST(FirestoreIndexesTest, EveryListedQueryRunsOnTheEmulator)
{
    const EmulatorHost emulator = firestoreEmulator();
    if (emulator.host.isEmpty())
        GTEST_SKIP() << "Firestore emulator absent: " << emulator.whyNot.toStdString();
    FirebaseSettings settings;
    settings.projectId = freshProjectId();
    settings.firestoreEmulatorHost = emulator.host;
    FirebaseHttp http;
    // The Firestore emulator takes the bearer token "owner" as full access past the security
    // rules, so no sign-in is needed. The flag the database passes in makes no difference to a
    // fixed token.
    auto owner = [](bool) -> QCoro::Task<QString> { co_return QStringLiteral("owner"); };
    // The short poll interval has no part in this test, which makes single reads and starts no
    // listener. http is declared earlier and is therefore destroyed after the database that uses
    // it.
    FirestoreDatabase database({settings.firestoreBase(), settings.databaseName(), std::chrono::milliseconds(200)}, http, owner);
    for (const ListedQuery &listed : repositoryQueries()) {
        SCOPED_TRACE(QString(listed.source + u": "_s + listed.query.describe()).toStdString());
        // A rejected query arrives as an exception. EXPECT records it and lets the loop go on, so
        // one run shows all the queries that are refused.
        EXPECT_NO_THROW(norvale::waitFor(database.get(listed.query)));
    }
}

} // namespace
