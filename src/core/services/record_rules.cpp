/*
 * Turns the enum values of a rule row into behaviour: the key of a record, the key prefix of a
 * listing and the map copy a conversion reads. The first two must agree, since a listing finds a
 * saved record only if its key begins with the prefix built here.
 */
#include "core/services/record_rules.h"

#include "core/base/app_error.h"
#include "core/services/hive_storage_base.h"
#include "core/utils/hive_map_converter.h"

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcLocalRecords, "norvale.localrecords")

namespace norvale::records {

// Shop s1 and id 42 give s1_42, or order_s1_42 for an online order; currentSession ignores the id,
// so a shop has one such key.
QString buildKey(KeyRule rule, const QString &shopId, const QString &id)
{
    switch (rule) {
    case KeyRule::shopAndId:
        return shopId + u"_"_s + id;
    case KeyRule::asGiven:
        return id;
    case KeyRule::onlineOrder:
        return u"order_"_s + shopId + u"_"_s + id;
    case KeyRule::currentSession:
        return shopId + u"_current_session"_s;
    }
    return shopId + u"_"_s + id;
}

QString selectionPrefix(Selection selection, const QString &shopId)
{
    switch (selection) {
    case Selection::shopPrefix:
        return shopId + u"_"_s;
    case Selection::allKeys:
        // Every key starts with the empty prefix, so scan passes over none.
        return {};
    case Selection::onlineOrderPrefix:
        return u"order_"_s + shopId + u"_"_s;
    }
    return shopId + u"_"_s;
}

QVariantMap copyOf(const QVariant &stored, CopyForm form)
{
    switch (form) {
    case CopyForm::deepCast:
        return HiveStorageBase::deepCastMap(stored);
    case CopyForm::deepConvert:
        return HiveMapConverter::deepConvert(stored);
    case CopyForm::shallow:
        break;
    }
    // Other map types are rebuilt below with text keys; a non-map throws, which readOne and scan
    // may turn into a skipped entry.
    if (stored.typeId() == QMetaType::QVariantMap)
        return stored.toMap();
    if (!HiveMapConverter::isMap(stored))
        throw FormatError(u"stored value is not a map but "_s
                          + QString::fromLatin1(stored.typeName() ? stored.typeName() : "nothing"));
    QVariantMap copy;
    HiveMapConverter::forEachEntry(stored, [&copy](const QString &key, const QVariant &value) { copy.insert(key, value); });
    return copy;
}

} // namespace norvale::records
