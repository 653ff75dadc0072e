#pragma once

#include "core/base/clock.h"
#include "core/providers/provider_container.h"
#include "features/reports/domain/variant_performance_state.h"

#include <QDate>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>

class QGridLayout;
class QLabel;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace norvale {

class CompactMetricCard;
class CurrentShopSource;
class ReportDataNotice;
class ReportQuickRangeChips;
class VariantPerformanceController;

// One product's expandable row: its stock badge, name, counts, revenue and sell-through, and
// under it, once opened, one line per variant.
class VariantProductRow : public QWidget {
    Q_OBJECT
public:
    VariantProductRow(const ProductVariantPerformance &row, QWidget *parent = nullptr);

    QString badgeText() const;
    QString title() const;
    QString subtitle() const;
    QString trailingText() const;
    bool isExpanded() const;
    void setExpanded(bool expanded);
    QToolButton *toggle() const { return m_toggle; }
    // The letters in the variants' circles, in order.
    QStringList variantInitials() const;
    // The variants' lines, "displayName|details|sold|revenue" each.
    QStringList variantLines() const;

private:
    QLabel *m_badge;
    QLabel *m_title;
    QLabel *m_subtitle;
    QLabel *m_revenue;
    QLabel *m_rate;
    QToolButton *m_toggle;
    QWidget *m_variants;
    QList<QLabel *> m_initials;
    QStringList m_lines;
};

// The page the hub's "أداء المقاسات والألوان" opens: the current shop's variant performance for
// a period, with its header, four metric cards, the sizes and colours, and the products with their
// variants. Its first load is the highlighted month; a picked range marks "مخصص".
class VariantPerformanceScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("أداء المتغيرات");
    static inline const QString kPickTooltip = QStringLiteral("اختيار الفترة");
    static inline const QString kNoShop = QStringLiteral("لم يتم العثور على المتجر");
    static inline const QString kError = QStringLiteral("حدث خطأ. يرجى التحقق من اتصالك بالإنترنت.");
    static inline const QString kNoData = QStringLiteral("لا توجد بيانات");
    static inline const QString kNoProducts = QStringLiteral("لا توجد منتجات بمتغيرات");

    VariantPerformanceScreen(ProviderContainer &container, CurrentShopSource *shop, QWidget *parent = nullptr);
    ~VariantPerformanceScreen() override;

    enum class Body { shopLoading, shopError, noShop, loading, error, noReport, report };
    Body body() const { return m_body; }

    // A range picked by hand: its Iraq days loaded, and "مخصص" marked.
    void pickDays(QDate first, QDate last);
    void openPicker();

    VariantPerformanceController *controller() const { return m_controller.get(); }
    ReportQuickRangeChips *chips() const { return m_chips; }
    QToolButton *rangeButton() const { return m_rangeButton; }
    QWidget *errorView() const { return m_errorView; }
    QLabel *shopMessage() const { return m_shopMessage; }
    ReportDataNotice *dataNotice() const { return m_notice; }
    // The header's lines: the period, the counts and the total.
    QStringList headerLines() const;
    // The metric cards' labels and values, in order.
    QStringList metricLabels() const;
    QStringList metricValues() const;
    int metricColumns() const { return m_columns; }
    // Null when the report has no such group.
    QWidget *sizeSection() const { return m_sizeSection; }
    QWidget *colorSection() const { return m_colorSection; }
    // The lines of a group list, "value|counts|revenue|share" each.
    QStringList sizeLines() const { return m_sizeLines; }
    QStringList colorLines() const { return m_colorLines; }
    QList<VariantProductRow *> productRows() const { return m_rows; }
    // Null unless the report has no products.
    QLabel *noProductsBox() const { return m_noProducts; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void onShop();
    void build(const QString &shopId);
    void redraw();
    void showReport(const VariantPerformanceState &state);
    QWidget *attributeSection(const QString &title, const QString &icon, const QList<AttributePerformance> &groups,
                              QStringList &lines, QWidget *parent);
    void layoutMetrics();
    void reloadCurrent();

    ProviderContainer &m_container;
    QPointer<CurrentShopSource> m_shop;
    std::shared_ptr<const Clock> m_clock;
    std::shared_ptr<VariantPerformanceController> m_controller;
    Body m_body = Body::shopLoading;
    QStackedWidget *m_pages;
    QWidget *m_shopLoading;
    QLabel *m_shopMessage;
    QWidget *m_reportPage;
    QToolButton *m_rangeButton = nullptr;
    ReportQuickRangeChips *m_chips = nullptr;
    ReportDataNotice *m_notice = nullptr;
    QStackedWidget *m_content = nullptr;
    QWidget *m_skeleton = nullptr;
    QWidget *m_errorView = nullptr;
    QLabel *m_noData = nullptr;
    QWidget *m_scroll = nullptr;
    QWidget *m_reportContent = nullptr;
    QList<QLabel *> m_headerLines;
    QGridLayout *m_metrics = nullptr;
    QList<CompactMetricCard *> m_metricCards;
    int m_columns = 0;
    QWidget *m_sizeSection = nullptr;
    QWidget *m_colorSection = nullptr;
    QStringList m_sizeLines;
    QStringList m_colorLines;
    QList<VariantProductRow *> m_rows;
    QLabel *m_noProducts = nullptr;
};

} // namespace norvale
