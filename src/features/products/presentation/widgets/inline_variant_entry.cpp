#include "features/products/presentation/widgets/inline_variant_entry.h"

#include "features/pos/application/pos_exchange_rate.h"
#include "features/products/presentation/widgets/bulk_variant_dialog.h"
#include "features/products/presentation/widgets/product_form_card.h"
#include "features/products/presentation/widgets/variant_entry_dialog.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/number_text.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/elided_label.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QColor kPurple(0x9C, 0x27, 0xB0);

QString dinars(double value)
{
    return number_text::fixed(value, 0);
}

} // namespace

InlineVariantEntry::InlineVariantEntry(QList<VariantEntryData> variants, std::optional<double> defaultRetailPrice,
                                       std::function<void(QList<VariantEntryData>)> onVariantsChanged,
                                       RateReader readRate, QWidget *parent)
    : QWidget(parent), m_variants(std::move(variants)), m_defaultRetailPrice(defaultRetailPrice),
      m_onVariantsChanged(std::move(onVariantsChanged)), m_readRate(std::move(readRate))
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(10);
    rebuild();
}

InlineVariantEntry::RateReader InlineVariantEntry::rateReaderOf(std::shared_ptr<PosExchangeRate> rate)
{
    return [rate = std::move(rate)] {
        if (!rate)
            return ExchangeRateReading{PosExchangeRate::kFallbackRate, false};
        return ExchangeRateReading{rate->rate(), rate->isShopRate()};
    };
}

QColor InlineVariantEntry::_getColorForName(const std::optional<QString> &name)
{
    static const QList<std::pair<QString, QColor>> swatches{
        {u"أسود"_s, QColor(0x00, 0x00, 0x00)},   {u"أبيض"_s, QColor(0xFF, 0xFF, 0xFF)},
        {u"أحمر"_s, QColor(0xF4, 0x43, 0x36)},   {u"أزرق"_s, QColor(0x21, 0x96, 0xF3)},
        {u"أخضر"_s, QColor(0x4C, 0xAF, 0x50)},   {u"أصفر"_s, QColor(0xFF, 0xEB, 0x3B)},
        {u"برتقالي"_s, QColor(0xFF, 0x98, 0x00)}, {u"وردي"_s, QColor(0xE9, 0x1E, 0x63)},
        {u"بنفسجي"_s, QColor(0x9C, 0x27, 0xB0)},  {u"رمادي"_s, QColor(0x9E, 0x9E, 0x9E)},
        {u"بني"_s, QColor(0x79, 0x55, 0x48)},     {u"بيج"_s, QColor(0xF5, 0xF5, 0xDC)},
        {u"كحلي"_s, QColor(0x00, 0x00, 0x80)}};
    if (name) {
        for (const auto &[known, color] : swatches) {
            if (known == *name)
                return color;
        }
    }
    return QColor(0x9E, 0x9E, 0x9E);
}

VariantEntryDialog *InlineVariantEntry::variantDialog() const
{
    return m_variantDialog;
}

BulkVariantDialog *InlineVariantEntry::bulkDialog() const
{
    return m_bulkDialog;
}

void InlineVariantEntry::setVariants(QList<VariantEntryData> variants)
{
    m_variants = std::move(variants);
    rebuild();
}

void InlineVariantEntry::handOn(QList<VariantEntryData> variants)
{
    if (m_onVariantsChanged)
        m_onVariantsChanged(std::move(variants));
}

void InlineVariantEntry::_addSingleVariant()
{
    _showVariantDialog();
}

void InlineVariantEntry::_editVariant(int index)
{
    _showVariantDialog(index);
}

void InlineVariantEntry::_showVariantDialog(std::optional<int> editIndex)
{
    if (editIndex && (*editIndex < 0 || *editIndex >= m_variants.size()))
        return;
    const ExchangeRateReading rate = m_readRate ? m_readRate() : ExchangeRateReading{};
    const std::optional<VariantEntryData> edited =
        editIndex ? std::optional<VariantEntryData>(m_variants.at(*editIndex)) : std::nullopt;
    auto *dialog = new VariantEntryDialog(
        edited, m_defaultRetailPrice, rate,
        [this, editIndex](const VariantEntryData &row) {
            QList<VariantEntryData> copy = m_variants;
            if (editIndex) {
                copy[*editIndex] = row;
            } else {
                const bool listed = std::any_of(copy.cbegin(), copy.cend(),
                                                [&](const VariantEntryData &r) { return r.isSameVariant(row); });
                if (listed) {
                    AppToast::of(m_variantDialog)->show(u"هذا المتغير موجود بالفعل"_s, ToastKind::warning,
                                                        std::chrono::seconds(4));
                    return false;
                }
                copy.append(row);
            }
            handOn(std::move(copy));
            return true;
        },
        this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_variantDialog = dialog;
    dialog->open();
}

void InlineVariantEntry::_addBulkVariants()
{
    const ExchangeRateReading rate = m_readRate ? m_readRate() : ExchangeRateReading{};
    auto *dialog = new BulkVariantDialog(
        m_variants, m_defaultRetailPrice, rate, [this](QList<VariantEntryData> rows) { handOn(std::move(rows)); },
        this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_bulkDialog = dialog;
    dialog->open();
}

void InlineVariantEntry::_removeVariant(int index)
{
    if (index < 0 || index >= m_variants.size())
        return;
    QList<VariantEntryData> copy = m_variants;
    copy.removeAt(index);
    handOn(std::move(copy));
}

void InlineVariantEntry::rebuild()
{
    for (QWidget *old : {m_header, m_table, m_buttons, m_summary}) {
        if (old) {
            old->hide();
            old->deleteLater();
        }
    }
    m_table = nullptr;
    m_summary = nullptr;
    m_header = _buildHeader();
    m_column->addWidget(m_header);
    if (!m_variants.isEmpty()) {
        m_table = _buildVariantList();
        m_column->addWidget(m_table);
    }
    m_buttons = _buildAddButton();
    m_column->addWidget(m_buttons);
    if (!m_variants.isEmpty()) {
        m_summary = _buildSummary();
        m_column->addWidget(m_summary);
    }
}

QWidget *InlineVariantEntry::_buildHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(MaterialIcons::label(u"palette"_s, kPurple, 24, header), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new QLabel(u"المتغيرات (المقاسات والألوان)"_s, header);
    title->setStyleSheet(u"font-weight:bold; font-size:15px; color:#6A1B9A;"_s);
    texts->addWidget(title);
    auto *line = new QLabel(u"أضف المتغيرات مع الكمية والتكلفة لكل واحد"_s, header);
    line->setStyleSheet(u"color:#616161; font-size:12px;"_s);
    line->setWordWrap(true);
    texts->addWidget(line);
    row->addLayout(texts, 1);
    m_badge = new QLabel(QString::number(m_variants.size()), header);
    m_badge->setObjectName(u"variantCountBadge"_s);
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setMinimumSize(28, 28);
    m_badge->setStyleSheet(u"background:#7B1FA2; color:white; font-weight:bold; border-radius:14px; padding:0 8px;"_s);
    row->addWidget(m_badge, 0, Qt::AlignTop);
    return header;
}

QWidget *InlineVariantEntry::_buildVariantList()
{
    auto *table = new QFrame(this);
    table->setObjectName(u"variantTable"_s);
    table->setStyleSheet(u"QFrame#variantTable { background:white; border:1px solid #E0E0E0; border-radius:10px; }"
                         " QLabel { background:transparent; border:none; }"_s);
    auto *column = new QVBoxLayout(table);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(4);
    auto *titles = new QWidget(table);
    auto *grid = new QGridLayout(titles);
    grid->setContentsMargins(0, 0, 0, 0);
    const QStringList heads{u"المتغير"_s, u"الكمية"_s, u"التكلفة"_s, u"البيع"_s};
    for (int i = 0; i < heads.size(); ++i) {
        auto *label = new QLabel(heads.at(i), titles);
        label->setStyleSheet(u"font-weight:bold; color:#424242; font-size:13px;"_s);
        grid->addWidget(label, 0, i);
    }
    grid->setColumnStretch(0, 2);
    for (int i = 1; i < 4; ++i)
        grid->setColumnStretch(i, 1);
    grid->setColumnMinimumWidth(4, 64);
    column->addWidget(titles);
    for (int i = 0; i < m_variants.size(); ++i)
        column->addWidget(_buildVariantRow(i, m_variants.at(i)));
    return table;
}

QWidget *InlineVariantEntry::_buildVariantRow(int index, const VariantEntryData &row)
{
    auto *line = new QWidget;
    line->setObjectName(u"variantRow%1"_s.arg(index));
    auto *grid = new QGridLayout(line);
    grid->setContentsMargins(0, 2, 0, 2);
    auto *name = new QWidget(line);
    auto *nameRow = new QHBoxLayout(name);
    nameRow->setContentsMargins(0, 0, 0, 0);
    nameRow->setSpacing(6);
    auto *dot = new QLabel(name);
    dot->setObjectName(u"swatch"_s);
    const QColor swatch = _getColorForName(row.color);
    dot->setProperty("swatch", swatch);
    dot->setFixedSize(14, 14);
    dot->setStyleSheet(u"background:%1; border:1px solid #BDBDBD; border-radius:7px;"_s.arg(swatch.name()));
    nameRow->addWidget(dot);
    auto *text = new ElidedLabel(u"%1 - %2"_s.arg(row.size.value_or(QString()), row.color.value_or(QString())), name);
    text->setObjectName(u"variantName"_s);
    nameRow->addWidget(text, 1);
    grid->addWidget(name, 0, 0);
    auto *quantity = new QLabel(QString::number(row.quantity), line);
    quantity->setObjectName(u"variantQuantity"_s);
    const QColor quantityColor = row.quantity < 1 ? QColor(0xC6, 0x28, 0x28) : QColor(0x2E, 0x7D, 0x32);
    quantity->setProperty("textColor", quantityColor);
    quantity->setStyleSheet(u"color:%1; font-weight:bold;"_s.arg(quantityColor.name()));
    grid->addWidget(quantity, 0, 1);
    auto *cost = new QLabel(dinars(row.costPrice), line);
    cost->setObjectName(u"variantCost"_s);
    grid->addWidget(cost, 0, 2);
    auto *retail = new QLabel(dinars(row.retailPrice), line);
    retail->setObjectName(u"variantRetail"_s);
    grid->addWidget(retail, 0, 3);
    auto *icons = new QWidget(line);
    auto *iconRow = new QHBoxLayout(icons);
    iconRow->setContentsMargins(0, 0, 0, 0);
    iconRow->setSpacing(0);
    auto *edit = new QToolButton(icons);
    edit->setObjectName(u"editVariant"_s);
    edit->setAutoRaise(true);
    edit->setToolTip(u"تعديل"_s);
    edit->setIcon(MaterialIcons::icon(u"edit"_s, QColor(0x19, 0x76, 0xD2), 18));
    connect(edit, &QToolButton::clicked, this, [this, index] { _editVariant(index); });
    auto *remove = new QToolButton(icons);
    remove->setObjectName(u"removeVariant"_s);
    remove->setAutoRaise(true);
    remove->setToolTip(u"حذف"_s);
    remove->setIcon(MaterialIcons::icon(u"delete"_s, QColor(0xC6, 0x28, 0x28), 18));
    connect(remove, &QToolButton::clicked, this, [this, index] { _removeVariant(index); });
    iconRow->addWidget(edit);
    iconRow->addWidget(remove);
    grid->addWidget(icons, 0, 4);
    grid->setColumnStretch(0, 2);
    for (int i = 1; i < 4; ++i)
        grid->setColumnStretch(i, 1);
    grid->setColumnMinimumWidth(4, 64);
    return line;
}

QWidget *InlineVariantEntry::_buildAddButton()
{
    auto *buttons = new QWidget(this);
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    const QString style = u"QPushButton { background:white; color:#6A1B9A; border:1px solid #7B1FA2; border-radius:8px;"
                          " font-weight:bold; font-size:14px; padding:9px; text-align:center; }"_s;
    m_add = new QPushButton(MaterialIcons::icon(u"add"_s, QColor(0x6A, 0x1B, 0x9A), 18), u"إضافة متغير"_s, buttons);
    m_add->setStyleSheet(style);
    connect(m_add, &QPushButton::clicked, this, &InlineVariantEntry::_addSingleVariant);
    m_bulk = new QPushButton(MaterialIcons::icon(u"grid_view"_s, QColor(0x6A, 0x1B, 0x9A), 18), u"إضافة جماعية"_s,
                             buttons);
    m_bulk->setStyleSheet(style);
    connect(m_bulk, &QPushButton::clicked, this, &InlineVariantEntry::_addBulkVariants);
    row->addWidget(m_add, 1);
    row->addWidget(m_bulk, 1);
    return buttons;
}

QWidget *InlineVariantEntry::_buildSummary()
{
    const VariantEntrySummary figures = VariantEntrySummary::of(m_variants);
    auto *summary = new QFrame(this);
    summary->setObjectName(u"variantSummary"_s);
    summary->setStyleSheet(u"QFrame#variantSummary { background:#F3E5F5; border:1px solid #E1BEE7; border-radius:10px; }"
                           " QLabel { background:transparent; border:none; }"_s);
    auto *row = new QHBoxLayout(summary);
    row->setContentsMargins(12, 8, 12, 8);
    row->addWidget(_buildStat(QString::number(figures.totalQuantity), u"إجمالي المخزون"_s, QColor(0x15, 0x65, 0xC0)), 1);
    row->addWidget(_buildStat(dinars(figures.averageCost) + u" د.ع"_s, u"متوسط التكلفة"_s, QColor(0xE6, 0x51, 0x00)), 1);
    row->addWidget(_buildStat(dinars(figures.stockValue) + u" د.ع"_s, u"قيمة المخزون"_s, QColor(0x2E, 0x7D, 0x32)), 1);
    return summary;
}

QWidget *InlineVariantEntry::_buildStat(const QString &value, const QString &caption, const QColor &color)
{
    auto *stat = new QWidget;
    auto *column = new QVBoxLayout(stat);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *figure = new QLabel(value, stat);
    figure->setObjectName(u"statValue"_s);
    figure->setAlignment(Qt::AlignCenter);
    figure->setStyleSheet(u"font-weight:bold; font-size:16px; color:%1;"_s.arg(color.name()));
    column->addWidget(figure);
    auto *label = new QLabel(caption, stat);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(u"color:#616161; font-size:12px;"_s);
    column->addWidget(label);
    return stat;
}

QStringList InlineVariantEntry::rowTexts(int index) const
{
    if (!m_table)
        return {};
    QWidget *row = m_table->findChild<QWidget *>(u"variantRow%1"_s.arg(index));
    if (!row)
        return {};
    return {row->findChild<ElidedLabel *>(u"variantName"_s)->text(), row->findChild<QLabel *>(u"variantQuantity"_s)->text(),
            row->findChild<QLabel *>(u"variantCost"_s)->text(), row->findChild<QLabel *>(u"variantRetail"_s)->text()};
}

QColor InlineVariantEntry::rowSwatch(int index) const
{
    QWidget *row = m_table ? m_table->findChild<QWidget *>(u"variantRow%1"_s.arg(index)) : nullptr;
    return row ? row->findChild<QLabel *>(u"swatch"_s)->property("swatch").value<QColor>() : QColor();
}

QColor InlineVariantEntry::rowQuantityColor(int index) const
{
    QWidget *row = m_table ? m_table->findChild<QWidget *>(u"variantRow%1"_s.arg(index)) : nullptr;
    return row ? row->findChild<QLabel *>(u"variantQuantity"_s)->property("textColor").value<QColor>() : QColor();
}

QToolButton *InlineVariantEntry::editButton(int index) const
{
    QWidget *row = m_table ? m_table->findChild<QWidget *>(u"variantRow%1"_s.arg(index)) : nullptr;
    return row ? row->findChild<QToolButton *>(u"editVariant"_s) : nullptr;
}

QToolButton *InlineVariantEntry::removeButton(int index) const
{
    QWidget *row = m_table ? m_table->findChild<QWidget *>(u"variantRow%1"_s.arg(index)) : nullptr;
    return row ? row->findChild<QToolButton *>(u"removeVariant"_s) : nullptr;
}

QStringList InlineVariantEntry::summaryTexts() const
{
    QStringList texts;
    if (!m_summary)
        return texts;
    for (QLabel *label : m_summary->findChildren<QLabel *>(u"statValue"_s))
        texts.append(label->text());
    return texts;
}

} // namespace norvale
