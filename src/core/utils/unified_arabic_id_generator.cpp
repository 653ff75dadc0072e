#include "core/utils/unified_arabic_id_generator.h"

#include "core/base/secure_random.h"
#include "core/config/shared_preferences_provider.h"

using namespace Qt::StringLiterals;

namespace norvale {

namespace {
constexpr char16_t kAlphabet[] = u"abcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kAlphabetSize = 36;
// 252 is the largest multiple of 36 that fits a byte: bytes from 252 on would favour the first
// four characters, so they are drawn again.
constexpr int kRejectFrom = 252;
constexpr int kIraqOffsetSeconds = 3 * 3600;

quint8 secureRandomByte()
{
    quint8 b = 0;
    secureRandomBytes(&b, 1);
    return b;
}
} // namespace

UnifiedArabicIdGenerator::UnifiedArabicIdGenerator(std::shared_ptr<PreferencesStore> preferences, const Clock &clock,
                                                   ByteSource randomByte)
    : m_preferences(std::move(preferences)), m_clock(clock),
      m_randomByte(randomByte ? std::move(randomByte) : ByteSource(secureRandomByte))
{
}

QString UnifiedArabicIdGenerator::dayKeyOf(const Timestamp &instant)
{
    // A fixed offset: Iraq keeps no daylight saving time, and the machine's zone never counts.
    const QDateTime iraq = instant.toDateTime().toOffsetFromUtc(kIraqOffsetSeconds);
    return iraq.date().toString(u"yyyyMMdd"_s);
}

QString UnifiedArabicIdGenerator::_toArabicDigits(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (c >= u'0' && c <= u'9')
            c = QChar(static_cast<char16_t>(u'\u0660' + (c.unicode() - u'0')));
    }
    return out;
}

qint64 UnifiedArabicIdGenerator::_getNextSequenceForDate(const QString &typeName, const QString &yyyyMMdd, int count)
{
    // The read and the write happen under the store's lock, so concurrent calls queue up and
    // each gets its own numbers. The counter reaches the file at the interface's next turn, not
    // before the call returns: a sale or a cash movement then costs one durable write of the
    // local store instead of two, and a burst of ids one write of the preferences between them.
    // The random tail keeps ids apart even if a crash in that moment loses the last number.
    return m_preferences->updateIntDeferred(u"sequence_"_s + typeName + u"_"_s + yyyyMMdd,
                                    [count](qint64 current) { return current + count; });
}

QString UnifiedArabicIdGenerator::_randomSuffix6()
{
    QString suffix;
    suffix.reserve(6);
    while (suffix.size() < 6) {
        const quint8 b = m_randomByte();
        if (b >= kRejectFrom)
            continue;
        suffix.append(QChar(kAlphabet[b % kAlphabetSize]));
    }
    return suffix;
}

QString UnifiedArabicIdGenerator::idOf(DocumentType type, const QString &day, qint64 sequence)
{
    const QString number = QString::number(sequence).rightJustified(3, QChar(u'0'));
    return documentTypePrefix(type) + u"-"_s + _toArabicDigits(day) + u"-"_s + _toArabicDigits(number) + u"-"_s
           + _randomSuffix6();
}

QString UnifiedArabicIdGenerator::generateId(DocumentType type)
{
    const QString day = dayKeyOf(m_clock.now());
    return idOf(type, day, _getNextSequenceForDate(documentTypeName(type), day));
}

QStringList UnifiedArabicIdGenerator::generateIds(DocumentType type, int count)
{
    QStringList ids;
    if (count <= 0)
        return ids;
    const QString day = dayKeyOf(m_clock.now());
    const qint64 last = _getNextSequenceForDate(documentTypeName(type), day, count);
    ids.reserve(count);
    for (qint64 sequence = last - count + 1; sequence <= last; ++sequence)
        ids.append(idOf(type, day, sequence));
    return ids;
}

const Provider<UnifiedArabicIdGenerator> unifiedArabicIdGeneratorProvider{
    "unifiedArabicIdGeneratorProvider", [](ProviderContainer &container) {
        return std::make_shared<UnifiedArabicIdGenerator>(container.read(sharedPreferencesProvider), Clock::system());
    }};

} // namespace norvale
