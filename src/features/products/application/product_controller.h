#pragma once

#include "core/providers/provider_container.h"
#include "features/products/domain/product.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace norvale {

class Clock;
class CurrentShopSource;
class FileExportService;
class ProductRepository;

// Adds, updates, deletes and exports the current shop's products for the screens and the
// assistant. Its state carries no value: idle, busy, or failed with the message to show. Nothing
// is thrown to the caller; each writer answers whether it succeeded.
class ProductController : public QObject {
    Q_OBJECT
public:
    struct State {
        enum class Status { Data, Loading, Error };
        Status status = Status::Data;
        QString message;
    };

    // What addProduct takes: the form's fields.
    struct NewProduct {
        QString name;
        PriceMap pricesIqd;
        double cost = 0;
        int stock = 0;
        std::optional<QString> unit;
        std::optional<QString> category;
        std::optional<QString> model;
        std::optional<QString> material;
        std::optional<QString> partNumber;
        QStringList fitment;
        std::optional<QDateTime> expiryDate;
        std::optional<QString> batchNumber;
    };

    // The controller works for the shop `shop` holds and starts idle again whenever that shop
    // changes, as a controller made anew for it would.
    ProductController(std::shared_ptr<ProductRepository> repository, CurrentShopSource *shop,
                      std::shared_ptr<FileExportService> files, const Clock &clock, QObject *parent = nullptr);
    ~ProductController() override;

    const State &state() const { return m_state; }
    const std::optional<QString> &shopId() const { return m_shopId; }

    // Stock above 0 enters with its opening cost layer and movement; a cost of 0 or less is
    // recorded as unknown instead of inventing one.
    QCoro::Task<bool> addProduct(NewProduct input);
    QCoro::Task<bool> updateProduct(Product product);
    QCoro::Task<bool> deleteProduct(QString productId);
    // None when the file was saved, else the message to show.
    QCoro::Task<std::optional<QString>> exportProductsToExcel();

    // The sheet's headers, and one product's row, in the export's column order.
    static QStringList exportHeaders();
    static QVariantList exportRow(const Product &product);

Q_SIGNALS:
    void stateChanged();

private:
    void followShop();
    void setState(State::Status status, QString message = {});

    std::shared_ptr<ProductRepository> m_repository;
    QPointer<CurrentShopSource> m_shop;
    std::shared_ptr<FileExportService> m_files;
    const Clock &m_clock;
    std::optional<QString> m_shopId;
    State m_state;
};

extern const Provider<ProductController> productControllerProvider;

} // namespace norvale
