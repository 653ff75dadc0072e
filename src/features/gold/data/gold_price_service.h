#pragma once

#include "core/cloud/cloud_path.h"
#include "core/data/offline_base_repository.h"
#include "core/providers/provider_container.h"
#include "features/gold/domain/gold_prices.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace norvale {

class Box;

// A shop's gold price board and the boards saved before it. A save is local first: the board and
// its history entry are kept on this machine with the queue records that carry them to the cloud,
// so a board saved offline is the board this machine shows, and heads its history, until the
// cloud holds a later one. Reads ask the cloud and fall back to the machine's copy when the cloud
// can't be reached; a cloud board older than the one saved here never replaces it.
class GoldPriceService : public OfflineBaseRepository {
public:
    static inline const QString kCollection = QStringLiteral("gold_prices");
    static inline const QString kHistoryCollection = QStringLiteral("gold_prices/history/entries");
    static inline const QString kCurrentId = QStringLiteral("current");
    static inline const QString kBox = QStringLiteral("gold_prices");
    static constexpr int kHistoryLimit = 7;
    static constexpr std::chrono::seconds kReadLimit{10};

    GoldPriceService(CloudDatabase &database, LocalStorageService &localStorage, SyncService &sync,
                     RepositoryEnvironment environment = {});

    // The shop's current board: the cloud's, or this machine's when that is later or the cloud
    // can't be reached; none when neither has one. A cloud failure with nothing here, and a stored
    // price that is not a number, reach the caller.
    QCoro::Task<std::optional<GoldPrices>> getCurrentPrices(QString shopId) const;
    // Keeps the board as the current one and as a new history entry, each with its queue record
    // (an update of "current", an add under a new UUID), one after the other. Answers the entry
    // recorded; a failed write reaches the caller.
    GoldPriceHistory updatePrices(const GoldPrices &prices, const QString &shopId) const;
    // The seven latest saved boards, newest first: the cloud's merged with those saved here.
    QCoro::Task<QList<GoldPriceHistory>> getPriceHistory(QString shopId) const;

private:
    CloudPath _pricesCollection(const QString &shopId) const;
    std::shared_ptr<Box> board() const;
    static QString currentKey(const QString &shopId);
    static QString historyPrefix(const QString &shopId);
};

extern const Provider<GoldPriceService> goldPriceServiceProvider;

} // namespace norvale
