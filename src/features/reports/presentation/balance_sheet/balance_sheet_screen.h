#pragma once

#include "core/base/clock.h"
#include "core/presentation/app_routes.h"
#include "core/providers/provider_container.h"
#include "features/reports/application/balance_sheet_controller.h"
#include "features/reports/presentation/statements/statement_page.h"

#include <QDate>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <memory>

class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace norvale {

// How a ratio reads on the sheet: two decimals, "Infinity" on a zero denominator.
QString balanceRatioText(double ratio);

// The balance sheet of the controller's as-of day for one shop: the date card, the notice for a
// past day, the imbalance banner, the sheet card with its sections and total band, and the ratios.
class BalanceSheetView : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("قائمة المركز المالي");
    static inline const QString kPastDay =
        QStringLiteral("⚠️ المخزون والذمم بأرصدة اليوم، والنقدية ورأس المال كما في التاريخ المختار");
    static inline const QString kBalanced = QStringLiteral("الميزانية متوازنة ✓");
    static inline const QString kImbalanced = QStringLiteral("الميزانية غير متوازنة");

    struct Services {
        std::shared_ptr<BalanceSheetController> controller;
        QString shopId;
        std::shared_ptr<const Clock> clock;
    };

    explicit BalanceSheetView(Services services, QWidget *parent = nullptr);

    void reload();
    // A picked day means the whole of that Iraq day.
    void pickDay(QDate day);
    void openPicker();

    enum class Content { skeleton, error, empty, sheet };
    Content content() const { return m_content; }
    QLabel *dateLabel() const { return m_date; }
    QPushButton *changeButton() const { return m_change; }
    // The notice under the date card for a day before today, or null.
    QLabel *pastDayNotice() const { return m_notice; }
    // The banner above the card when the sheet does not balance, or null.
    QFrame *imbalanceBanner() const { return m_banner; }
    StatementCard *sheetCard() const { return m_card; }
    QLabel *badge() const { return m_badge; }
    // The value of the ratio card captioned `caption`, or null; its "colour" property names its colour.
    QLabel *ratioValue(const QString &caption) const;

private:
    void redraw();
    void fillSheet(const BalanceSheetData &data);
    QWidget *ratioCard(const QString &caption, const QString &icon, const QString &value, const QColor &colour);

    Services m_services;
    Content m_content = Content::empty;
    QStackedLayout *m_pages;
    QWidget *m_skeleton;
    QWidget *m_errorPage;
    QVBoxLayout *m_errorColumn;
    QWidget *m_contentPage;
    QLabel *m_date;
    QPushButton *m_change;
    QVBoxLayout *m_body;
    QPointer<QWidget> m_bodyWidget;
    QPointer<QLabel> m_notice;
    QPointer<QFrame> m_banner;
    QPointer<StatementCard> m_card;
    QPointer<QLabel> m_badge;
};

// The balance sheet for the owner, behind the shop, role and accounting gates, over a fresh
// controller of the container's for the current shop.
class BalanceSheetScreen : public QWidget {
    Q_OBJECT
public:
    BalanceSheetScreen(ProviderContainer &container, AppAccess access, QWidget *parent = nullptr);

    StatementGates *gates() const { return m_gates; }
    BalanceSheetView *view() const { return m_view; }

private:
    ProviderContainer &m_container;
    StatementGates *m_gates;
    QPointer<BalanceSheetView> m_view;
};

} // namespace norvale
