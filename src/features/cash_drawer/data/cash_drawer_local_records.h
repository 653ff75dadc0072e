#pragma once

#include "core/services/local_records.h"
#include "features/cash_drawer/domain/cash_drawer_session.h"
#include "features/cash_drawer/domain/cash_movement.h"

#include <QList>
#include <QString>

#include <optional>

namespace norvale {

class LocalStorageService;

struct CashDrawerSessionForm {
    using Record = CashDrawerSession;  // CashDrawerSession.toJson, "id" included
    static const RecordCodec<Record> codec;
    static QString id(const Record &r) { return r.id.value_or(QString()); }
    static QString shopId(const Record &r) { return r.shopId; }
    static bool isOpen(const Record &r) { return r.status == CashDrawerStatus::open; }
    static bool isClosed(const Record &r) { return r.status == CashDrawerStatus::closed; }
};

struct CashMovementForm {
    using Record = CashMovement;  // CashMovement.toMap: no "id"
    static const RecordCodec<Record> codec;
    static QString shopId(const Record &r) { return r.shopId; }
    static QString sessionId(const Record &r) { return r.sessionId; }
    static std::optional<Timestamp> createdAt(const Record &r) { return r.createdAt; }
};

// The cash drawer's records of the local store: its sessions (box "cash_drawer_sessions", keys
// <shop id>_<session id>) and the reads of its movements (box "cash_movements", keyed by the
// movement's id alone). A failed write and an unreadable single entry reach the caller. All of
// them throw LocalStoreError (NotInitialized) before the store is open.
class CashDrawerLocalRecords {
public:
    explicit CashDrawerLocalRecords(LocalStorageService &store) : m_store(store) {}

    // An open session is also kept under the pointer <shop id>_current_session; closing the
    // session the pointer names removes the pointer.
    void saveCashDrawerSession(const CashDrawerSession &session);
    std::optional<CashDrawerSession> getCurrentOpenSession(const QString &shopId);
    std::optional<CashDrawerSession> getCashDrawerSession(const QString &shopId, const QString &sessionId);
    // In key order, the pointer left out; an unreadable session is left out (logged).
    QList<CashDrawerSession> getAllCashDrawerSessions(const QString &shopId);
    void clearCurrentOpenSession(const QString &shopId);
    // The shop's movements, read from every key of the box, newest first.
    QList<CashMovement> getAllCashMovements(const QString &shopId);
    // The session's movements in key order.
    QList<CashMovement> getSessionCashMovements(const QString &shopId, const QString &sessionId);

private:
    LocalStorageService &m_store;
};

} // namespace norvale
