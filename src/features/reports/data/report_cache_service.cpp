/*
 * Keeps computed reports as JSON texts in one box and hands them back until they are more than 30
 * days old. writeText lays out each record in a fixed member order, and leadingFetchedAt and load
 * rely on that order to take the time and payload without a full parse; other layouts go through
 * parseRecord. read and readText both go through load, which opens the box by _openBox, and the
 * first opening also sweeps out expired records. Exceptions raised while reading or writing a
 * record end as a log line in the public calls.
 */
#include "features/reports/data/report_cache_service.h"

#include "core/base/app_error.h"
#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLoggingCategory>

#include <cctype>
#include <cmath>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcReportCache, "norvale.reports.cache")

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// Reading rules of a stored record: the payload object and its flags; throws FormatError for a
// text that is not a JSON object or a member of the wrong type.
struct StoredRecord {
    QJsonObject payload;
    // Keeps its default-constructed value when the record has no "fetchedAt" or a null one; the
    // age check then runs on that value.
    Timestamp fetchedAt;
    bool limitExceeded = false;
};

// The record's JSON text: kept as UTF-8 bytes, also read as a text.
QByteArray recordText(const QVariant &stored)
{
    if (stored.typeId() == QMetaType::QByteArray)
        return stored.toByteArray();
    if (stored.typeId() == QMetaType::QString)
        return stored.toString().toUtf8();
    throw FormatError(u"report cache record is not a text"_s);
}

// The writer puts "fetchedAt" first: the sweep at opening reads it without parsing a report of
// many megabytes. Any other layout is parsed whole.
std::optional<Timestamp> leadingFetchedAt(const QByteArray &text)
{
    // Must match the opening bytes that writeText appends, byte for byte; otherwise each record
    // takes the full parse.
    static const QByteArray prefix = QByteArrayLiteral("{\"fetchedAt\":");
    if (!text.startsWith(prefix))
        return std::nullopt;
    qsizetype end = prefix.size();
    while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '-'))
        ++end;
    // The number must be followed directly by a comma. A value such as 12.5 or 1e3 stops at the
    // '.' or 'e' and is left to the full parse instead of being cut to 12 or 1.
    if (end == prefix.size() || end >= text.size() || text[end] != ',')
        return std::nullopt;
    bool ok = false;
    const qint64 millis = text.mid(prefix.size(), end - prefix.size()).toLongLong(&ok);
    // A number too large for 64 bits or outside the Timestamp range gives none, so the caller
    // falls back on parseRecord.
    if (!ok || !Timestamp::isInRange(millis / 1000, 0))
        return std::nullopt;
    return Timestamp::fromMillis(millis);
}

StoredRecord parseRecord(const QVariant &stored)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(recordText(stored), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw FormatError(u"report cache record is not a JSON object"_s);
    const QJsonObject object = document.object();
    StoredRecord record;
    const QJsonValue fetchedAt = object.value(u"fetchedAt"_s);
    if (!fetchedAt.isUndefined() && !fetchedAt.isNull()) {
        if (!fetchedAt.isDouble() || !std::isfinite(fetchedAt.toDouble()))
            throw FormatError(u"report cache \"fetchedAt\" is not a number"_s);
        try {
            record.fetchedAt = Timestamp::fromMillis(static_cast<std::int64_t>(std::trunc(fetchedAt.toDouble())));
        } catch (const std::out_of_range &) {
            throw FormatError(u"report cache \"fetchedAt\" is out of range"_s);
        }
    }
    const QJsonValue payload = object.value(u"payload"_s);
    if (!payload.isUndefined() && !payload.isNull()) {
        if (!payload.isObject())
            throw FormatError(u"report cache \"payload\" is not an object"_s);
        record.payload = payload.toObject();
    }
    const QJsonValue limit = object.value(u"limitExceeded"_s);
    // Unlike the members above, a flag of another type doesn't throw; it reads as false.
    record.limitExceeded = limit.isBool() && limit.toBool();
    return record;
}

// Walks nested arrays and objects and stops at the first number that is NaN or infinite. Texts,
// booleans, nulls and empty containers pass.
bool allFinite(const QJsonValue &value)
{
    if (value.isDouble())
        return std::isfinite(value.toDouble());
    if (value.isArray()) {
        for (const QJsonValue &element : value.toArray()) {
            if (!allFinite(element))
                return false;
        }
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (!allFinite(it.value()))
                return false;
        }
    }
    return true;
}

} // namespace

ReportCacheService::ReportCacheService(LocalStorageService &local, const Clock &clock) : m_local(local), m_clock(clock) {}

QString ReportCacheService::generalLedgerKey(QStringView shopId, Timestamp start, Timestamp end)
{
    // Shop "s1" from 1000 ms to 2000 ms gives "gl:s1:1000:2000". A period that differs by one
    // millisecond has its own record.
    return u"gl:"_s + shopId.toString() + u':' + QString::number(start.toMillis()) + u':' + QString::number(end.toMillis());
}

QString ReportCacheService::trialBalanceKey(QStringView shopId, Timestamp asOf)
{
    return u"tb:"_s + shopId.toString() + u':' + QString::number(asOf.toMillis()) + u":0"_s;
}

bool ReportCacheService::isExpired(Timestamp fetchedAt) const
{
    // A record of exactly 30 days is still served. A time ahead of the clock gives a negative age
    // and so doesn't expire.
    return m_clock.now().toMicros() - fetchedAt.toMicros() > kMaxAgeMicros;
}

std::shared_ptr<Box> ReportCacheService::_openBox()
{
    if (m_box && m_box->isOpen())
        return m_box;
    m_box = m_local.box(kBoxName);
    if (!m_swept) {
        // Set before the sweep, so a box that is closed and opened again isn't swept a second time
        // by this service.
        m_swept = true;
        dropExpired(*m_box);
    }
    return m_box;
}

void ReportCacheService::dropExpired(Box &box)
{
    QStringList expired;
    int unreadable = 0;
    for (const QString &key : box.keys()) {
        try {
            const QVariant stored = box.get(key);
            const std::optional<Timestamp> fetchedAt = leadingFetchedAt(recordText(stored));
            // The full parse runs only when the leading time can't be read from the text. If it
            // throws, the key is counted as unreadable and not dropped.
            if (isExpired(fetchedAt ? *fetchedAt : parseRecord(stored).fetchedAt))
                expired.append(key);
        } catch (const std::exception &) {
            // An unreadable record is left for the computation that overwrites it.
            ++unreadable;
        }
    }
    if (unreadable > 0)
        qCWarning(lcReportCache) << unreadable << "cached reports can't be read; they stay until computed again";
    if (expired.isEmpty())
        return;
    // A failed removal costs only space, since load checks the age again before it serves a
    // record.
    try {
        box.removeAll(expired);
        qCInfo(lcReportCache) << "dropped" << expired.size() << "cached reports older than 30 days";
    } catch (const std::exception &e) {
        qCWarning(lcReportCache) << "dropping the expired cached reports failed:" << e.what();
    }
}

std::optional<CachedReportText> ReportCacheService::load(const QString &key)
{
    const std::shared_ptr<Box> box = _openBox();
    const QVariant stored = box->get(key);
    if (!stored.isValid())
        return std::nullopt;
    CachedReportText found;
    const QByteArray text = recordText(stored);
    // The layout the writer gives: the payload's own text is the rest of the record.
    static const QByteArray yes = QByteArrayLiteral(",\"limitExceeded\":true,\"payload\":{");
    static const QByteArray no = QByteArrayLiteral(",\"limitExceeded\":false,\"payload\":{");
    const std::optional<Timestamp> leading = leadingFetchedAt(text);
    // The leading time holds only digits and '-', so the first comma is the one right after it,
    // where the flag must begin.
    const qsizetype flagAt = leading ? text.indexOf(',') : -1;
    const bool written = flagAt > 0 && text.endsWith('}')
                         && (QByteArrayView(text).sliced(flagAt).startsWith(yes)
                             || QByteArrayView(text).sliced(flagAt).startsWith(no));
    if (written) {
        found.fetchedAt = *leading;
        found.limitExceeded = QByteArrayView(text).sliced(flagAt).startsWith(yes);
        // Both patterns end with the payload's opening brace, so one is taken off to keep it. In
        // {"fetchedAt":1000,"limitExceeded":false,"payload":{"a":1}} the comma is at 17 and the
        // pattern has 34 characters, so the payload starts at 50; without the record's own closing
        // brace, 7 characters remain.
        const qsizetype payloadAt = flagAt + (found.limitExceeded ? yes.size() : no.size()) - 1;
        found.payloadJson = text.sliced(payloadAt, text.size() - 1 - payloadAt);
    } else {
        StoredRecord record = parseRecord(stored);
        found.fetchedAt = record.fetchedAt;
        found.limitExceeded = record.limitExceeded;
        // Another layout is written out again as compact text; a record without a payload gives
        // "{}".
        found.payloadJson = QJsonDocument(record.payload).toJson(QJsonDocument::Compact);
    }
    if (isExpired(found.fetchedAt)) {
        box->remove(key);
        return std::nullopt;
    }
    return found;
}

// The payload may come straight from the stored bytes without having been parsed, so the caller
// has to cope with text that is not valid JSON.
std::optional<CachedReportText> ReportCacheService::readText(const QString &key)
{
    try {
        return load(key);
    } catch (const std::exception &e) {
        qCWarning(lcReportCache).noquote() << "cached report" << key << "not read:" << e.what();
        return std::nullopt;
    }
}

std::optional<CachedReport> ReportCacheService::read(const QString &key)
{
    try {
        const std::optional<CachedReportText> found = load(key);
        if (!found)
            return std::nullopt;
        QJsonParseError error;
        const QJsonDocument payload = QJsonDocument::fromJson(found->payloadJson, &error);
        // load may have checked only the payload's outer braces, so broken JSON inside it first
        // shows here and ends as none.
        if (error.error != QJsonParseError::NoError || !payload.isObject())
            throw FormatError(u"report cache \"payload\" is not an object"_s);
        return CachedReport{payload.object(), found->fetchedAt, found->limitExceeded};
    } catch (const std::exception &e) {
        qCWarning(lcReportCache).noquote() << "cached report" << key << "not read:" << e.what();
        return std::nullopt;
    }
}

void ReportCacheService::write(const QString &key, const QJsonObject &payload, bool limitExceeded)
{
    // JSON has no form for an amount that is not a finite number: such a report is not kept.
    if (!allFinite(payload)) {
        qCWarning(lcReportCache).noquote() << "report" << key << "not cached: it holds an amount that is not a finite number";
        return;
    }
    writeText(key, QJsonDocument(payload).toJson(QJsonDocument::Compact), limitExceeded);
}

// The payload goes in unchecked and unchanged: the caller must pass one compact JSON object,
// starting with '{', or load can't cut it out again.
void ReportCacheService::writeText(const QString &key, const QByteArray &payloadJson, bool limitExceeded)
{
    try {
        QByteArray text;
        // The wrapper takes 60 bytes with a 13-digit time and the flag false, so 64 spare bytes
        // spare the text a second allocation.
        text.reserve(payloadJson.size() + 64);
        text.append("{\"fetchedAt\":");
        text.append(QByteArray::number(m_clock.now().toMillis()));
        text.append(limitExceeded ? ",\"limitExceeded\":true" : ",\"limitExceeded\":false");
        text.append(",\"payload\":");
        text.append(payloadJson);
        text.append('}');
        // The record is stored in one put once its text is complete, so a failure while building
        // it leaves the old record in place.
        _openBox()->put(key, text);
    } catch (const std::exception &e) {
        qCWarning(lcReportCache).noquote() << "report" << key << "not cached:" << e.what();
    }
}

const Provider<ReportCacheService> reportCacheServiceProvider{
    "reportCacheServiceProvider", [](ProviderContainer &c) {
        // The clock and the store are the container's own and outlive the cache it holds.
        const std::shared_ptr<LocalStorageService> local = c.read(localStorageServiceProvider);
        const std::shared_ptr<Clock> clock = c.read(clockProvider);
        // The service holds plain references to the store and the clock. The deleter's captured
        // pointers keep both alive until the service has been deleted.
        return std::shared_ptr<ReportCacheService>(new ReportCacheService(*local, *clock),
                                                   [local, clock](ReportCacheService *p) { delete p; });
    }};

} // namespace norvale
