#pragma once

#include "core/base/clock.h"
#include "core/presentation/app_routes.h"
#include "core/providers/provider_container.h"
#include "features/reports/application/trial_balance_state.h"

#include <QDate>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QGridLayout;
class QLabel;
class QPushButton;
class QStackedLayout;
class QFrame;

namespace norvale {

class ReportFreshnessBanner;
class RoleGuard;
class TrialBalanceController;

// The trial balance as of the end of a day: the banners, the header with its day and balance
// chip, the window it covers, the balance status, the rows grouped by type and the totals. It
// shows the states it is given and asks for loads through `load`.
class TrialBalanceView : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("ميزان المراجعة");
    static inline const QString kNoData = QStringLiteral("ما في بيانات لهذا التاريخ");
    static inline const QString kBalanced = QStringLiteral("ميزان المراجعة متوازن");
    static inline const QString kUnbalanced = QStringLiteral("ميزان المراجعة غير متوازن");
    static inline const QString kOpenLedger = QStringLiteral("افتح دفتر الأستاذ للمراجعة ←");

    struct Services {
        std::shared_ptr<const Clock> clock;
        // Asks for the trial balance as of the instant; does nothing without a shop.
        std::function<void(Timestamp asOf)> load;
        // Opens the general ledger over this screen.
        std::function<void()> openLedger;
    };

    explicit TrialBalanceView(Services services, QWidget *parent = nullptr);

    void setState(const TrialBalanceState &state);
    const TrialBalanceState &state() const { return m_state; }

    // The as-of instant asked for: the end of an Iraq day, so that day counts whole.
    Timestamp asOf() const { return m_asOf; }
    void reload();
    // A day picked on the calendar.
    void pickDay(QDate day);
    void openPicker();

    static QString groupLabel(const QString &type);

    enum class Content { skeleton, error, empty, rows };
    Content content() const { return m_content; }
    QWidget *contentWidget() const;
    QPushButton *asOfButton() const { return m_asOfButton; }
    QLabel *balanceChip() const { return m_chip; }
    QLabel *windowLine() const { return m_window; }
    QLabel *statusTitle() const { return m_statusTitle; }
    QLabel *difference() const { return m_difference; }
    QPushButton *ledgerLink() const { return m_link; }
    ReportFreshnessBanner *freshnessBanner() const { return m_banner; }
    QLabel *limitBanner() const { return m_limit; }
    // A failed run while a result stays on show: the error and a retry above it.
    QWidget *errorLine() const { return m_errorLine; }
    QPushButton *errorLineRetry() const { return m_errorRetry; }
    QLabel *totalDebits() const { return m_totalDebits; }
    QLabel *totalCredits() const { return m_totalCredits; }
    // The list as shown, top to bottom: group bands as {label}, rows as {name, code, debit, credit}.
    QList<QStringList> shownRows() const { return m_shownRows; }

private:
    void redraw();
    void fillRows();

    Services m_services;
    TrialBalanceState m_state;
    Timestamp m_asOf;
    ReportFreshnessBanner *m_banner;
    QLabel *m_limit;
    QWidget *m_errorLine;
    QLabel *m_errorLineText;
    QPushButton *m_errorRetry;
    QPushButton *m_asOfButton;
    QLabel *m_chip;
    QLabel *m_window;
    QFrame *m_status;
    QLabel *m_statusIcon;
    QLabel *m_statusTitle;
    QLabel *m_difference;
    QPushButton *m_link;
    QWidget *m_rowsHolder;
    QGridLayout *m_grid;
    QLabel *m_totalDebits;
    QLabel *m_totalCredits;
    QStackedLayout *m_pages;
    QWidget *m_skeleton;
    QWidget *m_errorPage;
    QLabel *m_errorText;
    QWidget *m_emptyPage;
    QWidget *m_resultPage;
    QList<QStringList> m_shownRows;
    Content m_content = Content::empty;
};

// The owner's trial balance behind the owner guard and the accounting module's gate, over the
// container's controller and the current shop; its ledger link pushes `ledgerPage`.
class TrialBalanceScreen : public QWidget {
    Q_OBJECT
public:
    using PageFactory = std::function<QWidget *(QWidget *parent)>;

    TrialBalanceScreen(ProviderContainer &container, AppAccess access, PageFactory ledgerPage,
                       QWidget *parent = nullptr);

    RoleGuard *guard() const { return m_guard; }
    TrialBalanceView *view() const { return m_view; }

private:
    QWidget *buildGated(QWidget *parent);
    void openLedger();

    ProviderContainer &m_container;
    AppAccess m_access;
    PageFactory m_ledgerPage;
    RoleGuard *m_guard;
    QPointer<TrialBalanceView> m_view;
    std::shared_ptr<TrialBalanceController> m_controller;
};

} // namespace norvale
