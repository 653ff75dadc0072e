/*
 * Turns a drawer session into stored maps and back, and does the arithmetic on its cash figures.
 * Two tables of member pointers, kNumbers and kClosing, drive the reading, writing, printing and
 * hashing of the number fields, so a key and its field are paired in one place. Reading goes from
 * fromFirestore through fromJson to a strict or lenient helper for the field; a closed session
 * then passes through settleClosingFigures, which needs the totals and the counted cash set
 * beforehand. runningTotalOf picks from the same table the pair that a movement type raises.
 */
#include "features/cash_drawer/domain/cash_drawer_session.h"

#include "core/base/app_error.h"
#include "core/base/variant_numbers.h"
#include "core/cloud/document_snapshot.h"
#include "shared/utils/timestamp_converter.h"

#include <QHashFunctions>
#include <QLoggingCategory>

#include <array>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcCashSession, "norvale.cash_drawer.session")

namespace norvale {

namespace {

using S = CashDrawerSession;

// One row of the table: field is the name toString prints, key the name in the stored map. They
// differ in some rows, as totalDepositsIqd is stored under "totalManualCashInIqd". The member
// pointer lets one loop read or write the value on whichever session it is given.
struct NumberField {
    QStringView field;
    QStringView key;
    double S::*member;
};

// The opening balances and the sixteen totals, in field order, with their stored keys.
constexpr std::array<NumberField, 18> kNumbers{{
    {u"openingBalanceIqd", u"openingCashIqd", &S::openingBalanceIqd},
    {u"openingBalanceUsd", u"openingCashUsd", &S::openingBalanceUsd},
    {u"totalSalesCashIqd", u"totalSalesCashIqd", &S::totalSalesCashIqd},
    {u"totalSalesCashUsd", u"totalSalesCashUsd", &S::totalSalesCashUsd},
    {u"totalRefundsIqd", u"totalRefundsIqd", &S::totalRefundsIqd},
    {u"totalRefundsUsd", u"totalRefundsUsd", &S::totalRefundsUsd},
    {u"totalDepositsIqd", u"totalManualCashInIqd", &S::totalDepositsIqd},
    {u"totalDepositsUsd", u"totalManualCashInUsd", &S::totalDepositsUsd},
    {u"totalWithdrawalsIqd", u"totalManualCashOutIqd", &S::totalWithdrawalsIqd},
    {u"totalWithdrawalsUsd", u"totalManualCashOutUsd", &S::totalWithdrawalsUsd},
    {u"totalExpensesIqd", u"totalExpensesIqd", &S::totalExpensesIqd},
    {u"totalExpensesUsd", u"totalExpensesUsd", &S::totalExpensesUsd},
    {u"totalSalariesIqd", u"totalSalariesIqd", &S::totalSalariesIqd},
    {u"totalSalariesUsd", u"totalSalariesUsd", &S::totalSalariesUsd},
    {u"totalPurchasePaymentsIqd", u"totalPurchasePaymentsIqd", &S::totalPurchasePaymentsIqd},
    {u"totalPurchasePaymentsUsd", u"totalPurchasePaymentsUsd", &S::totalPurchasePaymentsUsd},
    {u"totalClientPaymentsIqd", u"totalClientPaymentsIqd", &S::totalClientPaymentsIqd},
    {u"totalClientPaymentsUsd", u"totalClientPaymentsUsd", &S::totalClientPaymentsUsd},
}};
// Splits kNumbers: rows 0 and 1 are the opening balances, rows 2 to 17 the running totals.
// runningTotalOf names rows by plain number, so inserting or moving a row means changing those
// numbers as well.
constexpr std::size_t kFirstTotal = 2;

// Needs no separate field name, because these figures are stored under their members' own names.
// They are optional so that cash nobody counted stays distinct from a counted 0.
struct OptionalNumberField {
    QStringView key;
    std::optional<double> S::*member;
};

constexpr std::array<OptionalNumberField, 6> kClosing{{
    {u"closingCashIqd", &S::closingCashIqd},
    {u"closingCashUsd", &S::closingCashUsd},
    {u"expectedCashIqd", &S::expectedCashIqd},
    {u"expectedCashUsd", &S::expectedCashUsd},
    {u"differenceIqd", &S::differenceIqd},
    {u"differenceUsd", &S::differenceUsd},
}};

// Covers both an absent key, which QVariantMap::value answers with an invalid variant, and the
// explicit null that orNull writes.
bool isNullValue(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

// Gives none instead of throwing, so the caller chooses the fallback: fromJson turns none into 0
// for balances and totals but keeps it for the closing figures.
std::optional<double> readNumber(const QVariant &value)
{
    if (holdsNumber(value))
        return value.toDouble();
    // Text must be a number as a whole once trimmed: " 12.5 " gives 12.5, while "12.5 IQD" and
    // empty text give none.
    if (value.typeId() == QMetaType::QString) {
        bool ok = false;
        const double parsed = value.toString().trimmed().toDouble(&ok);
        if (ok)
            return parsed;
    }
    return std::nullopt;
}

// Throws when the key is absent or holds something other than text. Empty text passes, as only the
// type is tested.
QString requiredText(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (value.typeId() != QMetaType::QString)
        throw FormatError(u"cash drawer session: "_s + key + u" is required"_s);
    return value.toString();
}

// More lenient than requiredText: a value of another type goes through QVariant's own conversion,
// so a stored 7 reads as "7" instead of failing the session.
std::optional<QString> optionalText(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (isNullValue(value))
        return std::nullopt;
    return value.toString();
}

// Matching is exact and case-sensitive: "Closed" or a number throws, because guessing a status
// would decide whether fromJson recomputes the closing figures.
CashDrawerStatus readStatus(const QVariant &value)
{
    if (isNullValue(value))
        return CashDrawerStatus::open;
    const QString status = value.toString();
    if (value.typeId() == QMetaType::QString && status == u"open"_s)
        return CashDrawerStatus::open;
    if (value.typeId() == QMetaType::QString && status == u"closed"_s)
        return CashDrawerStatus::closed;
    throw FormatError(u"cash drawer session: status \""_s + status + u"\" is neither \"open\" nor \"closed\""_s);
}

Timestamp readStartedAt(const QVariant &value, const Clock &clock)
{
    const TimestampReading reading = TimestampConverter::read(value);
    switch (reading.status) {
    case TimestampReading::Status::Read:
        return Timestamp::fromDateTime(reading.value);
    case TimestampReading::Status::Missing:
        throw FormatError(u"cash drawer session: startedAt is required"_s);
    // A pending server time is an expected state, so it falls to the clock below without the
    // warning that an unreadable value gets.
    case TimestampReading::Status::ServerTimePending:
        break;
    case TimestampReading::Status::Unreadable:
        qCWarning(lcCashSession) << "startedAt" << value
                                 << "is no date; read as now (a server-time marker left in stored data?)";
        break;
    }
    // The value depends on the moment of reading: the same map read twice can give two different
    // opening times unless the clock passed in is fixed.
    return clock.now();
}

std::optional<Timestamp> readEndedAt(const QVariant &value)
{
    const TimestampReading reading = TimestampConverter::read(value);
    // Missing, pending and unreadable times all end here as none, silently; unlike startedAt, an
    // end time never falls back to the clock.
    if (!reading.isRead())
        return std::nullopt;
    return Timestamp::fromDateTime(reading.value);
}

// Writes an absent value as an explicit null, so its key stays in the map. A write that merges
// fields can then clear an old value, which a left-out key could not do.
template<typename T>
QVariant orNull(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant::fromValue(nullptr);
}

QString shownNumber(double value)
{
    return QString::number(value, 'g', 17);
}

// The branch is chosen at compile time, so a type other than QString and Timestamp must convert to
// double for shownNumber.
template<typename T>
QString shown(const std::optional<T> &value)
{
    if (!value)
        return u"null"_s;
    if constexpr (std::is_same_v<T, QString>)
        return *value;
    else if constexpr (std::is_same_v<T, Timestamp>)
        return value->toIso();
    else
        return shownNumber(*value);
}

} // namespace

// The inverse of readStatus, which accepts just these two spellings; changing one here makes
// stored sessions unreadable there.
QString cashDrawerStatusToString(CashDrawerStatus status)
{
    return status == CashDrawerStatus::open ? u"open"_s : u"closed"_s;
}

// Starts from the shorter form and adds rows 2 to 17, so the two forms can't drift apart in the
// fields they share.
QVariantMap CashDrawerSession::toJson() const
{
    QVariantMap map = toJsonWithoutRunningTotals();
    for (std::size_t i = kFirstTotal; i < kNumbers.size(); ++i)
        map.insert(kNumbers[i].key.toString(), this->*kNumbers[i].member);
    return map;
}

QVariantMap CashDrawerSession::toJsonWithoutRunningTotals() const
{
    QVariantMap map{{u"id"_s, orNull(id)},
                    {u"shopId"_s, shopId},
                    {u"openedByUserId"_s, openedByUserId},
                    {u"closedByUserId"_s, orNull(closedByUserId)},
                    {u"startedAt"_s, QVariant::fromValue(openedAt)},
                    {u"endedAt"_s, orNull(endedAt)},
                    {u"status"_s, cashDrawerStatusToString(status)}};
    // Stops before kFirstTotal: the opening balances are set by the session itself, whereas the
    // later rows grow by increments.
    for (std::size_t i = 0; i < kFirstTotal; ++i)
        map.insert(kNumbers[i].key.toString(), this->*kNumbers[i].member);
    for (const OptionalNumberField &field : kClosing)
        map.insert(field.key.toString(), orNull(this->*field.member));
    return map;
}

CashDrawerSession CashDrawerSession::fromJson(const QVariantMap &map, const Clock &clock)
{
    CashDrawerSession session;
    session.id = optionalText(map, u"id"_s);
    session.shopId = requiredText(map, u"shopId"_s);
    session.openedByUserId = requiredText(map, u"openedByUserId"_s);
    session.closedByUserId = optionalText(map, u"closedByUserId"_s);
    session.openedAt = readStartedAt(map.value(u"startedAt"_s), clock);
    session.endedAt = readEndedAt(map.value(u"endedAt"_s));
    // Stored totals must be in place before settleClosingFigures adds them up further down.
    for (const NumberField &field : kNumbers)
        session.*field.member = readNumber(map.value(field.key.toString())).value_or(0);
    for (const OptionalNumberField &field : kClosing)
        session.*field.member = readNumber(map.value(field.key.toString()));
    session.status = readStatus(map.value(u"status"_s));
    // Runs last, since it depends on the status, the totals and the counted cash read above. An
    // open session keeps its expected and difference figures as stored.
    if (!session.isOpen())
        session.settleClosingFigures();
    return session;
}

// Opening float plus inflows minus outflows. With an opening 100, sales 50, refunds 20 and
// withdrawals 30 the drawer should hold 100. Salary movements arrive through the withdrawals pair;
// the salaries total is still subtracted, so an amount stored in it counts.
double CashDrawerSession::expectedIqd() const
{
    return (openingBalanceIqd + totalSalesCashIqd + totalClientPaymentsIqd + totalDepositsIqd)
           - (totalRefundsIqd + totalWithdrawalsIqd + totalExpensesIqd + totalSalariesIqd + totalPurchasePaymentsIqd);
}

// The same sum over the dollar fields; the currencies are never converted into each other, so a
// new kind of total has to be added to both methods.
double CashDrawerSession::expectedUsd() const
{
    return (openingBalanceUsd + totalSalesCashUsd + totalClientPaymentsUsd + totalDepositsUsd)
           - (totalRefundsUsd + totalWithdrawalsUsd + totalExpensesUsd + totalSalariesUsd + totalPurchasePaymentsUsd);
}

void CashDrawerSession::settleClosingFigures()
{
    // Both expected figures are set first because the differences below dereference them. Expected
    // 150 against a counted 140 gives -10, a shortage; a counted 155 gives 5, a surplus.
    expectedCashIqd = expectedIqd();
    expectedCashUsd = expectedUsd();
    // Uncounted cash has no difference: booking it as a shortage would report every dollar in
    // the drawer as missing.
    differenceIqd = closingCashIqd ? std::optional<double>(*closingCashIqd - *expectedCashIqd) : std::nullopt;
    // Judged apart from the dinars: a till that counted only its dinars gets a dinar difference
    // and none here.
    differenceUsd = closingCashUsd ? std::optional<double>(*closingCashUsd - *expectedCashUsd) : std::nullopt;
}

CashDrawerSession CashDrawerSession::fromFirestore(const DocumentSnapshot &document, const Clock &clock)
{
    if (!document.data())
        throw FormatError(u"Missing data for session "_s + document.id());
    CashDrawerSession session = fromJson(*document.data(), clock);
    // The document's id replaces any "id" stored among its fields, so the session always points at
    // the document it came from.
    session.id = document.id();
    return session;
}

// Prints field names, not stored keys, and places the closing figures and status between the
// opening balances and the totals; that is why kNumbers is walked in two parts.
QString CashDrawerSession::toString() const
{
    QStringList parts{u"id: "_s + shown(id),
                      u"shopId: "_s + shopId,
                      u"openedByUserId: "_s + openedByUserId,
                      u"closedByUserId: "_s + shown(closedByUserId),
                      u"openedAt: "_s + openedAt.toIso(),
                      u"endedAt: "_s + shown(endedAt)};
    for (std::size_t i = 0; i < kFirstTotal; ++i)
        parts.append(kNumbers[i].field.toString() + u": "_s + shownNumber(this->*kNumbers[i].member));
    for (const OptionalNumberField &field : kClosing)
        parts.append(field.key.toString() + u": "_s + shown(this->*field.member));
    parts.append(u"status: CashDrawerStatus."_s + cashDrawerStatusToString(status));
    for (std::size_t i = kFirstTotal; i < kNumbers.size(); ++i)
        parts.append(kNumbers[i].field.toString() + u": "_s + shownNumber(this->*kNumbers[i].member));
    return u"CashDrawerSession("_s + parts.join(u", "_s) + u')';
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new movement type that was given no pair here.
std::optional<CashDrawerSession::RunningTotal> CashDrawerSession::runningTotalOf(CashMovementType type)
{
    // Takes the row of the dinar total and relies on the dollar total being the next row: pair(6)
    // gives totalDepositsIqd and totalDepositsUsd with the keys "totalManualCashInIqd" and
    // "totalManualCashInUsd".
    const auto pair = [](std::size_t iqd) {
        return RunningTotal{kNumbers[iqd].member, kNumbers[iqd + 1].member, kNumbers[iqd].key.toString(),
                            kNumbers[iqd + 1].key.toString()};
    };
    switch (type) {
    case CashMovementType::salePayment:
        return pair(2);
    case CashMovementType::refundPayment:
        return pair(4);
    case CashMovementType::ownerDeposit:
    case CashMovementType::cashIn:
        return pair(6);
    // Salaries paid from the drawer count as manual cash out; nothing raises the salaries pair.
    case CashMovementType::salaryPayment:
    case CashMovementType::ownerWithdrawal:
    case CashMovementType::cashOut:
        return pair(8);
    case CashMovementType::expensePayment:
        return pair(10);
    case CashMovementType::purchasePayment:
        return pair(14);
    case CashMovementType::clientPayment:
    case CashMovementType::installmentPayment:
        return pair(16);
    case CashMovementType::initial:
    case CashMovementType::cardSalePayment:
    case CashMovementType::refundToCard:
    case CashMovementType::bankDeposit:
    case CashMovementType::bankWithdrawal:
    case CashMovementType::other:
        break;
    }
    return std::nullopt;
}

const QStringList &CashDrawerSession::runningTotalKeys()
{
    // Built on the first call and shared afterwards; C++ makes the initialisation of a local
    // static thread-safe, and the returned reference stays valid until program exit.
    static const QStringList keys = [] {
        QStringList out;
        for (std::size_t i = kFirstTotal; i < kNumbers.size(); ++i)
            out.append(kNumbers[i].key.toString());
        return out;
    }();
    return keys;
}

// Covers the same fields as ==, so equal sessions hash alike. An absent id and an empty one also
// hash alike though they compare unequal; that is a permitted collision.
size_t qHash(const CashDrawerSession &session, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, QStringLiteral("CashDrawerSession"));
    seed = combine(seed, session.id.value_or(QString()));
    seed = combine(seed, session.shopId);
    seed = combine(seed, session.openedByUserId);
    seed = combine(seed, session.closedByUserId.value_or(QString()));
    seed = combine(seed, session.openedAt.toMicros());
    seed = combine(seed, session.endedAt ? session.endedAt->toMicros() : -1);
    for (const NumberField &field : kNumbers)
        seed = combine(seed, session.*field.member);
    for (const OptionalNumberField &field : kClosing)
        seed = combine(seed, (session.*field.member).value_or(-0.0));
    seed = combine(seed, static_cast<int>(session.status));
    return seed;
}

} // namespace norvale
