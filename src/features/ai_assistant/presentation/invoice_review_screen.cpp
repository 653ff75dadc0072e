#include "features/ai_assistant/presentation/invoice_review_screen.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "features/ai_assistant/domain/amount_format.h"
#include "shared/widgets/form_bottom_sheet.h"
#include "shared/widgets/segmented_control.h"

#include <QBuffer>
#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QScrollArea>
#include <QUuid>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcInvoiceReview, "norvale.assistant.review")

namespace norvale {

namespace {

QLineEdit *field(const QString &text, QWidget *parent, bool numeric = false)
{
    auto *edit = new QLineEdit(text, parent);
    // Fields share a narrow window's width instead of pushing the page sideways.
    edit->setMinimumWidth(36);
    if (numeric) {
        // Amounts take digits and the point only, written left to right.
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9.]*"_s), edit));
        edit->setLayoutDirection(Qt::LeftToRight);
        edit->setAlignment(Qt::AlignCenter);
    }
    return edit;
}

QWidget *labelled(const QString &label, QWidget *control, QWidget *parent, QLabel **captionOut = nullptr)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *caption = new QLabel(label, box);
    caption->setStyleSheet(u"color: #666; font-size: 11px;"_s);
    if (captionOut)
        *captionOut = caption;
    layout->addWidget(caption);
    layout->addWidget(control);
    return box;
}

QWidget *segRow(const QString &label, SegmentedControl *control, QWidget *parent)
{
    // The label above its options: a phone-wide page keeps every option whole.
    auto *row = new QWidget(parent);
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(new QLabel(label + u": "_s, row));
    layout->addWidget(control);
    return row;
}

double numberOf(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0;
}

bool wholeAboveZero(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok && value > 0;
}

} // namespace

QByteArray _compressImage(const QByteArray &bytes)
{
    QImage image;
    if (!image.loadFromData(bytes))
        return bytes;
    if (image.width() > 800)
        image = image.scaledToWidth(800, Qt::SmoothTransformation);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "JPEG", 72))
        return bytes;
    return jpeg;
}

// ---- the unit box and its sheet ----

const QStringList &UnitSheet::units()
{
    static const QStringList list{u"قطعة"_s, u"متر"_s, u"لفة"_s, u"رول"_s, u"كرتون"_s, u"علبة"_s,
                                  u"كغ"_s,   u"غ"_s,   u"لتر"_s, u"طقم"_s, u"عبوة"_s,  u"رزمة"_s};
    return list;
}

UnitSheet::UnitSheet(const QString &current, FormBottomSheet *sheet, QWidget *parent) : QWidget(parent)
{
    setObjectName(u"unitSheet"_s);
    setLayoutDirection(Qt::RightToLeft);
    const QString unit = current.trimmed();
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(kTitle, this);
    title->setStyleSheet(u"font-size: 16px; font-weight: bold;"_s);
    layout->addWidget(title);
    auto *chipArea = new QWidget(this);
    // Four to a line: the sheet is as tall as its content, so every line of chips shows.
    auto *chips = new QGridLayout(chipArea);
    chips->setContentsMargins(0, 0, 0, 0);
    for (const QString &name : units()) {
        auto *chip = new QPushButton(name, chipArea);
        chip->setObjectName(u"unitChip"_s);
        const bool isCurrent = name == unit;
        if (isCurrent)
            m_highlighted = name;
        chip->setStyleSheet(isCurrent ? u"background: #1976d2; color: white; border-radius: 14px; padding: 6px 14px;"_s
                                      : u"background: #eef2f6; border-radius: 14px; padding: 6px 14px;"_s);
        connect(chip, &QPushButton::clicked, sheet, [sheet, name] { sheet->finish(name); });
        const int index = chips->count();
        chips->addWidget(chip, index / 4, index % 4);
    }
    layout->addWidget(chipArea);
    layout->addWidget(new QLabel(u"أو اكتب وحدة أخرى:"_s, this));
    auto *customLine = new QHBoxLayout;
    // A typed unit shows in the field, so the owner sees and corrects it rather than a chip.
    auto *custom = new QLineEdit(m_highlighted.isEmpty() ? unit : QString(), this);
    custom->setObjectName(u"unitCustom"_s);
    custom->setPlaceholderText(u"مثال: ربطة، صفيحة..."_s);
    auto *confirm = new QPushButton(u"تأكيد"_s, this);
    confirm->setObjectName(u"unitConfirm"_s);
    customLine->addWidget(custom, 1);
    customLine->addWidget(confirm);
    layout->addLayout(customLine);
    connect(confirm, &QPushButton::clicked, sheet, [sheet, custom] {
        const QString typed = custom->text().trimmed();
        if (!typed.isEmpty())
            sheet->finish(typed);
    });
}

QCoro::Task<std::optional<QVariant>> UnitSheet::pick(QWidget *context, const QString &current)
{
    return showFormBottomSheet(context, [current](FormBottomSheet *sheet) { return new UnitSheet(current, sheet); });
}

UnitPicker::UnitPicker(QString unit, QWidget *parent) : QPushButton(parent), m_unit(std::move(unit))
{
    setMinimumWidth(36);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    show_();
    connect(this, &QPushButton::clicked, this, [this] { startDetached(open(), u"unit sheet"_s); });
}

void UnitPicker::setUnit(const QString &unit)
{
    if (unit == m_unit)
        return;
    m_unit = unit;
    show_();
}

void UnitPicker::show_()
{
    const QString shown = m_unit.trimmed();
    setText((shown.isEmpty() ? u"اختر"_s : shown) + u" ▾"_s);
    // The unit stays whole however narrow the row's line is.
    setMinimumWidth(fontMetrics().horizontalAdvance(text()) + 22);
    setStyleSheet(u"QPushButton { text-align: right; padding: 4px 8px; border: 1px solid #bbb; border-radius: 4px;"
                  u" background: white; color: %1; } QPushButton:disabled { background: #eeeeee; }"_s.arg(
                      shown.isEmpty() ? u"#999"_s : u"#222"_s));
}

QCoro::Task<void> UnitPicker::open()
{
    if (!isEnabled())
        co_return;
    QPointer<UnitPicker> self(this);
    // The sheet follows the window, which outlives every box on it.
    std::optional<QVariant> answer = co_await UnitSheet::pick(window(), m_unit);
    if (!self || !answer)
        co_return;
    const QString unit = answer->toString();
    setUnit(unit);
    Q_EMIT chosen(unit);
}

// ---- the supplier and product pickers ----

namespace {
const SheetHeights kPickerHeights{0.7, 0.7, 0.7};
}

PickerList::PickerList(FormBottomSheet *sheet, const QString &title, const QString &hint, const QString &empty,
                       QList<std::pair<QString, QString>> entries, QWidget *parent)
    : QWidget(parent), m_entries(std::move(entries))
{
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(title, this);
    heading->setStyleSheet(u"font-size: 16px; font-weight: bold;"_s);
    layout->addWidget(heading);
    auto *search = new QLineEdit(this);
    search->setObjectName(u"pickerSearch"_s);
    search->setPlaceholderText(u"🔍 "_s + hint);
    layout->addWidget(search);
    m_list = new QListWidget(this);
    m_list->setObjectName(u"pickerList"_s);
    layout->addWidget(m_list, 1);
    m_empty = new QLabel(empty, this);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(u"color: #777;"_s);
    layout->addWidget(m_empty);
    connect(search, &QLineEdit::textChanged, this, &PickerList::setQuery);
    connect(m_list, &QListWidget::itemClicked, sheet,
            [sheet](QListWidgetItem *item) { sheet->finish(item->data(Qt::UserRole)); });
    QTimer::singleShot(0, search, [search] { search->setFocus(); });
    fill();
}

void PickerList::setQuery(const QString &query)
{
    m_query = query;
    fill();
}

void PickerList::fill()
{
    m_list->clear();
    const QString key = invoice_review::_norm(m_query);
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const auto &[name, detail] = m_entries[i];
        if (!key.isEmpty() && !invoice_review::_norm(name).contains(key))
            continue;
        auto *item = new QListWidgetItem(QString(name + u"\n"_s + detail + u"   ‹"_s), m_list);
        item->setData(Qt::UserRole, int(i));
        item->setData(Qt::UserRole + 1, name);
        item->setData(Qt::UserRole + 2, detail);
    }
    m_empty->setVisible(m_list->count() == 0);
}

QStringList PickerList::shownNames() const
{
    QStringList names;
    for (int i = 0; i < m_list->count(); ++i)
        names.append(m_list->item(i)->data(Qt::UserRole + 1).toString());
    return names;
}

QString PickerList::detailOf(const QString &name) const
{
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->data(Qt::UserRole + 1).toString() == name)
            return m_list->item(i)->data(Qt::UserRole + 2).toString();
    return {};
}

namespace {
QList<std::pair<QString, QString>> supplierEntries(const QList<Supplier> &suppliers)
{
    QList<std::pair<QString, QString>> entries;
    for (const Supplier &supplier : suppliers)
        entries.append({supplier.name, u"الدين الحالي: "_s + invoice_review::_intStr(supplier.debtInPrimaryCurrency)
                                           + u" د.ع"_s});
    return entries;
}

QList<std::pair<QString, QString>> productEntries(const QList<Product> &products)
{
    QList<std::pair<QString, QString>> entries;
    for (const Product &product : products)
        entries.append({product.name, u"المخزون: "_s + QString::number(product.stock)});
    return entries;
}
} // namespace

SupplierPickerSheet::SupplierPickerSheet(const QList<Supplier> &suppliers, FormBottomSheet *sheet, QWidget *parent)
    : PickerList(sheet, u"اختر المورّد"_s, u"ابحث باسم المورّد..."_s, u"ما في موردين — استعمل «مورّد جديد»"_s,
                 supplierEntries(suppliers), parent)
{
    setObjectName(u"supplierPicker"_s);
}

QCoro::Task<std::optional<QVariant>> SupplierPickerSheet::pick(QWidget *context, const QList<Supplier> &suppliers)
{
    return showFormBottomSheet(context, kPickerHeights,
                               [suppliers](FormBottomSheet *sheet) { return new SupplierPickerSheet(suppliers, sheet); });
}

ProductPickerSheet::ProductPickerSheet(const QList<Product> &products, FormBottomSheet *sheet, QWidget *parent)
    : PickerList(sheet, u"اختر المنتج الموجود"_s, u"ابحث باسم المنتج..."_s, u"ما في نتائج"_s, productEntries(products),
                 parent)
{
    setObjectName(u"productPicker"_s);
}

QCoro::Task<std::optional<QVariant>> ProductPickerSheet::pick(QWidget *context, const QList<Product> &products)
{
    return showFormBottomSheet(context, kPickerHeights,
                               [products](FormBottomSheet *sheet) { return new ProductPickerSheet(products, sheet); });
}

// ---- the row card ----

const QList<RowCard::Preset> &RowCard::presets()
{
    static const QList<Preset> table{
        {u"رول كيبل كهرباء — 50 متر"_s, u"رول"_s, u"متر"_s, 50},
        {u"رول سلك — 20 متر"_s, u"رول"_s, u"متر"_s, 20},
        {u"لفة — 100 متر"_s, u"لفة"_s, u"متر"_s, 100},
        {u"كرتون — 24 قطعة"_s, u"كرتون"_s, u"قطعة"_s, 24},
        {u"كرتون — 12 قطعة"_s, u"كرتون"_s, u"قطعة"_s, 12},
        {u"كيس — 50 كغ"_s, u"كيس"_s, u"كغ"_s, 50},
    };
    return table;
}

RowCard::RowCard(invoice_review::Row &row, QString currencyLabel, std::function<double(double)> toPrimary,
                 QWidget *parent)
    : QWidget(parent), m_row(row), m_currencyLabel(std::move(currencyLabel)), m_toPrimary(std::move(toPrimary))
{
    setObjectName(u"invoiceRowCard"_s);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(u"#invoiceRowCard { background: white; border: 1px solid %1; border-radius: 10px; }"_s.arg(
        row.item.uncertain ? u"#e6a23c"_s : u"#dddddd"_s));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);

    auto *top = new QHBoxLayout;
    m_selected = new QCheckBox(this);
    m_selected->setChecked(row.selected);
    m_name = field(row.nameCtrl, this);
    m_name->setObjectName(u"rowName"_s);
    top->addWidget(m_selected);
    top->addWidget(m_name, 1);
    layout->addLayout(top);
    if (row.item.uncertain) {
        auto *warning = new QLabel(u"تأكّد من هذا السطر — صعب القراءة"_s, this);
        warning->setStyleSheet(u"color: #b26a00;"_s);
        layout->addWidget(warning);
    }

    m_fields = new QWidget(this);
    auto *grid = new QGridLayout(m_fields);
    grid->setContentsMargins(0, 0, 0, 0);
    m_qty = field(row.qtyCtrl, m_fields, true);
    m_qty->setObjectName(u"rowQty"_s);
    m_unit = new UnitPicker(row.unitCtrl, m_fields);
    m_unit->setObjectName(u"rowUnit"_s);
    m_cost = field(row.costCtrl, m_fields, true);
    m_cost->setObjectName(u"rowCost"_s);
    m_retail = field(row.retailCtrl, m_fields, true);
    m_retail->setObjectName(u"rowRetail"_s);
    grid->addWidget(labelled(u"الكمية"_s, m_qty, m_fields, &m_qtyCaption), 0, 0);
    grid->addWidget(labelled(u"الوحدة"_s, m_unit, m_fields, &m_unitCaption), 0, 1);
    grid->addWidget(labelled(u"الكلفة ("_s + m_currencyLabel + u')', m_cost, m_fields, &m_costCaption), 0, 2);
    grid->addWidget(labelled(u"سعر البيع (د.ع)"_s, m_retail, m_fields, &m_retailCaption), 0, 3);
    m_qtyHint = new QLabel(kQuantityHint, m_fields);
    m_qtyHint->setObjectName(u"rowQtyHint"_s);
    m_qtyHint->setStyleSheet(u"color: #d32f2f; font-size: 11px;"_s);
    grid->addWidget(m_qtyHint, 1, 0, 1, 4);
    layout->addWidget(m_fields);

    auto *status = new QHBoxLayout;
    m_status = new QLabel(this);
    m_status->setObjectName(u"rowStatus"_s);
    m_status->setWordWrap(true);
    m_linkButton = new QPushButton(kLink, this);
    m_linkButton->setObjectName(u"rowLink"_s);
    status->addWidget(m_status, 1);
    status->addWidget(m_linkButton);
    m_pickButton = new QPushButton(u"اربطه بمنتج موجود"_s, this);
    m_pickButton->setObjectName(u"rowPick"_s);
    status->addWidget(m_pickButton);
    m_changeButton = new QPushButton(u"تغيير المنتج"_s, this);
    m_changeButton->setObjectName(u"rowChange"_s);
    status->addWidget(m_changeButton);
    connect(m_pickButton, &QPushButton::clicked, this, &RowCard::linkRequested);
    connect(m_changeButton, &QPushButton::clicked, this, &RowCard::linkRequested);
    m_unlinkButton = new QPushButton(kUnlink, this);
    m_unlinkButton->setObjectName(u"rowUnlink"_s);
    status->addWidget(m_unlinkButton);
    layout->addLayout(status);

    m_convToggle = new QCheckBox(kConversion, this);
    m_convToggle->setObjectName(u"rowConvToggle"_s);
    layout->addWidget(m_convToggle);
    m_convPanel = buildConversionPanel();
    layout->addWidget(m_convPanel);

    const auto bind = [this](QLineEdit *edit, QString invoice_review::Row::*member) {
        connect(edit, &QLineEdit::textEdited, this, [this, member](const QString &text) {
            m_row.*member = text;
            refresh();
            Q_EMIT changed();
        });
    };
    bind(m_name, &invoice_review::Row::nameCtrl);
    bind(m_qty, &invoice_review::Row::qtyCtrl);
    const auto bindUnit = [this](UnitPicker *picker, QString invoice_review::Row::*member) {
        connect(picker, &UnitPicker::chosen, this, [this, member](const QString &unit) {
            m_row.*member = unit;
            refresh();
            Q_EMIT changed();
        });
    };
    bindUnit(m_unit, &invoice_review::Row::unitCtrl);
    bindUnit(m_saleUnit, &invoice_review::Row::saleUnitCtrl);
    bind(m_cost, &invoice_review::Row::costCtrl);
    bind(m_retail, &invoice_review::Row::retailCtrl);
    bind(m_factor, &invoice_review::Row::factorCtrl);
    // The cost and the factor move the suggested price of one sale unit; the tick moves what
    // the page summarises. Connected after the binds, so the row already holds the new text.
    connect(m_cost, &QLineEdit::textEdited, this, &RowCard::_syncConvRetail);
    connect(m_factor, &QLineEdit::textEdited, this, &RowCard::_syncConvRetail);
    connect(m_convToggle, &QCheckBox::toggled, this, [this](bool on) {
        if (on == m_row.convOn)
            return;
        m_row.convOn = on;
        if (on) {
            m_row.variantsOn = false;
            if (m_row.factorCtrl.isEmpty() && m_row.item.unitsPerPack) {
                m_row.factorCtrl = invoice_review::_numStr(*m_row.item.unitsPerPack);
                m_factor->setText(m_row.factorCtrl);
            }
            _syncConvRetail();
        }
        refresh();
        Q_EMIT changed();
    });
    // A price typed by the owner is never overwritten by a suggestion.
    connect(m_retail, &QLineEdit::textEdited, this, [this] { m_row.retailEdited = true; });
    connect(m_selected, &QCheckBox::toggled, this, [this](bool on) {
        m_row.selected = on;
        refresh();
        Q_EMIT changed();
    });
    connect(m_linkButton, &QPushButton::clicked, this, [this] {
        if (!m_row.product)
            return;
        m_row.linked = true;
        m_row.fuzzy = false;
        refresh();
        Q_EMIT changed();
    });
    // The row becomes a new product again but keeps its match, so the link is offered again.
    connect(m_unlinkButton, &QPushButton::clicked, this, [this] {
        m_row.linked = false;
        refresh();
        Q_EMIT changed();
    });
    refresh();
}

QWidget *RowCard::buildConversionPanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(u"rowConvPanel"_s);
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(u"#rowConvPanel { background: #f3f7fb; border-radius: 8px; }"_s);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(8, 6, 8, 6);
    auto *title = new QHBoxLayout;
    auto *heading = new QLabel(u"إعداد التحويل"_s, panel);
    heading->setStyleSheet(u"font-weight: bold;"_s);
    title->addWidget(heading);
    m_convBadge = new QLabel(u"✨ مكتشف من الفاتورة — راجعه"_s, panel);
    m_convBadge->setStyleSheet(u"color: #2e7d32; background: #e8f5e9; padding: 2px 6px; border-radius: 6px;"_s);
    title->addWidget(m_convBadge);
    title->addStretch();
    layout->addLayout(title);

    auto *units = new QHBoxLayout;
    m_saleUnit = new UnitPicker(m_row.saleUnitCtrl, panel);
    m_saleUnit->setObjectName(u"rowSaleUnit"_s);
    m_factor = field(m_row.factorCtrl, panel, true);
    m_factor->setObjectName(u"rowFactor"_s);
    units->addWidget(labelled(u"تبيع بـ"_s, m_saleUnit, panel), 1);
    units->addWidget(labelled(QString(), m_factor, panel, &m_factorCaption), 1);
    layout->addLayout(units);

    m_presetGrid = new QGridLayout;
    for (qsizetype i = 0; i < presets().size(); ++i) {
        const Preset &preset = presets()[i];
        auto *chip = new QPushButton(preset.label, panel);
        chip->setObjectName(u"rowPreset%1"_s.arg(i));
        chip->setMinimumWidth(40);
        chip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        m_presetChips.append(chip);
        connect(chip, &QPushButton::clicked, this, [this, preset] {
            m_row.unitCtrl = preset.unit;
            m_row.saleUnitCtrl = preset.saleUnit;
            m_row.factorCtrl = invoice_review::_numStr(preset.factor);
            m_unit->setUnit(m_row.unitCtrl);
            m_saleUnit->setUnit(m_row.saleUnitCtrl);
            m_factor->setText(m_row.factorCtrl);
            _syncConvRetail();
            refresh();
            Q_EMIT changed();
        });
    }
    layout->addLayout(m_presetGrid);
    layOutPresets();

    m_convExplain = new QLabel(panel);
    m_convExplain->setObjectName(u"rowConvExplain"_s);
    m_convExplain->setWordWrap(true);
    m_convExplain->setTextFormat(Qt::RichText);
    m_convExplain->setStyleSheet(u"background: white; padding: 6px; border-radius: 6px;"_s);
    layout->addWidget(m_convExplain);
    return panel;
}

void RowCard::setCurrencyLabel(const QString &label)
{
    if (label == m_currencyLabel)
        return;
    m_currencyLabel = label;
    m_costCaption->setText(u"الكلفة ("_s + m_currencyLabel + u')');
    refreshConversion();
}

void RowCard::layOutPresets()
{
    // As many chips side by side as keep every label whole: three on a wide page, one on a phone.
    const int columns = width() >= 720 ? 3 : width() >= 460 ? 2 : 1;
    if (columns == m_presetColumns)
        return;
    m_presetColumns = columns;
    for (QPushButton *chip : std::as_const(m_presetChips))
        m_presetGrid->removeWidget(chip);
    for (qsizetype i = 0; i < m_presetChips.size(); ++i)
        m_presetGrid->addWidget(m_presetChips[i], int(i / columns), int(i % columns));
}

void RowCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOutPresets();
}

bool RowCard::conversionShown() const
{
    return m_row.convOn && m_row.isNewProductRow();
}

void RowCard::_syncConvRetail()
{
    if (!m_row.convOn || !m_row.isNewProductRow() || m_row.retailEdited)
        return;
    const double cost = numberOf(m_row.costCtrl);
    const double factor = numberOf(m_row.factorCtrl);
    if (!(cost > 0 && factor > 0))
        return;
    // Retail prices are in the shop's currency: a dollar cost is turned into dinars first, or
    // a 2-dollar item would be offered at 3 dinars.
    const double primaryCost = m_toPrimary ? m_toPrimary(cost) : cost;
    m_row.retailCtrl = invoice_review::_intStr(primaryCost / factor * 1.3);
    m_retail->setText(m_row.retailCtrl);
    refreshConversion();
}

void RowCard::refreshConversion()
{
    const bool shown = conversionShown();
    const QString unit = m_row.unitCtrl.isEmpty() ? u"وحدة"_s : m_row.unitCtrl;
    const QString saleUnit = m_row.saleUnitCtrl.isEmpty() ? u"وحدة"_s : m_row.saleUnitCtrl;
    m_qtyCaption->setText(shown ? u"الكمية ("_s + unit + u')' : u"الكمية"_s);
    m_unitCaption->setText(shown ? u"وحدة الشراء"_s : u"الوحدة"_s);
    m_retailCaption->setText(shown ? u"سعر بيع ("_s + saleUnit + u')' : u"سعر البيع (د.ع)"_s);
    const bool newRow = m_row.selected && m_row.isNewProductRow();
    m_convToggle->setVisible(newRow && !m_row.variantsOn);
    m_convToggle->setChecked(m_row.convOn);
    m_convPanel->setVisible(newRow && shown);
    if (!(newRow && shown))
        return;
    m_convBadge->setVisible(m_row.convDetected);
    const QString p = m_row.unitCtrl.isEmpty() ? u"وحدة الشراء"_s : m_row.unitCtrl;
    const QString s = m_row.saleUnitCtrl.isEmpty() ? u"وحدة البيع"_s : m_row.saleUnitCtrl;
    m_factorCaption->setText(u"1 "_s + p + u" = كم "_s + s + u'؟');
    const double cost = numberOf(m_row.costCtrl);
    const double factor = numberOf(m_row.factorCtrl);
    if (factor > 0) {
        bool whole = false;
        const qint64 q = m_row.qtyCtrl.trimmed().toLongLong(&whole);
        const qint64 quantity = whole && q > 0 ? q : 0;
        m_convExplain->setText(
            (u"📦 تشتري %1 %2 بكلفة %3 %4/%2.<br>"_s.arg(quantity).arg(p.toHtmlEscaped(), invoice_review::_numStr(cost),
                                                                      m_currencyLabel))
            + u"<b style=\"color:#2e7d32\">→ المخزون: %1 %2</b>"_s.arg(
                invoice_review::_intStr(double(quantity) * factor), s.toHtmlEscaped())
            + u"  ·  كلفة الـ%1: %2 %3<br>"_s.arg(s.toHtmlEscaped(), invoice_review::_numStr(cost / factor), m_currencyLabel)
            + u"<span style=\"color:#777\">→ حدّد «سعر بيع (%1)» بالأعلى</span>"_s.arg(s.toHtmlEscaped()));
    } else {
        m_convExplain->setText(u"اختر وحدة البيع واكتب كم وحدة بيع داخل وحدة الشراء."_s);
    }
}

void RowCard::refresh()
{
    m_fields->setEnabled(m_row.selected);
    m_name->setEnabled(m_row.selected);
    if (m_row.selected) {
        setGraphicsEffect(nullptr);
    } else if (!graphicsEffect()) {
        // A row left out stays readable but plainly not part of the save.
        auto *dim = new QGraphicsOpacityEffect(this);
        dim->setOpacity(0.55);
        setGraphicsEffect(dim);
    }
    // The matching and the conversion found on the invoice change rows after their cards are
    // built; a field the owner is typing in already holds its row's text and is left alone.
    const auto sync = [](QLineEdit *edit, const QString &text) {
        if (edit->text() != text)
            edit->setText(text);
    };
    sync(m_name, m_row.nameCtrl);
    sync(m_qty, m_row.qtyCtrl);
    sync(m_cost, m_row.costCtrl);
    sync(m_retail, m_row.retailCtrl);
    m_unit->setUnit(m_row.unitCtrl);
    m_saleUnit->setUnit(m_row.saleUnitCtrl);
    sync(m_factor, m_row.factorCtrl);
    const bool badQuantity = m_row.selected && !wholeAboveZero(m_row.qtyCtrl);
    m_qtyHint->setVisible(badQuantity);
    m_qty->setStyleSheet(badQuantity ? u"border: 1px solid #d32f2f;"_s : QString());
    if (m_row.product && m_row.linked) {
        bool whole = false;
        const qint64 q = m_row.qtyCtrl.trimmed().toLongLong(&whole);
        const qint64 added = whole && q > 0 ? q : 0;
        m_status->setText((m_row.fuzzy ? u"تطابق مقترح — يُحدّث مخزون منتج موجود\n"_s
                                       : u"يُحدّث مخزون منتج موجود (حركة شراء)\n"_s)
                          + m_row.product->name
                          + u"\nالمخزون الحالي: "_s + QString::number(m_row.product->stock)
                          + u"  ←  بعد الإضافة: "_s + QString::number(m_row.product->stock + added));
        m_status->setStyleSheet(u"background: #fff4e0; color: #8a5a00; padding: 4px; border-radius: 6px;"_s);
        m_linkButton->hide();
        m_unlinkButton->show();
        m_pickButton->hide();
        m_changeButton->show();
    } else if (m_row.product) {
        m_status->setText(kProposed + u": "_s + m_row.product->name);
        m_status->setStyleSheet(u"background: #fff4e0; color: #8a5a00; padding: 4px; border-radius: 6px;"_s);
        m_linkButton->show();
        m_unlinkButton->hide();
        m_pickButton->hide();
        m_changeButton->hide();
    } else {
        m_status->setText(u"● منتج جديد"_s);
        m_status->setStyleSheet(u"color: #2e7d32;"_s);
        m_linkButton->hide();
        m_unlinkButton->hide();
        m_pickButton->show();
        m_changeButton->hide();
    }
    m_linkButton->setEnabled(m_row.selected);
    m_unlinkButton->setEnabled(m_row.selected);
    m_pickButton->setEnabled(m_row.selected);
    m_changeButton->setEnabled(m_row.selected);
    refreshConversion();
}

// ---- the page ----

InvoiceReviewScreen::InvoiceReviewScreen(Services services, ParsedInvoice invoice, std::optional<QString> imageUrl,
                                         QWidget *parent)
    : QWidget(parent), m_services(std::move(services)), m_invoice(std::move(invoice)), m_imageUrl(std::move(imageUrl)),
      m_review(m_invoice, m_services.primaryCurrency.isEmpty() ? u"IQD"_s : m_services.primaryCurrency,
               m_services.exchangeRate,
               m_services.newSaveKey ? m_services.newSaveKey() : QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(kTitle);
    m_needCurrencyConfirm = m_invoice.needsCurrencyConfirm();
    m_isCredit = m_invoice.isCredit;

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *page = new QWidget(scroll);
    auto *centre = new QHBoxLayout(page);
    auto *column = new QWidget(page);
    column->setMaximumWidth(680);
    auto *list = new QVBoxLayout(column);
    centre->addStretch();
    centre->addWidget(column, 1);
    centre->addStretch();
    list->addWidget(buildHeader());
    auto *hint = new QLabel(kHint, column);
    hint->setWordWrap(true);
    hint->setStyleSheet(u"color: #555;"_s);
    list->addWidget(hint);
    for (invoice_review::Row &row : m_review.rows) {
        auto *card = new RowCard(
            row, curLabel(), [this](double amount) { return m_review._toPrimary(amount); }, column);
        connect(card, &RowCard::changed, this, &InvoiceReviewScreen::refresh);
        const int index = int(m_cards.size());
        connect(card, &RowCard::linkRequested, this,
                [this, index] { startDetached(_pickProduct(index), u"invoice product picker"_s); });
        m_cards.append(card);
        list->addWidget(card);
    }
    list->addStretch();
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);
    outer->addWidget(buildBottomBar());
    matchOnce();
    refresh();
}

// An amount of the invoice's currency: whole dinars, or dollars with their cents.
static QString amountIn(double amount, const QString &currency)
{
    if (currency == u"USD"_s)
        return QString::number(std::round(amount * 100) / 100, 'f', 2);
    return fmtPrice(amount);
}

QString InvoiceReviewScreen::curLabel() const
{
    return m_review.invoiceCurrency == u"USD"_s ? u"$"_s : u"د.ع"_s;
}

double InvoiceReviewScreen::number(const QLineEdit *edit) const
{
    return edit ? numberOf(edit->text()) : 0;
}

void InvoiceReviewScreen::matchOnce()
{
    if (m_review.matchingDone() || !m_services.products)
        return;
    m_review._applyMatching(m_services.products());
    for (RowCard *card : std::as_const(m_cards))
        card->refresh();
}

QWidget *InvoiceReviewScreen::buildHeader()
{
    auto *card = new QWidget(this);
    card->setObjectName(u"invoiceHeader"_s);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(u"#invoiceHeader { background: white; border: 1px solid #dddddd; border-radius: 12px; }"_s);
    auto *layout = new QVBoxLayout(card);

    m_currencyQuestion = new QWidget(card);
    auto *question = new QVBoxLayout(m_currencyQuestion);
    question->setContentsMargins(0, 0, 0, 0);
    for (const QString &text : {u"⚠️ ما عرفت العملة بالتأكيد — هاي الفاتورة بالدولار لو بالدينار؟"_s,
                                u"مهم تتأكد — الأرقام تنقرأ غير حسب العملة."_s}) {
        auto *label = new QLabel(text, m_currencyQuestion);
        label->setWordWrap(true);
        question->addWidget(label);
    }
    auto *answers = new QHBoxLayout;
    auto *usd = new QPushButton(u"دولار (USD)"_s, m_currencyQuestion);
    auto *iqd = new QPushButton(u"دينار (IQD)"_s, m_currencyQuestion);
    answers->addWidget(usd);
    answers->addWidget(iqd);
    question->addLayout(answers);
    connect(usd, &QPushButton::clicked, this, [this] { answerCurrency(u"USD"_s); });
    connect(iqd, &QPushButton::clicked, this, [this] { answerCurrency(u"IQD"_s); });
    layout->addWidget(m_currencyQuestion);

    m_supplier = field(m_invoice.supplierName.value_or(QString()), card);
    m_supplier->setPlaceholderText(u"اسم المورّد الجديد"_s);
    auto *supplierLine = new QWidget(card);
    auto *supplierLayout = new QHBoxLayout(supplierLine);
    supplierLayout->setContentsMargins(0, 0, 0, 0);
    m_supplier->setParent(supplierLine);
    supplierLayout->addWidget(m_supplier, 1);
    auto *pickSupplier = new QPushButton(u"اختر موجود ▾"_s, supplierLine);
    pickSupplier->setObjectName(u"pickSupplier"_s);
    supplierLayout->addWidget(pickSupplier);
    layout->addWidget(labelled(u"المورّد"_s, supplierLine, card));
    connect(pickSupplier, &QPushButton::clicked, this,
            [this] { startDetached(_pickSupplier(), u"invoice supplier picker"_s); });
    // A name typed by hand is a new supplier's, never the chosen one's under another name.
    connect(m_supplier, &QLineEdit::textEdited, this, [this] { m_chosenSupplier.reset(); });

    auto *line = new QHBoxLayout;
    m_invoiceNo = field(m_invoice.invoiceNumber.value_or(QString()), card);
    m_date = field(m_invoice.date.value_or(QString()), card);
    m_currencyBox = new QPushButton(card);
    m_currencyBox->setObjectName(u"currencyBox"_s);
    connect(m_currencyBox, &QPushButton::clicked, this, &InvoiceReviewScreen::toggleCurrency);
    line->addWidget(labelled(u"رقم الفاتورة"_s, m_invoiceNo, card));
    line->addWidget(labelled(u"التاريخ"_s, m_date, card));
    line->addWidget(labelled(u"عملة الفاتورة"_s, m_currencyBox, card));
    layout->addLayout(line);

    m_rateRow = new QWidget(card);
    auto *rate = new QHBoxLayout(m_rateRow);
    rate->setContentsMargins(0, 0, 0, 0);
    auto *rateLabel = new QLabel(u"سعر صرف الدولار للدينار — الكلفة تتحوّل وتُخزن بالدينار:"_s, m_rateRow);
    rateLabel->setWordWrap(true);
    m_rate = field(m_review.rateCtrl, m_rateRow, true);
    m_rate->setObjectName(u"rateField"_s);
    m_rate->setFixedWidth(86);
    QFont bold = m_rate->font();
    bold.setBold(true);
    m_rate->setFont(bold);
    rate->addWidget(rateLabel, 1);
    rate->addWidget(m_rate);
    connect(m_rate, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_review.rateCtrl = text;
        refresh();
    });
    layout->addWidget(m_rateRow);

    m_entryKind = new SegmentedControl(card);
    m_entryKind->addSegment(u"شراء جديد"_s);
    m_entryKind->addSegment(u"رصيد افتتاحي (بضاعة موجودة)"_s);
    connect(m_entryKind, &SegmentedControl::currentIndexChanged, this, [this](int i) { setOpeningStock(i == 1); });
    layout->addWidget(segRow(u"نوع الإدخال"_s, m_entryKind, card));
    m_openingNote = new QLabel(u"بضاعة موجودة لديك مسبقاً — تُضاف للمخزون فقط، بلا نقد أو دين أو مورّد."_s, card);
    m_openingNote->setWordWrap(true);
    layout->addWidget(m_openingNote);

    m_purchasePart = new QWidget(card);
    auto *purchase = new QVBoxLayout(m_purchasePart);
    purchase->setContentsMargins(0, 0, 0, 0);
    m_payment = new SegmentedControl(m_purchasePart);
    m_payment->addSegment(u"آجل (دين)"_s);
    m_payment->addSegment(u"نقد"_s);
    m_payment->setCurrentIndex(m_isCredit ? 0 : 1);
    connect(m_payment, &SegmentedControl::currentIndexChanged, this, [this](int i) { setCredit(i == 0); });
    purchase->addWidget(segRow(u"نوع الدفع"_s, m_payment, m_purchasePart));
    m_receipt = new SegmentedControl(m_purchasePart);
    m_receipt->addSegment(u"الكل مستلم"_s);
    m_receipt->addSegment(u"طلبية فقط"_s);
    connect(m_receipt, &SegmentedControl::currentIndexChanged, this, [this](int i) { setAllReceived(i == 0); });
    purchase->addWidget(segRow(u"حالة الاستلام"_s, m_receipt, m_purchasePart));

    auto *amounts = new QHBoxLayout;
    m_total = field(m_invoice.total ? invoice_review::_numStr(*m_invoice.total) : QString(), m_purchasePart, true);
    m_total->setObjectName(u"totalField"_s);
    m_tax = field(m_invoice.tax ? invoice_review::_numStr(*m_invoice.tax) : QString(), m_purchasePart, true);
    m_tax->setObjectName(u"taxField"_s);
    m_paid = field(u"0"_s, m_purchasePart, true);
    m_paid->setObjectName(u"paidField"_s);
    auto *totalBox = labelled(QString(), m_total, m_purchasePart);
    m_totalLabel = totalBox->findChild<QLabel *>();
    amounts->addWidget(totalBox);
    amounts->addWidget(labelled(u"الضريبة"_s, m_tax, m_purchasePart));
    m_paidBox = labelled(u"المدفوع الآن"_s, m_paid, m_purchasePart);
    amounts->addWidget(m_paidBox);
    purchase->addLayout(amounts);
    m_check = new QLabel(m_purchasePart);
    m_check->setObjectName(u"checkLine"_s);
    m_check->setWordWrap(true);
    purchase->addWidget(m_check);
    m_due = new QLabel(m_purchasePart);
    m_due->setObjectName(u"dueLine"_s);
    purchase->addWidget(m_due);
    for (QLineEdit *edit : {m_total, m_tax, m_paid})
        connect(edit, &QLineEdit::textEdited, this, &InvoiceReviewScreen::refresh);

    m_supplierCheck = new QCheckBox(u"احفظ المورّد (يضيف/يربط مورّد بمتجرك)"_s, m_purchasePart);
    m_supplierCheck->setChecked(true);
    connect(m_supplierCheck, &QCheckBox::clicked, this, [this](bool on) { setSaveSupplier(on); });
    m_orderCheck = new QCheckBox(m_purchasePart);
    m_orderCheck->setChecked(true);
    connect(m_orderCheck, &QCheckBox::clicked, this, [this](bool on) { setRecordPurchaseOrder(on); });
    purchase->addWidget(m_supplierCheck);
    purchase->addWidget(m_orderCheck);
    layout->addWidget(m_purchasePart);
    return card;
}

QWidget *InvoiceReviewScreen::buildBottomBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(u"invoiceBottomBar"_s);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(u"#invoiceBottomBar { background: white; border-top: 1px solid #dddddd; }"_s);
    auto *layout = new QVBoxLayout(bar);
    layout->setContentsMargins(12, 8, 12, 10);
    m_summary = new QLabel(bar);
    m_summary->setObjectName(u"summaryLine"_s);
    m_error = new QLabel(bar);
    m_error->setObjectName(u"saveError"_s);
    m_error->setWordWrap(true);
    m_error->setStyleSheet(u"color: #d32f2f;"_s);
    m_error->hide();
    auto *buttons = new QHBoxLayout;
    m_saveButton = new QPushButton(bar);
    m_saveButton->setObjectName(u"saveButton"_s);
    m_saveButton->setMinimumHeight(46);
    m_cancelButton = new QPushButton(u"إلغاء"_s, bar);
    m_cancelButton->setMinimumHeight(46);
    buttons->addWidget(m_saveButton, 2);
    buttons->addWidget(m_cancelButton, 1);
    layout->addWidget(m_summary);
    layout->addWidget(m_error);
    layout->addLayout(buttons);
    connect(m_saveButton, &QPushButton::clicked, this, [this] { startDetached(_save(), u"invoice review save"_s); });
    connect(m_cancelButton, &QPushButton::clicked, this, &InvoiceReviewScreen::closed);
    return bar;
}

int InvoiceReviewScreen::selectedCount() const
{
    int n = 0;
    for (const invoice_review::Row &row : m_review.rows)
        n += row.selected ? 1 : 0;
    return n;
}

bool InvoiceReviewScreen::rateRowShown() const
{
    return m_review.invoiceCurrency != m_review.primaryCurrency;
}

QString InvoiceReviewScreen::summaryLine() const
{
    QStringList parts;
    parts.append(m_saveSupplier ? u"✓ مورّد"_s : u"✗ بدون مورّد"_s);
    parts.append(u"✓ "_s + QString::number(selectedCount()) + u" منتج"_s);
    if (m_saveSupplier)
        parts.append(m_recordPurchaseOrder ? u"✓ أمر شراء + دين"_s : u"✗ بدون أمر شراء"_s);
    return u"سيُحفظ: "_s + parts.join(u" · "_s);
}

QString InvoiceReviewScreen::saveButtonText() const
{
    const QString n = QString::number(selectedCount());
    if (m_saveSupplier && m_recordPurchaseOrder)
        return u"حفظ المورّد + أمر شراء + "_s + n + u" منتج"_s;
    if (m_saveSupplier)
        return u"حفظ المورّد + "_s + n + u" منتج"_s;
    return u"حفظ "_s + n + u" منتج (بدون مورّد)"_s;
}

double InvoiceReviewScreen::orderTotal() const
{
    const double all = m_review.linesValue();
    double ticked = 0;
    for (const invoice_review::Row &row : m_review.rows) {
        if (row.selected)
            ticked += numberOf(row.qtyCtrl) * numberOf(row.costCtrl);
    }
    const double tax = number(m_tax);
    return all > 0 ? ticked * (1 + tax / all) : ticked;
}

QString InvoiceReviewScreen::dueLine() const
{
    const double due = orderTotal() - number(m_paid);
    if (due < -0.005)
        return kOverpaid;
    return u"المتبقّي ديْناً على متجرك للمورّد: "_s + amountIn(std::max(0.0, due), m_review.invoiceCurrency) + u' '
           + curLabel();
}

QString InvoiceReviewScreen::checkLine() const
{
    const double lines = m_review.linesValue();
    const double tax = number(m_tax);
    const QString &c = m_review.invoiceCurrency;
    return u"مجموع الأسطر "_s + amountIn(lines, c) + u" + الضريبة "_s + amountIn(tax, c) + u" = "_s
           + amountIn(lines + tax, c) + u" — إجمالي الفاتورة "_s
           + (m_total->text().trimmed().isEmpty() ? u"—"_s : amountIn(number(m_total), c));
}

bool InvoiceReviewScreen::checkLineAgrees() const
{
    const double scale = m_review.invoiceCurrency == u"USD"_s ? 100.0 : 1.0;
    return !m_total->text().trimmed().isEmpty()
           && std::llround((m_review.linesValue() + number(m_tax)) * scale) == std::llround(number(m_total) * scale);
}

QString InvoiceReviewScreen::errorText() const
{
    return m_error->isVisible() ? m_error->text() : QString();
}

void InvoiceReviewScreen::answerCurrency(const QString &currency)
{
    m_review.invoiceCurrency = currency;
    m_needCurrencyConfirm = false;
    for (RowCard *card : std::as_const(m_cards))
        card->setCurrencyLabel(curLabel());
    refresh();
}

void InvoiceReviewScreen::toggleCurrency()
{
    m_review.invoiceCurrency = m_review.invoiceCurrency == u"USD"_s ? u"IQD"_s : u"USD"_s;
    for (RowCard *card : std::as_const(m_cards))
        card->setCurrencyLabel(curLabel());
    refresh();
}

void InvoiceReviewScreen::setOpeningStock(bool opening)
{
    m_openingStock = opening;
    m_saveSupplier = !opening;
    m_recordPurchaseOrder = !opening;
    if (m_entryKind->currentIndex() != (opening ? 1 : 0))
        m_entryKind->setCurrentIndex(opening ? 1 : 0);
    refresh();
}

void InvoiceReviewScreen::setCredit(bool credit)
{
    m_isCredit = credit;
    if (m_payment->currentIndex() != (credit ? 0 : 1))
        m_payment->setCurrentIndex(credit ? 0 : 1);
    refresh();
}

void InvoiceReviewScreen::setAllReceived(bool all)
{
    m_allReceived = all;
    if (m_receipt->currentIndex() != (all ? 0 : 1))
        m_receipt->setCurrentIndex(all ? 0 : 1);
    refresh();
}

void InvoiceReviewScreen::setSaveSupplier(bool on)
{
    m_saveSupplier = on;
    // No order without a supplier; switching the supplier on again leaves the order to be ticked.
    if (!on)
        m_recordPurchaseOrder = false;
    refresh();
}

void InvoiceReviewScreen::setRecordPurchaseOrder(bool on)
{
    if (!m_saveSupplier)
        return;
    m_recordPurchaseOrder = on;
    refresh();
}

void InvoiceReviewScreen::refresh()
{
    m_currencyQuestion->setVisible(m_needCurrencyConfirm);
    m_currencyBox->setText((m_review.invoiceCurrency == u"USD"_s ? u"دولار (USD)"_s : u"دينار (IQD)"_s) + u" ⇄"_s);
    m_rateRow->setVisible(rateRowShown());
    m_openingNote->setVisible(m_openingStock);
    m_purchasePart->setVisible(!m_openingStock);
    m_totalLabel->setText(u"الإجمالي ("_s + curLabel() + u')');
    m_paidBox->setVisible(m_isCredit);
    m_due->setVisible(m_isCredit);
    m_due->setText(dueLine());
    m_due->setStyleSheet(dueLine() == kOverpaid ? u"color: #d32f2f;"_s : QString());
    m_check->setText(checkLine());
    m_check->setStyleSheet(checkLineAgrees() ? u"color: #2e7d32;"_s : u"color: #d32f2f;"_s);
    m_supplierCheck->setChecked(m_saveSupplier);
    m_orderCheck->setChecked(m_recordPurchaseOrder);
    m_orderCheck->setEnabled(m_saveSupplier);
    m_orderCheck->setText(m_saveSupplier ? u"سجّل أمر شراء (PO) واربط الدين بالمورّد"_s
                                         : u"سجّل أمر شراء (PO) — يحتاج المورّد مفعّل"_s);
    m_summary->setText(summaryLine());
    m_saveButton->setText(m_saving ? u"جارٍ الحفظ…"_s : saveButtonText());
    m_saveButton->setEnabled(!m_saving && selectedCount() > 0);
    m_cancelButton->setEnabled(!m_saving);
}

void InvoiceReviewScreen::showError(const QString &message)
{
    m_error->setText(message);
    m_error->setVisible(!message.isEmpty());
}

QCoro::Task<void> InvoiceReviewScreen::_pickSupplier()
{
    const QList<Supplier> suppliers = m_services.suppliers ? m_services.suppliers() : QList<Supplier>{};
    QPointer<InvoiceReviewScreen> alive(this);
    std::optional<QVariant> answer = co_await SupplierPickerSheet::pick(window(), suppliers);
    if (!alive || !answer)
        co_return;
    const int index = answer->toInt();
    if (index < 0 || index >= suppliers.size())
        co_return;
    m_chosenSupplier = suppliers[index];
    m_supplier->setText(m_chosenSupplier->name);
    refresh();
}

QCoro::Task<void> InvoiceReviewScreen::_pickProduct(int rowIndex)
{
    // The whole catalogue: a search typed in the selling screen never narrows the picker.
    const QList<Product> products = m_services.products ? m_services.products() : QList<Product>{};
    QPointer<InvoiceReviewScreen> alive(this);
    std::optional<QVariant> answer = co_await ProductPickerSheet::pick(window(), products);
    if (!alive || !answer || rowIndex < 0 || rowIndex >= m_review.rows.size())
        co_return;
    const int index = answer->toInt();
    if (index < 0 || index >= products.size())
        co_return;
    invoice_review::Row &row = m_review.rows[rowIndex];
    row.product = products[index];
    row.fuzzy = false;
    row.linked = true;
    m_cards[rowIndex]->refresh();
    refresh();
}

QCoro::Task<void> InvoiceReviewScreen::_save()
{
    if (m_saving || selectedCount() == 0)
        co_return;
    showError({});
    if (rateRowShown() && !(m_review._rate() > 0)) {
        showError(kNeedRate);
        co_return;
    }
    if (m_saveSupplier && m_isCredit && dueLine() == kOverpaid) {
        showError(kOverpaid);
        co_return;
    }
    m_saving = true;
    refresh();
    QPointer<InvoiceReviewScreen> alive(this);

    const QList<InvoiceSaveRow> rows = m_review.selectedSaveRows();
    std::optional<InvoicePurchaseContext> context;
    const QString supplierName = m_supplier->text().trimmed();
    if (m_saveSupplier) {
        InvoicePurchaseContext c;
        c.supplierName = supplierName;
        if (m_chosenSupplier)
            c.supplierId = m_chosenSupplier->id;
        const QString invoiceNo = m_invoiceNo->text().trimmed();
        c.invoiceNumber = invoiceNo.isEmpty() ? std::nullopt : std::optional<QString>(invoiceNo);
        c.isCredit = m_isCredit;
        c.paidNow = m_review._toPrimary(number(m_paid));
        c.allReceived = m_allReceived;
        c.saveSupplier = true;
        c.recordPurchaseOrder = m_recordPurchaseOrder;
        c.attachmentImageUrl = m_imageUrl;
        c.invoiceCurrency = m_review.invoiceCurrency;
        if (!m_total->text().trimmed().isEmpty())
            c.invoiceTotal = number(m_total);
        c.invoiceTax = number(m_tax);
        c.linesValue = m_review.linesValue();
        c.saveKey = m_review.saveKey;
        context = c;
    }
    InvoiceSaveOutcome outcome;
    try {
        outcome = co_await m_services.save(rows, context);
    } catch (const std::exception &e) {
        qCWarning(lcInvoiceReview) << "invoice not saved:" << e.what();
        if (!alive)
            co_return;
        const auto *app = dynamic_cast<const AppError *>(&e);
        m_saving = false;
        showError(app ? app->message() : u"صار خطأ — حاول مرة ثانية"_s);
        refresh();
        co_return;
    }
    if (!alive)
        co_return;
    if (outcome.ignoredWhileBusy) {
        m_saving = false;
        refresh();
        co_return;
    }
    if (m_services.report) {
        const std::optional<double> remaining =
            context && outcome.purchaseRecorded ? outcome.remainingDebt : std::optional<double>();
        m_services.report(outcome.created, outcome.updated, outcome.failed, outcome.purchaseRecorded, remaining,
                          m_saveSupplier, m_saveSupplier ? std::optional<QString>(supplierName) : std::nullopt);
    }
    Q_EMIT closed();
}

} // namespace norvale
