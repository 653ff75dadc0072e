#pragma once

#include "core/data/delta_stream.h"
#include "core/providers/provider_container.h"
#include "features/brands/domain/brand.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class BrandRepository;
class CurrentEmployeeSource;
class CurrentShopSource;

// The current shop's brand list for the screens, and brand creation guarded against a name the
// list already holds. Brands are managed as the rest of the catalogue: only the current shop's
// owner account or a manager creates, changes or deletes one.
class BrandController : public QObject {
    Q_OBJECT
public:
    struct BrandsState {
        enum class Status { loading, data, error };
        Status status = Status::loading;
        QList<Brand> brands;
        QString error;
        // The failure itself, for the screen's friendly message; null unless the status is error.
        std::exception_ptr exception;
    };

    static inline const QString kShopRequiredToCreate = QStringLiteral("Shop ID is required to create brand");
    static inline const QString kShopRequiredToDelete = QStringLiteral("Shop ID is required to delete brand");
    static inline const QString kNotAllowed = QStringLiteral("ما عندك صلاحية إدارة العلامات التجارية");

    // Who is asking: the account's employee record and the account's id (none while signed out).
    // Without them no change is allowed.
    struct Access {
        QPointer<CurrentEmployeeSource> employee;
        std::function<std::optional<QString>()> accountId;
    };

    BrandController(std::shared_ptr<BrandRepository> repository, CurrentShopSource *shop, Access access,
                    QObject *parent = nullptr);
    ~BrandController() override;

    const BrandsState &state() const { return m_state; }
    std::optional<QString> shopId() const { return m_shopId; }

    // Follows the current shop's brands: one empty list without a shop. Runs again by itself when
    // the current shop changes.
    void build();

    // Whether the signed-in account may create, change and delete the current shop's brands.
    bool mayManage() const;

    // Each change below throws AppError kNotAllowed, before anything is written, unless mayManage.
    // The new brand's id, or none when it was not stored. Throws AppError without a shop, and with
    // the duplicate message when the list holds the name in any letter case.
    std::optional<QString> createBrand(const QString &name, const std::optional<QString> &description = std::nullopt,
                                       const std::optional<QString> &logoUrl = std::nullopt);
    // Throws AppError when the change was not stored, so a screen never reports a lost edit as
    // saved.
    void updateBrand(const Brand &brand);
    // Throws AppError without a shop.
    QCoro::Task<void> deleteBrand(QString brandId);
    // Whether a listed brand has this name, letter case aside.
    bool isNameExists(const QString &name) const;

Q_SIGNALS:
    void stateChanged();

private:
    void setState(BrandsState state);
    void ensureMayManage() const;

    std::shared_ptr<BrandRepository> m_repository;
    QPointer<CurrentShopSource> m_shop;
    Access m_access;
    std::optional<QString> m_shopId;
    std::shared_ptr<DeltaChannel<QList<Brand>>> m_stream;
    DeltaSubscription m_subscription;
    BrandsState m_state;
    bool m_built = false;
};

// Built with the container's brand repository, current shop, the account's employee record and
// the sign-in; kept while the container lives.
extern const Provider<BrandController> brandControllerProvider;

} // namespace norvale
