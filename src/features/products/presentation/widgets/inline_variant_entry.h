#pragma once

#include "features/products/domain/variant_entry_data.h"
#include "features/products/presentation/widgets/variant_entry_fields.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace norvale {

class BulkVariantDialog;
class PosExchangeRate;
class VariantEntryDialog;

// The sizes and colours of a product not stored yet, typed with their opening stock, cost and
// prices. The host owns the list: every change goes back to it as a new list, and the host shows
// the editor again with it (setVariants). A dollar cost is converted at the rate read when a
// dialog opens, and a rate that is not the shop's own says so.
class InlineVariantEntry : public QWidget {
    Q_OBJECT
public:
    using RateReader = std::function<ExchangeRateReading()>;

    InlineVariantEntry(QList<VariantEntryData> variants, std::optional<double> defaultRetailPrice,
                       std::function<void(QList<VariantEntryData>)> onVariantsChanged, RateReader readRate,
                       QWidget *parent = nullptr);

    // The selling screens' rate object as the dialogs read it: its rate and its mark.
    static RateReader rateReaderOf(std::shared_ptr<PosExchangeRate> rate);
    static QColor _getColorForName(const std::optional<QString> &name);

    void setVariants(QList<VariantEntryData> variants);
    void setDefaultRetailPrice(std::optional<double> price) { m_defaultRetailPrice = price; }
    const QList<VariantEntryData> &variants() const { return m_variants; }

    void _addSingleVariant();
    void _editVariant(int index);
    void _showVariantDialog(std::optional<int> editIndex = std::nullopt);
    void _addBulkVariants();
    void _removeVariant(int index);

    QLabel *countBadge() const { return m_badge; }
    QWidget *table() const { return m_table; }
    QWidget *summary() const { return m_summary; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *bulkButton() const { return m_bulk; }
    // The open dialogs, while they are open.
    VariantEntryDialog *variantDialog() const;
    BulkVariantDialog *bulkDialog() const;
    // The texts of one table row: the variant, quantity, cost and sale price.
    QStringList rowTexts(int index) const;
    QColor rowSwatch(int index) const;
    QColor rowQuantityColor(int index) const;
    QToolButton *editButton(int index) const;
    QToolButton *removeButton(int index) const;
    // The three figures of the summary, in order.
    QStringList summaryTexts() const;

private:
    QWidget *_buildHeader();
    QWidget *_buildVariantList();
    QWidget *_buildVariantRow(int index, const VariantEntryData &row);
    QWidget *_buildAddButton();
    QWidget *_buildSummary();
    QWidget *_buildStat(const QString &value, const QString &caption, const QColor &color);
    void rebuild();
    void handOn(QList<VariantEntryData> variants);

    QList<VariantEntryData> m_variants;
    std::optional<double> m_defaultRetailPrice;
    std::function<void(QList<VariantEntryData>)> m_onVariantsChanged;
    RateReader m_readRate;
    QVBoxLayout *m_column;
    QLabel *m_badge = nullptr;
    QWidget *m_header = nullptr;
    QWidget *m_table = nullptr;
    QWidget *m_summary = nullptr;
    QWidget *m_buttons = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_bulk = nullptr;
    QPointer<VariantEntryDialog> m_variantDialog;
    QPointer<BulkVariantDialog> m_bulkDialog;
};

} // namespace norvale
