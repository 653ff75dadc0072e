#pragma once

#include "core/base/clock.h"
#include "features/reports/application/aged_report_controller.h"
#include "shared/features/feature_gate.h"

#include <QDate>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QBoxLayout;
class QFrame;
class QGridLayout;
class QLabel;
class QPushButton;
class QStackedLayout;
class QTableWidget;
class QVBoxLayout;

namespace norvale {

class CurrentShopSource;
class ProviderContainer;
class ReportTitleBar;

// The aged receivables and payables as the controller gives them: the two modes, the as-of day,
// the summary and the ageing table. It draws the states it is given and sends the user's choices.
class AgedReportView : public QWidget {
    Q_OBJECT
public:
    static inline const QString kReceivablesTitle = QStringLiteral("📅 أعمار الذمم المدينة");
    static inline const QString kPayablesTitle = QStringLiteral("📅 أعمار الذمم الدائنة");
    static inline const QString kNoBalances = QStringLiteral("ما في أرصدة");

    AgedReportView(std::shared_ptr<AgedReportController> controller, QString shopId,
                   std::shared_ptr<const Clock> clock, QWidget *parent = nullptr);

    // The mode buttons, as a tap does: the type set, then a run.
    void chooseType(const QString &type);
    // A day picked in the calendar: the end of that Iraq day becomes the as-of instant.
    void pickDay(QDate day);
    void openPicker();
    void redraw();

    enum class Content { loading, error, noData, report };
    Content content() const { return m_content; }
    ReportTitleBar *titleBar() const { return m_bar; }
    QPushButton *receivablesButton() const { return m_receivables; }
    QPushButton *payablesButton() const { return m_payables; }
    QLabel *asOfLabel() const { return m_asOf; }
    QPushButton *changeButton() const { return m_change; }
    QLabel *totalTile() const { return m_total; }
    QLabel *currentTile() const { return m_current; }
    QLabel *overdueTile() const { return m_overdue; }
    QLabel *countTile() const { return m_count; }
    QTableWidget *table() const { return m_table; }
    QWidget *errorView() const { return m_errorPage; }
    // The texts of a table row (name without the dot).
    QStringList rowTexts(int row) const;
    QString riskOfRow(int row) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    static constexpr int kNarrowWidth = 600;
    void build();
    void placeTiles();
    void fillTable(const AgedReportData &data);
    void styleTypeButton(QPushButton *button, bool selected, const QString &colour);

    std::shared_ptr<AgedReportController> m_controller;
    QString m_shopId;
    std::shared_ptr<const Clock> m_clock;
    Content m_content = Content::noData;
    QList<QString> m_risks;

    ReportTitleBar *m_bar = nullptr;
    QStackedLayout *m_pages = nullptr;
    QWidget *m_loadingPage = nullptr;
    QWidget *m_errorPage = nullptr;
    QLabel *m_errorText = nullptr;
    QWidget *m_bodyPage = nullptr;
    QPushButton *m_receivables = nullptr;
    QPushButton *m_payables = nullptr;
    QLabel *m_asOf = nullptr;
    QPushButton *m_change = nullptr;
    QWidget *m_noData = nullptr;
    QWidget *m_summary = nullptr;
    QLabel *m_total = nullptr;
    QLabel *m_current = nullptr;
    QLabel *m_overdue = nullptr;
    QLabel *m_count = nullptr;
    QGridLayout *m_tiles = nullptr;
    QBoxLayout *m_types = nullptr;
    QList<QFrame *> m_tileFrames;
    std::optional<bool> m_narrowTiles;
    QTableWidget *m_table = nullptr;
};

// The aged report of the current shop behind the accounting module's gate; "اختار متجر" without
// a shop. Each opening has its own controller and starts from receivables as of today.
class AgedReportScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kOffTitle = QStringLiteral("تقرير أعمار الديون");
    static inline const QString kOff = QStringLiteral("هذه الميزة غير مفعّلة");
    static inline const QString kOffHint = QStringLiteral("فعّل الميزة من الإعدادات → الميزات الإضافية");
    static inline const QString kChooseShop = QStringLiteral("اختار متجر");

    AgedReportScreen(CurrentShopSource *shop, std::shared_ptr<AgedReportController> controller,
                     std::shared_ptr<const Clock> clock, QWidget *parent = nullptr);
    AgedReportScreen(ProviderContainer &container, QWidget *parent = nullptr);
    ~AgedReportScreen() override;

    // The view while a shop is known, else null.
    AgedReportView *view() const { return m_view; }
    FeatureGate *gate() const { return m_gate; }
    AgedReportController *controller() const { return m_controller.get(); }

private:
    void followShop();

    CurrentShopSource *m_shop;
    std::shared_ptr<AgedReportController> m_controller;
    std::shared_ptr<const Clock> m_clock;
    std::function<void()> m_release;
    QStackedLayout *m_pages = nullptr;
    QWidget *m_noShop = nullptr;
    QPointer<AgedReportView> m_view;
    QPointer<FeatureGate> m_gate;
    QString m_shopId;
};

} // namespace norvale
