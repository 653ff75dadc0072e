#pragma once

#include "core/base/clock.h"
#include "features/products/presentation/widgets/inline_variant_entry.h"

#include "shared/widgets/kit_dialog.h"

#include <QCalendarWidget>
#include <QDate>
#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QCalendarWidget;
class QCheckBox;
class QDialog;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTableWidget;
class QVBoxLayout;

namespace norvale {

class BaseProducts;
class KitDialog;
class LiveProductsTableController;
class MobileProductEntryCard;
struct TableRowData;

// The editable table of the bulk entry: one line per row of its controller on a wide window, one
// card per row below 600. Lines and cards are bound to their rows by key, never by position:
// when a row above goes, every line and card keeps showing and editing its own row. The table is
// read-only while its controller is locked. Other entry screens (a spreadsheet's preview, scanned
// codes) can fill the same controller and show the same table.
class LiveProductsTable : public QWidget {
    Q_OBJECT
public:
    struct Services {
        // The whole catalogue, for the category and brand suggestions.
        BaseProducts *products = nullptr;
        Clock *clock = nullptr;
        InlineVariantEntry::RateReader rate;
    };

    enum class Column {
        select, name, category, brand, barcode, unit, variants, expiry, conversion, cost, retail, wholesale, vip,
        stock, location, threshold, remove
    };

    static constexpr int kNarrowWidth = 600;
    static constexpr int kBrandWidth = 900;
    static inline const QString kShowAdvanced = QStringLiteral("عرض الحقول المتقدمة");
    static inline const QString kHideAdvanced = QStringLiteral("إخفاء الحقول المتقدمة");
    static inline const QString kCancelVariants = QStringLiteral("إلغاء المتغيرات");
    static inline const QString kUsdWarning =
        QStringLiteral("العملة USD مختارة بالفعل - لا تختر USD مرة أخرى في المتغيرات");
    static const QStringList &units();

    LiveProductsTable(LiveProductsTableController *controller, Services services, QWidget *parent = nullptr);
    ~LiveProductsTable() override;

    LiveProductsTableController *controller() const { return m_controller; }
    bool advancedFields() const { return m_advanced; }
    void setAdvancedFields(bool on);
    bool isNarrow() const;

    static bool _showCategory(double width) { return width >= kNarrowWidth; }
    static bool _showWholesale(double width, bool advanced) { return advanced || width >= kNarrowWidth; }
    static bool _showBrand(double width, bool advanced) { return advanced || width >= kBrandWidth; }
    static QList<Column> _buildColumns(double width, bool advanced);
    static QString columnHeader(Column column);
    // The ground of a row: selected, ready, skipped or none (transparent).
    static QColor _statusColor(const TableRowData &row, bool selected);
    // The expiry picker's first, initial and last day: today to ten years on, the row's day (or a
    // year on) brought inside that range.
    static void expiryPickerDays(const std::optional<QDate> &expiry, QDate today, QDate &first, QDate &initial,
                                 QDate &last);

    // ---- what the tests and the screen drive ----
    QTableWidget *tableView() const { return m_table; }
    QPushButton *advancedButton() const { return m_advancedButton; }
    QList<Column> columns() const { return m_columns; }
    int columnOf(Column column) const;
    QWidget *cell(int row, Column column) const;
    QStringList headers() const;
    QList<MobileProductEntryCard *> cards() const;
    QWidget *cardsEmptyState() const { return m_cardsEmpty; }
    QScrollArea *cardsView() const { return m_cardsScroll; }
    QStringList categorySuggestions() const { return m_categories; }
    QStringList brandSuggestions() const { return m_brands; }
    // The open variants dialog and its editor, and the open date picker.
    KitDialog *variantDialog() const { return m_variantDialog; }
    InlineVariantEntry *variantEditor() const { return m_variantEditor; }
    QDialog *expiryDialog() const { return m_expiryDialog; }
    QCalendarWidget *expiryCalendar() const { return m_expiryCalendar; }

    void _showVariantEntryDialog(int position);
    // What the open dialog's editor reports: its new list of variants.
    void _onDialogVariantsChanged(QList<VariantEntryData> variants);
    void openExpiryPicker(int position);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *_buildDesktopTableView();
    QWidget *_buildMobileCardView();
    void _buildDataRow(int position);
    void rebuildTable();
    void rebuildCards();
    void refreshLayout();
    void refreshGrounds();
    void refreshLocked();
    void refreshSuggestions();
    void onRowInserted(int position);
    void onRowRemoved(int position);
    void onRowUpdated(int position);
    void syncCards();
    QWidget *textCell(std::uint64_t key, const QString &hint, const QString &text,
                      std::function<void(TableRowData &, const QString &)> write, bool numeric, bool whole);
    QWidget *variantsCell(std::uint64_t key, const TableRowData &row);
    QWidget *expiryCell(std::uint64_t key, const TableRowData &row);
    QWidget *figureCell(const QString &text);
    int positionOf(std::uint64_t key) const;

    LiveProductsTableController *m_controller;
    Services m_services;
    bool m_advanced = false;
    bool m_narrow = false;
    bool m_built = false;
    QList<Column> m_columns;
    QList<std::uint64_t> m_lineKeys;
    QStringList m_categories;
    QStringList m_brands;
    QStackedWidget *m_pages;
    QWidget *m_desktop = nullptr;
    QPushButton *m_advancedButton = nullptr;
    QTableWidget *m_table = nullptr;
    QWidget *m_mobile = nullptr;
    QScrollArea *m_cardsScroll = nullptr;
    QWidget *m_cardsEmpty = nullptr;
    QWidget *m_cardsHolder = nullptr;
    QVBoxLayout *m_cardsColumn = nullptr;
    QHash<std::uint64_t, MobileProductEntryCard *> m_cards;
    QPointer<KitDialog> m_variantDialog;
    QPointer<InlineVariantEntry> m_variantEditor;
    std::shared_ptr<QList<VariantEntryData>> m_dialogVariants;
    std::function<void()> m_refreshDialogSave;
    QPointer<QDialog> m_expiryDialog;
    QPointer<QCalendarWidget> m_expiryCalendar;
};

} // namespace norvale
