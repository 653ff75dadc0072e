#pragma once

#include "features/clients/domain/client.h"
#include "features/installments/domain/installment_plan.h"
#include "features/loyalty/domain/loyalty_account.h"
#include "features/online_store/domain/buyer_profile.h"
#include "features/sales/domain/sale.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace norvale {

// The parts of the customer hub's pages.

// A card with a blue bold title, a divider and its rows.
class SectionCard final : public QWidget {
    Q_OBJECT
public:
    SectionCard(const QString &title, QWidget *parent = nullptr);
    void addRow(QWidget *row);

private:
    QVBoxLayout *m_rows;
};

// A centred grey icon over centred grey lines: every empty, missing or failed state of a page.
class EmptyTab final : public QWidget {
    Q_OBJECT
public:
    EmptyTab(const QString &icon, const QStringList &lines, QWidget *parent = nullptr);
};

// One row: the label and ":" in grey, then the value in bold.
QWidget *_kv(const QString &label, const QString &value, QWidget *parent = nullptr);

// One installment plan: its status, a bar of what is paid, the amounts and the late count.
class PlanCard final : public QWidget {
    Q_OBJECT
public:
    explicit PlanCard(const InstallmentPlan &plan, QWidget *parent = nullptr);
    // The bar's fill: (down payment + paid) over the total, within 0..1; 0 without a total.
    static double progressOf(const InstallmentPlan &plan);
};

// A page that loads what it shows each time it is shown (never cached), with a spinner meanwhile.
class LoadingTab : public QWidget {
    Q_OBJECT
public:
    explicit LoadingTab(QWidget *parent = nullptr);
    void reload();
    // Whether a load is running.
    bool isLoading() const { return m_loading; }

protected:
    // The page's content once loaded; may throw, which shows `failure`.
    virtual QCoro::Task<QWidget *> load() = 0;
    virtual QWidget *failure(const std::exception &error) = 0;
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> run(int generation);
    void setContent(QWidget *content);

    QVBoxLayout *m_column;
    QWidget *m_content = nullptr;
    int m_generation = 0;
    bool m_loading = false;
};

class InfoTab final : public QWidget {
    Q_OBJECT
public:
    InfoTab(QWidget *parent = nullptr);
    void setClient(const Client &client, std::function<void()> onEdit);

private:
    QVBoxLayout *m_column;
    QWidget *m_content = nullptr;
};

class AccountTab final : public QWidget {
    Q_OBJECT
public:
    AccountTab(std::function<void()> pay, std::function<void()> statement, QWidget *parent = nullptr);
    void setClient(const Client &client);

private:
    QWidget *m_balance;
    QVBoxLayout *m_balanceRows;
};

class InstallmentsTab final : public LoadingTab {
    Q_OBJECT
public:
    using Source = std::function<QCoro::Task<QList<InstallmentPlan>>(QString clientId, QString shopId)>;
    InstallmentsTab(QString clientId, QString shopId, Source plans, QWidget *parent = nullptr);

protected:
    QCoro::Task<QWidget *> load() override;
    QWidget *failure(const std::exception &error) override;

private:
    QString m_clientId, m_shopId;
    Source m_plans;
};

class PurchasesTab final : public LoadingTab {
    Q_OBJECT
public:
    using Source = std::function<QCoro::Task<QList<Sale>>(QString shopId, QString clientId)>;
    PurchasesTab(QString clientId, QString shopId, Source sales, QWidget *parent = nullptr);
    // "× 3" for 3.0, "× 0.25" for 0.25.
    static QString quantityText(double quantity);

protected:
    QCoro::Task<QWidget *> load() override;
    QWidget *failure(const std::exception &error) override;

private:
    QString m_clientId, m_shopId;
    Source m_sales;
};

class OnlineTab final : public LoadingTab {
    Q_OBJECT
public:
    using Source = std::function<QCoro::Task<QList<BuyerProfile>>(QString shopId)>;
    OnlineTab(QString shopId, Source buyers, QWidget *parent = nullptr);
    void setClient(const Client &client);

    // The buyers whose phone is the client's number: the two keys (the canonical mobile number,
    // else the digits) must be equal. A shorter number is another number: "4567" never matches a
    // phone that merely ends in it, so no other buyer's name and address is shown.
    static QList<BuyerProfile> _findBuyersByPhone(const QList<BuyerProfile> &buyers, const QString &phone);
    static QString phoneKey(const QString &phone);

protected:
    QCoro::Task<QWidget *> load() override;
    QWidget *failure(const std::exception &error) override;

private:
    QString m_shopId;
    Source m_buyers;
    std::optional<Client> m_client;
};

class LoyaltyTab final : public LoadingTab {
    Q_OBJECT
public:
    using Source = std::function<QCoro::Task<std::optional<LoyaltyAccount>>(QString shopId, QString clientId)>;
    LoyaltyTab(QString clientId, QString shopId, Source account, QWidget *parent = nullptr);

protected:
    QCoro::Task<QWidget *> load() override;
    QWidget *failure(const std::exception &error) override;

private:
    QString m_clientId, m_shopId;
    Source m_account;
};

} // namespace norvale
