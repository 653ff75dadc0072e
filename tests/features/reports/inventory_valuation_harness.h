#pragma once

// The valuation's reads as lists a test sets, each read optionally held until the test opens it,
// and a file saver over temporary Documents and Downloads folders with a save dialog the test
// answers.

#include "features/reports/application/inventory_valuation_controller.h"

#include "shared/services/io_file_export_service.h"
#include "shared/services/save_file_dialog.h"
#include "support/test_support.h"

#include <QCoroSignal>
#include <QObject>

#include <memory>
#include <optional>

namespace norvale::test {

// Holds a read until opened.
class ReadGate : public QObject {
    Q_OBJECT
public:
    void open() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

class AnsweredSaveDialog final : public SaveFileDialog {
public:
    explicit AnsweredSaveDialog(std::shared_ptr<std::optional<QString>> answer) : m_answer(std::move(answer)) {}
    std::optional<QString> askSavePath(const QString &, const QString &proposedPath) override
    {
        proposed = proposedPath;
        return *m_answer;
    }
    QString proposed;

private:
    std::shared_ptr<std::optional<QString>> m_answer;
};

struct ValuationData {
    QList<Product> products;
    QList<CostLayer> layers;
    QList<InventoryMovement> movements;
    // Reads of the products throw while set.
    bool failProducts = false;
    int productReads = 0;
    // While set, every read of the products waits on a gate of its own (in `gates`).
    bool holdReads = false;
    QList<std::shared_ptr<ReadGate>> gates;

    TempDir folder;
    // Where the save dialog answers; none: cancelled.
    std::shared_ptr<std::optional<QString>> dialogAnswer = std::make_shared<std::optional<QString>>();
    std::shared_ptr<IOFileExportService> files = std::make_shared<IOFileExportService>(
        std::make_unique<AnsweredSaveDialog>(dialogAnswer), folder.filePath(QStringLiteral("Documents")),
        folder.filePath(QStringLiteral("Downloads")));

    QString downloads() const { return folder.filePath(QStringLiteral("Downloads")); }

    InventoryValuationController::Sources sources(std::shared_ptr<const Clock> clock)
    {
        InventoryValuationController::Sources s;
        s.products = [this](QString) -> QCoro::Task<QList<Product>> {
            ++productReads;
            if (holdReads) {
                auto gate = std::make_shared<ReadGate>();
                gates.append(gate);
                co_await qCoro(gate.get(), &ReadGate::opened);
            }
            if (failProducts)
                throw std::runtime_error("the catalogue could not be read");
            // A copy: the coroutine library moves from what it is given.
            QList<Product> copy = products;
            co_return copy;
        };
        s.costLayers = [this](QString) -> QCoro::Task<QList<CostLayer>> {
            QList<CostLayer> copy = layers;
            co_return copy;
        };
        s.movements = [this](QString) -> QCoro::Task<InventoryValuationController::Movements> {
            InventoryValuationController::Movements out;
            for (const InventoryMovement &m : movements)
                out.append(std::make_shared<const InventoryMovement>(m));
            co_return out;
        };
        s.clock = std::move(clock);
        s.files = [this]() -> FileExportService * { return files.get(); };
        return s;
    }

    static Product product(const QString &id, const QString &name, int stock, std::optional<double> cost = std::nullopt)
    {
        Product p;
        p.id = id;
        p.name = name;
        p.stock = stock;
        p.costPriceInPrimaryCurrency = cost;
        return p;
    }
    static CostLayer layer(const QString &productId, int remaining, double cost, qint64 createdMillis)
    {
        CostLayer l;
        l.id = productId + QStringLiteral("_l") + QString::number(createdMillis);
        l.productId = productId;
        l.remainingQuantity = remaining;
        l.initialQuantity = remaining;
        l.costInPrimaryCurrency = cost;
        l.createdAt = Timestamp::fromMillis(createdMillis);
        return l;
    }
    static InventoryMovement movement(const QString &productId, InventoryMovementType type, int change)
    {
        InventoryMovement m;
        m.id = productId + QStringLiteral("_m") + QString::number(change);
        m.productId = productId;
        m.type = type;
        m.quantityChange = change;
        return m;
    }
};

} // namespace norvale::test
