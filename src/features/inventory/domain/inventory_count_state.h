#pragma once

#include "features/inventory/domain/inventory_count_session.h"

#include <QList>
#include <QString>

#include <optional>

namespace norvale {

// What the stock count controller holds for the count screen.
struct InventoryCountState {
    bool isLoading = false;
    std::optional<InventoryCountSession> activeSession;
    QList<InventoryCountSession> sessions;
    std::optional<QString> searchQuery;
    // The last refusal or failure, in the user's words; none after a success.
    std::optional<QString> error;

    struct Changes {
        std::optional<bool> isLoading;
        std::optional<InventoryCountSession> activeSession;
        std::optional<QList<InventoryCountSession>> sessions;
        std::optional<QString> searchQuery;
        bool dropActiveSession = false;
        bool dropSearchQuery = false;
    };

    // A copy with each given field replaced; the two drops leave the active session or the search
    // text absent.
    InventoryCountState copyWith(const Changes &changes) const
    {
        InventoryCountState next = *this;
        if (changes.isLoading)
            next.isLoading = *changes.isLoading;
        if (changes.activeSession)
            next.activeSession = changes.activeSession;
        if (changes.dropActiveSession)
            next.activeSession.reset();
        if (changes.sessions)
            next.sessions = *changes.sessions;
        if (changes.searchQuery)
            next.searchQuery = changes.searchQuery;
        if (changes.dropSearchQuery)
            next.searchQuery.reset();
        return next;
    }
};

} // namespace norvale
