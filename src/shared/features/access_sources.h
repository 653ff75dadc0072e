#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvale {

// What the gates need to know about the current shop, the signed-in account and its employee
// record. The shop, sign-in and employee services implement these; until they do, the Manual*
// sources below serve the gallery and the tests.

enum class LoadStatus { loading, failed, loaded };

struct ShopAccess {
    QString id;
    QString ownerId;
    // Feature key to flag; a missing key counts as off.
    QVariantMap shopFeatures;
    // The currency code of the shop's prices.
    QString primaryCurrency = QStringLiteral("IQD");
};

// The current shop: while loading, after an error, and when nobody is signed in there is none.
struct ShopState {
    LoadStatus status = LoadStatus::loading;
    std::optional<ShopAccess> shop;

    static ShopState loading() { return {LoadStatus::loading, std::nullopt}; }
    static ShopState failed() { return {LoadStatus::failed, std::nullopt}; }
    static ShopState none() { return {LoadStatus::loaded, std::nullopt}; }
    static ShopState of(ShopAccess shop) { return {LoadStatus::loaded, std::move(shop)}; }
};

// The signed-in account's employee record. Loaded without a record means none was found (or the
// lookup gave nothing). `shopId` names the shop the record belongs to; a record of another shop
// than the one loaded says nothing of the account's rights in the loaded one.
struct EmployeeState {
    LoadStatus status = LoadStatus::loading;
    std::optional<QString> roleText;
    std::optional<QString> shopId;

    static EmployeeState loading() { return {LoadStatus::loading, std::nullopt, std::nullopt}; }
    // With a shop id: the record of that shop is not active.
    static EmployeeState failed(std::optional<QString> shopId = std::nullopt)
    {
        return {LoadStatus::failed, std::nullopt, std::move(shopId)};
    }
    static EmployeeState noRecord() { return {LoadStatus::loaded, std::nullopt, std::nullopt}; }
    static EmployeeState withRole(QString role, std::optional<QString> shopId = std::nullopt)
    {
        return {LoadStatus::loaded, std::move(role), std::move(shopId)};
    }
};

class CurrentShopSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual ShopState shopState() const = 0;
    // Reads the shop again from the beginning (the main screen's retry after a failure). A source
    // whose state is set by hand has nothing to read.
    virtual void reload() {}
Q_SIGNALS:
    void shopStateChanged();
};

class CurrentEmployeeSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual EmployeeState employeeState() const = 0;
Q_SIGNALS:
    void employeeStateChanged();
};

class SignedInAccountSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The account id, or nothing while nobody is signed in.
    virtual std::optional<QString> accountId() const = 0;
Q_SIGNALS:
    void accountChanged();
};

// In-memory sources whose state is set by hand.
class ManualShopSource final : public CurrentShopSource {
    Q_OBJECT
public:
    explicit ManualShopSource(ShopState state = ShopState::loading(), QObject *parent = nullptr);
    ShopState shopState() const override { return m_state; }
    void setShopState(ShopState state);

private:
    ShopState m_state;
};

class ManualEmployeeSource final : public CurrentEmployeeSource {
    Q_OBJECT
public:
    explicit ManualEmployeeSource(EmployeeState state = EmployeeState::loading(), QObject *parent = nullptr);
    EmployeeState employeeState() const override { return m_state; }
    void setEmployeeState(EmployeeState state);

private:
    EmployeeState m_state;
};

class ManualAccountSource final : public SignedInAccountSource {
    Q_OBJECT
public:
    explicit ManualAccountSource(std::optional<QString> accountId = std::nullopt, QObject *parent = nullptr);
    std::optional<QString> accountId() const override { return m_accountId; }
    void setAccountId(std::optional<QString> accountId);

private:
    std::optional<QString> m_accountId;
};

} // namespace norvale
