/*
 * Answers a request for a copy of one shop's data: run() checks the caller, lets purgeShop()
 * decide whether a new archive is allowed, turns the shop's documents into JSON with toJson() and
 * packs them with zipOf(). No separate record of past exports is kept here; the time in each
 * stored file's name says when it was made, so the naming in run() and the parsing in purgeShop()
 * must stay in step. purgeExpired() applies the same purge to each shop that has stored exports.
 */
#include "core/cloud/embedded/embedded_data_export_function.h"

#include "core/base/app_error.h"
#include "core/base/clock.h"
#include "core/base/timestamp.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_error_codes.h"
#include "core/cloud/embedded/embedded_database_server.h"
#include "core/cloud/embedded/embedded_file_store_server.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMap>
#include <QSet>

Q_LOGGING_CATEGORY(lcDataExportFunction, "norvale.embedded.functions.export")

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QString kBadRequest = u"بيانات الطلب غير صالحة"_s;

// A stored value as JSON: times as ISO text, anything else the platform stores as itself.
QJsonValue toJson(const QVariant &value)
{
    // Timestamp has no case in the switch below, so it is tested first; otherwise it would end in
    // the default branch as whatever toString() makes of it.
    if (value.metaType() == QMetaType::fromType<Timestamp>())
        return value.value<Timestamp>().toIso();
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.insert(it.key(), toJson(it.value()));
        return object;
    }
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant &item : value.toList())
            array.append(toJson(item));
        return array;
    }
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString();
    // JSON has no byte type, so bytes become Base64 text: the two bytes 01 02 are written as
    // "AQI=".
    case QMetaType::QByteArray:
        return QString::fromLatin1(value.toByteArray().toBase64());
    default:
        if (!value.isValid() || value.isNull())
            return QJsonValue::Null;
        return value.toString();
    }
}

// Builds the archive in memory, one entry per map key, and throws at the first entry that fails,
// so the caller gets a full archive or none.
QByteArray zipOf(const QMap<QString, QJsonObject> &files)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QuaZip zip(&buffer);
    zip.setUtf8Enabled(true);
    if (!zip.open(QuaZip::mdCreate))
        throw CloudError(cloud_codes::internal, u"export archive"_s);
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QuaZipFile file(&zip);
        const QByteArray content = QJsonDocument(it.value()).toJson();
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(it.key())) || file.write(content) != content.size())
            throw CloudError(cloud_codes::internal, u"export archive"_s);
        file.close();
    }
    // Closing writes the ZIP's central directory into the buffer; before that the bytes are no
    // readable archive, so the error is checked after it.
    zip.close();
    if (zip.getZipError() != ZIP_OK)
        throw CloudError(cloud_codes::internal, u"export archive"_s);
    return bytes;
}

} // namespace

void EmbeddedDataExportFunction::registerOn(EmbeddedFunctionsServer &functions)
{
    // The callback holds a bare this, so this object must live as long as the function can be
    // called.
    functions.registerFunction(
        kName, [this](std::optional<FunctionCaller> caller, QVariant data) { return run(std::move(caller), std::move(data)); },
        false);
}

bool EmbeddedDataExportFunction::purgeShop(const QString &shopId)
{
    const qint64 now = m_clock.now().toMillis();
    const qint64 lifetime = std::chrono::duration_cast<std::chrono::milliseconds>(kLifetime).count();
    bool recent = false;
    const QString folder = u"shops/"_s + shopId + u"/exports/"_s;
    for (const QString &path : m_files.objectsUnder(folder)) {
        bool ok = false;
        // The time is the file name up to its first dot: "shops/s1/exports/5000.zip" gives 5000.
        const qint64 made = path.mid(folder.size()).section(u'.', 0, 0).toLongLong(&ok);
        // The lifetime is 86,400,000 ms: a file 86,399,999 ms old stays, one exactly 86,400,000 ms
        // old goes. A name that is no number is treated as expired.
        if (ok && now - made < lifetime) {
            recent = true;
            continue;
        }
        // A failed deletion is only logged, so one stuck file neither stops the rest of the purge
        // nor counts as recent.
        try {
            m_files.remove(path);
        } catch (const std::exception &e) {
            qCWarning(lcDataExportFunction) << "an expired export was not deleted:" << path << e.what();
        }
    }
    return recent;
}

void EmbeddedDataExportFunction::purgeExpired()
{
    QSet<QString> shops;
    for (const QString &path : m_files.objectsUnder(u"shops/"_s)) {
        const QStringList parts = path.split(u'/');
        // "shops/s1/exports/5000.zip" splits into four parts; the set makes a shop with several
        // exports be purged once.
        if (parts.size() == 4 && parts[2] == u"exports")
            shops.insert(parts[1]);
    }
    for (const QString &shopId : shops)
        purgeShop(shopId);
}

QCoro::Task<QVariant> EmbeddedDataExportFunction::run(std::optional<FunctionCaller> caller, QVariant data)
{
    if (!caller || caller->isAnonymous)
        throw CloudError(cloud_codes::permissionDenied, kNotAllowed);
    if (data.typeId() != QMetaType::QVariantMap)
        throw CloudError(cloud_codes::invalidArgument, kBadRequest);
    const QVariant shopValue = data.toMap().value(u"shopId"_s);
    if (shopValue.typeId() != QMetaType::QString || !CloudPath::isValidSegment(shopValue.toString()))
        throw CloudError(cloud_codes::permissionDenied, kNotAllowed);
    const QString shopId = shopValue.toString();
    const CloudPath shopPath = CloudPath::fromSegments(QStringList{u"shops"_s, shopId});
    const DocumentSnapshot shop = co_await m_database.get(shopPath);
    // A missing shop, an ownerId that is not text and another user's shop all get the same answer.
    if (!shop.exists() || shop.data()->value(u"ownerId"_s).typeId() != QMetaType::QString
        || shop.data()->value(u"ownerId"_s).toString() != caller->uid)
        throw CloudError(cloud_codes::permissionDenied, kNotAllowed);
    // Runs after the owner check, so a refused caller deletes nothing. No co_await lies between
    // here and put(), so on one thread a second call can't slip in between the check and the new
    // file.
    if (purgeShop(shopId))
        throw CloudError(cloud_codes::resourceExhausted, kTooSoon);

    // One file per collection, keyed by the collection's path below the shop; each holds its
    // documents by their paths below the shop.
    QMap<QString, QJsonObject> files;
    files[u"shop.json"_s].insert(shopId, toJson(*shop.data()));
    const QString prefix = shopPath.toString() + u'/';
    for (const auto &doc : m_server.descendants(shopPath)) {
        const QString collection = doc.path.parent().toString().mid(prefix.size());
        QString fileName = collection;
        // Documents of shops/s1/customers/c1/payments go to "customers.c1.payments.json", where p1
        // has the key "customers/c1/payments/p1".
        fileName.replace(u'/', u'.');
        files[fileName + u".json"_s].insert(doc.path.toString().mid(prefix.size()), toJson(doc.data));
    }
    const QString objectPath = prefix + u"exports/"_s + QString::number(m_clock.now().toMillis()) + u".zip"_s;
    m_files.put(objectPath, zipOf(files), u"application/zip"_s);
    qCInfo(lcDataExportFunction) << "export of shop" << shopId << "with" << files.size() << "files";
    QVariantMap result;
    result.insert(u"downloadUrl"_s, m_files.downloadUrl(objectPath).toString());
    co_return result;
}

} // namespace norvale
