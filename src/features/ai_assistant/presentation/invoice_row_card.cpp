#include "features/ai_assistant/presentation/invoice_row_card.h"

#include "core/base/async.h"
#include "features/ai_assistant/presentation/invoice_review_fields.h"

#include <QBuffer>
#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

using namespace review_fields;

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

} // namespace norvale
