#pragma once

#include "features/reports/presentation/hub/report_catalogue.h"
#include "features/reports/presentation/hub/report_screens.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace norvale {

class ReportSection;

// The one door to the shop's reports: for the shop's owner and its managers, the quick reports,
// the additional reports grouped by theme (some only while a shop feature is on) and the
// accountants' reports. A row opens its report as a page above the hub. The hub reads no
// business figures itself.
class ComprehensiveReportsScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("التقارير");
    static inline const QString kRefusal =
        QStringLiteral("غير مصرح لك بعرض تقارير الأعمال الشاملة. هذا القسم متاح للمدير وصاحب العمل فقط.");

    ComprehensiveReportsScreen(ReportAccess access, ReportScreens screens, QWidget *parent = nullptr);

    enum class View { loading, refused, reports };
    View view() const { return m_view; }
    bool additionalExpanded() const { return m_additionalExpanded; }
    bool accountingExpanded() const { return m_accountingExpanded; }

    QToolButton *backButton() const { return m_back; }
    QPushButton *refusalBackButton() const { return m_refusalBack; }
    QLabel *refusalLabel() const { return m_refusalText; }
    ReportSection *quickSection() const { return m_quick; }
    ReportSection *additionalSection() const { return m_additional; }
    ReportSection *accountingSection() const { return m_accounting; }

    // Opens the report's screen, behind the access rule, as a page above the hub.
    void openReport(const QString &key);

Q_SIGNALS:
    // The way back where the hub is not a page pushed over another.
    void backRequested();

private:
    void refresh();
    void buildReports(const QVariantMap &shopFeatures);
    void addRows(ReportSection *section, const QList<ReportDefinition> &reports);
    QList<ReportDefinition> given(const QList<ReportDefinition> &reports) const;
    void goBack();

    ReportAccess m_access;
    ReportScreens m_screens;
    View m_view = View::loading;
    // Both sections start shut at each opening and keep their state while a report is open.
    bool m_additionalExpanded = false;
    bool m_accountingExpanded = false;
    QToolButton *m_back = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_refusal = nullptr;
    QLabel *m_refusalText = nullptr;
    QPushButton *m_refusalBack = nullptr;
    QWidget *m_scroller = nullptr;
    QPointer<QWidget> m_column;
    ReportSection *m_quick = nullptr;
    ReportSection *m_additional = nullptr;
    ReportSection *m_accounting = nullptr;
};

} // namespace norvale
