#pragma once

#include "core/base/clock.h"
#include "core/config/preferences_store.h"
#include "core/providers/provider_container.h"
#include "core/utils/document_type.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace norvale {

// Makes readable ids for documents created on the device:
//     <Arabic word>-<yyyyMMdd in Arabic-Indic digits>-<daily number, 3+ digits>-<6 random chars>
// The day is the shop's day in Iraq time (UTC+3), whatever zone the machine is set to. The daily
// number of each kind lives in the preferences store under "sequence_<kind>_<yyyyMMdd>".
class UnifiedArabicIdGenerator {
public:
    // One random byte per call; the default draws from secureRandomBytes.
    using ByteSource = std::function<quint8()>;

    UnifiedArabicIdGenerator(std::shared_ptr<PreferencesStore> preferences, const Clock &clock,
                             ByteSource randomByte = {});

    // Throws PreferencesError when the counter can't be read or stored; the next call is not
    // held up by the failure. Safe to call from several threads: two ids of one kind and day
    // never share a number.
    QString generateId(DocumentType type);
    // `count` ids of one kind with consecutive daily numbers, the counter stored once: a sale
    // writes hundreds of rows.
    QStringList generateIds(DocumentType type, int count);

    // "20261214" for the Iraq-time day of `instant`.
    static QString dayKeyOf(const Timestamp &instant);
    static QString _toArabicDigits(const QString &text);

private:
    qint64 _getNextSequenceForDate(const QString &typeName, const QString &yyyyMMdd, int count = 1);
    QString idOf(DocumentType type, const QString &day, qint64 sequence);
    QString _randomSuffix6();

    std::shared_ptr<PreferencesStore> m_preferences;
    const Clock &m_clock;
    ByteSource m_randomByte;
};

extern const Provider<UnifiedArabicIdGenerator> unifiedArabicIdGeneratorProvider;

} // namespace norvale
