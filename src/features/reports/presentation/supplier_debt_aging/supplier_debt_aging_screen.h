#pragma once

#include "features/suppliers/domain/supplier.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QProgressBar;
class QStackedLayout;
class QVBoxLayout;

namespace norvale {

class CurrentShopSource;
class ProviderContainer;

// A supplier the shop owes money, as the debts page lists it.
struct SupplierDebtRow {
    QString name;
    QString phone;  // empty when none
    double amount = 0;

    // The supplier's share of the total: 0 when the total is 0.
    double shareOf(double total) const { return total > 0 ? amount / total : 0; }
    // "37.5%".
    static QString shareText(double share);
    // The suppliers with a balance above 0, largest first.
    static QList<SupplierDebtRow> rowsOf(const QList<Supplier> &suppliers);
};

// What the shop owes its suppliers right now: the total, the number of suppliers owed, and one
// card per supplier with its share of the total. A read that failed shows the error with a
// retry, never "nothing owed"; without a shop the page says the shop's data did not load.
class SupplierDebtAgingScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("ديون الموردين");
    static inline const QString kNoShop = QStringLiteral("ما انتحمّلت بيانات المحل");
    static inline const QString kRetry = QStringLiteral("إعادة المحاولة");

    struct Services {
        CurrentShopSource *shop = nullptr;
        // The shop's suppliers; a failure is thrown.
        std::function<QCoro::Task<QList<Supplier>>(QString shopId)> suppliers;
    };

    SupplierDebtAgingScreen(Services services, QWidget *parent = nullptr);
    // Over the application's current shop and supplier repository.
    SupplierDebtAgingScreen(ProviderContainer &container, QWidget *parent = nullptr);
    ~SupplierDebtAgingScreen() override;

    void load();

    enum class Content { loading, error, noShop, rows, empty };
    Content content() const { return m_content; }
    const QList<SupplierDebtRow> &rows() const { return m_rows; }
    double total() const { return m_total; }
    QLabel *totalValue() const { return m_totalValue; }
    QLabel *countValue() const { return m_countValue; }
    QLabel *errorText() const { return m_errorText; }
    QPushButton *retryButton() const { return m_retry; }
    // Each card's name, phone, amount and share labels, and its bar.
    struct Card {
        QLabel *name;
        QLabel *phone;
        QLabel *amount;
        QLabel *share;
        QProgressBar *bar;
    };
    const QList<Card> &cards() const { return m_cards; }

private:
    void build();
    QCoro::Task<void> run(QPointer<SupplierDebtAgingScreen> self, QString shopId);
    void showContent(Content content);
    void fillRows();

    Services m_services;
    QList<SupplierDebtRow> m_rows;
    double m_total = 0;
    Content m_content = Content::empty;
    bool m_loaded = false;
    int m_run = 0;

    QStackedLayout *m_pages = nullptr;
    QWidget *m_loadingPage = nullptr;
    QWidget *m_errorPage = nullptr;
    QLabel *m_errorText = nullptr;
    QPushButton *m_retry = nullptr;
    QWidget *m_noShopPage = nullptr;
    QWidget *m_rowsPage = nullptr;
    QVBoxLayout *m_rowsColumn = nullptr;
    QLabel *m_totalValue = nullptr;
    QLabel *m_countValue = nullptr;
    QWidget *m_emptyPage = nullptr;
    QList<Card> m_cards;
};

} // namespace norvale
