#pragma once

#include "core/base/clock.h"
#include "core/presentation/app_routes.h"
#include "core/providers/provider_container.h"
#include "features/reports/application/general_ledger_state.h"
#include "features/reports/domain/report_date_range.h"

#include <QAbstractTableModel>
#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QStackedLayout;
class QTableView;
class QVBoxLayout;

namespace norvale {

class FileExportService;
class GeneralLedgerController;
class ReportFreshnessBanner;
class ReportQuickRangeChips;
class RoleGuard;

// One account's lines as a table: a row per line in the account's order, then its totals row.
class LedgerAccountModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit LedgerAccountModel(LedgerAccount account, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static const QStringList &headers();
    // A debit or credit: the amount when above 0, else "-".
    static QString amountOrDash(double value);

private:
    LedgerAccount m_account;
};

// An account of the ledger as a card: badge, name, type and closing balance, the count of its
// lines; opened, its table (made on first opening).
class LedgerAccountCard : public QFrame {
    Q_OBJECT
public:
    LedgerAccountCard(LedgerAccount account, QWidget *parent = nullptr);
    const QString &accountCode() const { return m_account.accountCode; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    QPushButton *header() const { return m_header; }
    // Null until the card is first opened.
    QTableView *table() const { return m_table; }
    QString balanceText() const;

    static QString typeLabel(const QString &type);
    static QColor typeColour(const QString &type);

private:
    LedgerAccount m_account;
    QPushButton *m_header;
    QLabel *m_balance;
    QTableView *m_table = nullptr;
    bool m_expanded = false;
};

// The general ledger of a period: chips, the period and its quick buttons, the banners, the
// account filter, the balance summary and the accounts. It shows the states it is given and
// asks for loads through `load`; the screen wires it to the controller.
class GeneralLedgerView : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("دفتر الأستاذ العام");
    static inline const QString kNothingForPeriod = QStringLiteral("لا توجد قيود محاسبية للفترة المحددة");
    static inline const QString kNoLines = QStringLiteral("لا توجد قيود في هذه الفترة");
    static inline const QString kAllAccounts = QStringLiteral("جميع الحسابات");
    static inline const QString kBalanced = QStringLiteral("الدفتر متوازن ✅");
    static inline const QString kUnbalanced = QStringLiteral("الدفتر غير متوازن ⚠️");
    static inline const QString kExporting = QStringLiteral("جاري تصدير الدفتر...");
    static inline const QString kExported = QStringLiteral("تم تصدير الدفتر بنجاح");
    static inline const QString kExportFailed = QStringLiteral("فشل تصدير الدفتر");
    static inline const QString kSheet = QStringLiteral("دفتر الأستاذ");

    struct Services {
        std::shared_ptr<const Clock> clock;
        // Asks for the ledger of the period; does nothing without a shop.
        std::function<void(Timestamp start, Timestamp end)> load;
        // Where the export is saved; none: the export fails.
        std::function<FileExportService *()> files;
    };

    explicit GeneralLedgerView(Services services, QWidget *parent = nullptr);

    // Draws the state (and asks for nothing).
    void setState(const GeneralLedgerState &state);
    const GeneralLedgerState &state() const { return m_state; }

    // The period on show and its chip.
    const ReportDateRange &period() const { return m_period; }
    // Loads the ledger of the period on show.
    void reload();
    // The quick buttons' days: 0 today, 7, 30, 365.
    void chooseDays(int days);
    // A range picked on the calendar, first to last day.
    void pickRange(QDate first, QDate last);
    void openPicker();
    // Writes the shown ledger (all accounts or the one filtered) to a workbook; answers whether it
    // was saved.
    bool exportLedger();
    // The rows of the export, the headers' order.
    QList<QVariantList> exportRows() const;
    QString exportFileName() const;

    // For the tests and the screenshots.
    ReportQuickRangeChips *chips() const { return m_chips; }
    const QList<QPushButton *> &quickButtons() const { return m_quickButtons; }
    QPushButton *periodButton() const { return m_periodButton; }
    QPushButton *exportButton() const { return m_exportButton; }
    ReportFreshnessBanner *freshnessBanner() const { return m_banner; }
    QLabel *limitBanner() const { return m_limit; }
    QComboBox *accountFilter() const { return m_filter; }
    QLabel *summaryTitle() const { return m_summaryTitle; }
    QLabel *summaryTotals() const { return m_summaryTotals; }
    QLabel *activeCount() const { return m_activeCount; }
    QWidget *errorLine() const { return m_errorLine; }
    QPushButton *errorLineRetry() const { return m_errorRetry; }
    QList<LedgerAccountCard *> cards() const { return m_cards; }
    enum class Content { skeleton, error, empty, noLines, accounts };
    Content content() const { return m_content; }
    QWidget *contentWidget() const;
    std::optional<QString> selectedAccount() const { return m_selected; }
    void selectAccount(std::optional<QString> code);

private:
    void redraw();
    void setPeriod(ReportDateRange period);
    void fillFilter();
    void fillAccounts();
    QList<LedgerAccount> shownAccounts() const;

    Services m_services;
    GeneralLedgerState m_state;
    ReportDateRange m_period;
    std::optional<QString> m_selected;
    bool m_filling = false;

    ReportQuickRangeChips *m_chips;
    QPushButton *m_periodButton;
    QList<QPushButton *> m_quickButtons;
    QPushButton *m_exportButton;
    ReportFreshnessBanner *m_banner;
    QLabel *m_limit;
    QWidget *m_errorLine;
    QLabel *m_errorText;
    QPushButton *m_errorRetry;
    QWidget *m_ledgerTools;
    QComboBox *m_filter;
    QFrame *m_summary;
    QLabel *m_summaryIcon;
    QLabel *m_summaryTitle;
    QLabel *m_summaryTotals;
    QLabel *m_activeCount;
    QStackedLayout *m_pages;
    QWidget *m_skeleton;
    QWidget *m_errorPage;
    QLabel *m_errorPageText;
    QWidget *m_emptyPage;
    QWidget *m_noLinesPage;
    QWidget *m_accountsPage;
    QVBoxLayout *m_accountsColumn;
    QList<LedgerAccountCard *> m_cards;
    Content m_content = Content::empty;
};

// The owner's general ledger, behind the owner guard and the accounting module's gate, over the
// container's ledger controller and the current shop.
class GeneralLedgerScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kOff = QStringLiteral("هذه الميزة غير مفعّلة");
    static inline const QString kOffHint = QStringLiteral("فعّل الميزة من الإعدادات → الميزات الإضافية");

    GeneralLedgerScreen(ProviderContainer &container, AppAccess access, QWidget *parent = nullptr);

    RoleGuard *guard() const { return m_guard; }
    // The view while the guard and the gate let it show, else null.
    GeneralLedgerView *view() const { return m_view; }

private:
    QWidget *buildGated(QWidget *parent);

    ProviderContainer &m_container;
    AppAccess m_access;
    RoleGuard *m_guard;
    QPointer<GeneralLedgerView> m_view;
    std::shared_ptr<GeneralLedgerController> m_controller;
};

// The page of a report whose feature is switched off: its title over "🔒".
QWidget *reportFeatureOffPage(const QString &title, QWidget *parent);

} // namespace norvale
