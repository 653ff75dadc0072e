#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"
#include "core/providers/provider_container.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

namespace norvale {

class Box;
class LocalStorageService;

// A report as the cache kept it.
struct CachedReport {
    QJsonObject payload;
    Timestamp fetchedAt;
    bool limitExceeded = false;
};

// A report as the cache kept it, its payload left as the compact JSON text of an object.
struct CachedReportText {
    QByteArray payloadJson;
    Timestamp fetchedAt;
    bool limitExceeded = false;
};

// The last result of each general ledger and trial balance computation, so that asking again
// shows it at once while the fresh one runs. One JSON text per key in the box "report_cache",
// sealed like every other box of the store and emptied with the shop boxes at sign-out.
//
// Records older than 30 days are never served: a read drops such a record, and the first opening
// of the box in a run drops all of them, since most keys (periods ending "now") are never read
// again. Neither call fails towards its caller; every swallowed failure leaves one log line.
class ReportCacheService {
public:
    static inline const QString kBoxName = QStringLiteral("report_cache");
    static constexpr std::int64_t kMaxAgeMicros = 30LL * 24 * 3600 * 1'000'000;

    ReportCacheService(LocalStorageService &local, const Clock &clock);

    // "gl:<shop>:<start ms>:<end ms>" and "tb:<shop>:<as-of ms>:0": the instants exactly as given.
    static QString generalLedgerKey(QStringView shopId, Timestamp start, Timestamp end);
    static QString trialBalanceKey(QStringView shopId, Timestamp asOf);

    // None for a key never written, a record past 30 days (deleted then) and a record that can't
    // be read (left in place until a computation overwrites it).
    std::optional<CachedReport> read(const QString &key);
    // read() without building the payload's object tree, for a report that reads its own text.
    std::optional<CachedReportText> readText(const QString &key);
    // Keeps the payload under the key with the clock's time; on any failure the record under the
    // key stays as it was.
    void write(const QString &key, const QJsonObject &payload, bool limitExceeded);
    // write() with the payload already written as the compact JSON text of an object (a large
    // report writes its own text faster than a JSON object tree can).
    void writeText(const QString &key, const QByteArray &payloadJson, bool limitExceeded);

private:
    // The open box, opened again when the store closed it meanwhile.
    std::shared_ptr<Box> _openBox();
    void dropExpired(Box &box);
    bool isExpired(Timestamp fetchedAt) const;
    // The stored text under the key, or none; the record is deleted when it is past 30 days.
    // Throws for a record that can't be read.
    std::optional<CachedReportText> load(const QString &key);

    LocalStorageService &m_local;
    const Clock &m_clock;
    std::shared_ptr<Box> m_box;
    bool m_swept = false;
};

// The one cache of the process; tests put their own in its place.
extern const Provider<ReportCacheService> reportCacheServiceProvider;

} // namespace norvale
