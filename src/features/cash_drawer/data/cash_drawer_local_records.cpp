/*
 * Turns cash sessions and movements into stored maps and back, and reads and writes them in the
 * local store. Two codecs hold the conversions, and a set of constant rules says for each
 * operation which box, key and filter it uses; the methods at the end mostly hand one rule and the
 * ids to the store. An open session lies in the box twice, under its own key and under the shop's
 * pointer key, so saving and clearing must keep the two in step.
 */
#include "features/cash_drawer/data/cash_drawer_local_records.h"

#include "core/services/local_storage_service.h"

namespace norvale {

using namespace records;

namespace {

QVariantMap storedSession(const CashDrawerSession &session)
{
    return session.toJson();
}

CashDrawerSession readSession(QVariantMap stored, const std::optional<QString> &)
{
    return CashDrawerSession::fromJson(stored);
}

QString sessionId(const CashDrawerSession &session)
{
    return session.id.value_or(QString());
}

QVariantMap storedCashMovement(const CashMovement &movement)
{
    return movement.toMap();
}

// A movement's stored map carries no id, so the id has to come in from outside, as the reading
// rule supplies it.
CashMovement readCashMovement(QVariantMap stored, const std::optional<QString> &id)
{
    return CashMovement::fromMap(stored, id);
}

QString cashMovementId(const CashMovement &movement)
{
    return movement.id.value_or(QString());
}

// Takes a session id it does not use, so that it fits the same filter slot as the one below.
bool ofShop(const CashMovement &r, const QString &shopId, const QString &)
{
    return CashMovementForm::shopId(r) == shopId;
}

bool movementOfSession(const CashMovement &r, const QString &shopId, const QString &sessionId)
{
    return CashMovementForm::shopId(r) == shopId && CashMovementForm::sessionId(r) == sessionId;
}

constexpr QStringView kSessions = u"cash_drawer_sessions";
constexpr QStringView kCashMovements = u"cash_movements";
constexpr QStringView kCurrentSessionSuffix = u"_current_session";

} // namespace

constinit const RecordCodec<CashDrawerSession> CashDrawerSessionForm::codec{storedSession, readSession, sessionId};
constinit const RecordCodec<CashMovement> CashMovementForm::codec{storedCashMovement, readCashMovement,
                                                                   cashMovementId};

namespace {

const auto kSaveSession = saveRule<CashDrawerSessionForm>(kSessions);
const auto kSaveSessionPointer =
    saveRule<CashDrawerSessionForm>(kSessions, Failure::raise, Notice::none, Access::reopen, KeyRule::currentSession);
const auto kDeleteSessionPointer = deleteRule(kSessions, Failure::raise, Notice::none, Access::reopen, KeyRule::currentSession);
const auto kGetCurrentSession =
    getRule<CashDrawerSessionForm>(kSessions, Failure::raise, IdSource::none, KeyRule::currentSession);
const auto kGetSession = getRule<CashDrawerSessionForm>(kSessions, Failure::raise, IdSource::none);
// The pointer entry lies in the same box and holds a whole session. Without the suffix exclusion,
// a shop s1 with open session a would list it twice, from s1_a and from s1_current_session.
const auto kListSessions = [] {
    auto rule = skipping(listRule<CashDrawerSessionForm>(kSessions, Failure::raise, IdSource::none));
    rule.excludeKeySuffix = kCurrentSessionSuffix;
    return rule;
}();
// Box keys are bare movement ids and do not name a shop, so every key is read and the shop is
// checked on the record.
const auto kListCashMovements = [] {
    auto rule = skipping(keeping(listRule<CashMovementForm>(kCashMovements, Failure::raise, IdSource::wholeKey),
                                 &ofShop, Selection::allKeys));
    rule.newestFirstBy = &CashMovementForm::createdAt;
    return rule;
}();
const auto kSessionCashMovements = skipping(keeping(
    listRule<CashMovementForm>(kCashMovements, Failure::raise, IdSource::none), &movementOfSession, Selection::allKeys));

} // namespace

std::optional<CashDrawerSession> CashDrawerLocalRecords::getCurrentOpenSession(const QString &shopId) { return m_store.getWith(kGetCurrentSession, shopId, {}); }
std::optional<CashDrawerSession> CashDrawerLocalRecords::getCashDrawerSession(const QString &shopId, const QString &sessionId) { return m_store.getWith(kGetSession, shopId, sessionId); }
QList<CashDrawerSession> CashDrawerLocalRecords::getAllCashDrawerSessions(const QString &shopId) { return m_store.listWith(kListSessions, shopId); }
QList<CashMovement> CashDrawerLocalRecords::getAllCashMovements(const QString &shopId) { return m_store.listWith(kListCashMovements, shopId); }
QList<CashMovement> CashDrawerLocalRecords::getSessionCashMovements(const QString &shopId, const QString &sessionId) { return m_store.listWith(kSessionCashMovements, shopId, sessionId); }

void CashDrawerLocalRecords::saveCashDrawerSession(const CashDrawerSession &session)
{
    const QString shopId = CashDrawerSessionForm::shopId(session);
    const QString sessionId = CashDrawerSessionForm::id(session);
    // The session's own entry goes first: if this write throws, the pointer is left as it was.
    m_store.saveWith(kSaveSession, shopId, sessionId, session);
    if (CashDrawerSessionForm::isOpen(session)) {
        m_store.saveWith(kSaveSessionPointer, shopId, {}, session);
    } else if (CashDrawerSessionForm::isClosed(session)) {
        // Only the pointer to this very session goes; one naming another open session stays.
        const auto current = getCurrentOpenSession(shopId);
        if (current && CashDrawerSessionForm::id(*current) == sessionId)
            m_store.deleteWith(kDeleteSessionPointer, shopId, {});
    }
}

void CashDrawerLocalRecords::clearCurrentOpenSession(const QString &shopId)
{
    m_store.requireReady();
    const QString key = buildKey(KeyRule::currentSession, shopId, {});
    // Only the key is looked up, so a pointer whose entry cannot be read as a session is cleared
    // too, and a shop without a pointer costs no delete.
    if (m_store.boxFor(kSessions, Access::reopen)->containsKey(key))
        m_store.deleteWith(kDeleteSessionPointer, shopId, {});
}

} // namespace norvale
