/*
 * Shows one invoice line as an editable card over a row that the review also holds. An edit is
 * written into the row first; where other parts of the card depend on it, refresh() then redraws
 * the card from the row and changed() tells the page. refresh() ends in refreshConversion() and
 * refreshPanels(), which build a panel the first time the row needs it and afterwards only show or
 * hide it. Conversion and variants exclude each other, since both would decide the stock, and both
 * apply to new products only. Code that changes the row from outside must call refresh() for the
 * card to follow.
 */
#include "features/ai_assistant/presentation/invoice_row_card.h"

#include "core/base/async.h"
#include "core/base/clock.h"
#include "features/ai_assistant/presentation/invoice_review_fields.h"
#include "features/inventory/presentation/warranty_months_dropdown.h"
#include "shared/services/image_picker.h"
#include "shared/utils/calendar_months.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/kit_dialog.h"

#include <QBuffer>
#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QFile>
#include <QLocale>
#include <QLoggingCategory>
#include <QPixmap>
#include <QPointer>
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

Q_LOGGING_CATEGORY(lcRowCard, "norvale.assistant.review.row")

namespace norvale {

using namespace review_fields;

// Narrows a picture to 800 pixels and encodes it as JPEG at quality 72. When the bytes cannot be
// read as an image or the JPEG cannot be written, the input comes back unchanged, so the result
// may be in another format and the caller gets no sign of it.
QByteArray _compressImage(const QByteArray &bytes)
{
    QImage image;
    if (!image.loadFromData(bytes))
        return bytes;
    // Only the width is limited: 1600 x 1200 becomes 800 x 600, while 600 x 3000 keeps its size. A
    // narrow picture is never enlarged.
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
    // Each entry holds the label, the purchase unit, the sale unit and how many sale units one
    // purchase unit contains. The order matters: it gives the chips their places and their object
    // names, rowPreset0 onwards.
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

// Makes the parts each card has and connects them. The text fields listen to textEdited, which Qt
// does not emit for setText(), so a redraw from the row is not mistaken for typing and does not
// start another redraw.
RowCard::RowCard(invoice_review::Row &row, QString currencyLabel, std::function<double(double)> toPrimary,
                 RowCardFeatures features, QWidget *parent)
    : QWidget(parent), m_row(row), m_currencyLabel(std::move(currencyLabel)), m_toPrimary(std::move(toPrimary)),
      m_features(features)
{
    setObjectName(u"invoiceRowCard"_s);
    // A QWidget subclass does not paint the background and border of its style sheet without this
    // attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(u"#invoiceRowCard { background: white; border: 1px solid %1; border-radius: 10px; }"_s.arg(
        row.item.uncertain ? u"#e6a23c"_s : u"#dddddd"_s));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);

    auto *top = new QHBoxLayout;
    m_selected = new QCheckBox(this);
    // Set before toggled is connected further down, so building a card does not report a change.
    m_selected->setChecked(row.selected);
    m_name = field(row.nameCtrl, this);
    m_name->setObjectName(u"rowName"_s);
    top->addWidget(m_selected);
    top->addWidget(m_name, 1);
    // A line hard to read is flagged before anything else on its card.
    if (row.item.uncertain) {
        auto *warning = new QLabel(u"تأكّد من هذا السطر — صعب القراءة"_s, this);
        warning->setStyleSheet(u"color: #b26a00;"_s);
        layout->addWidget(warning);
    }
    layout->addLayout(top);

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
    grid->addWidget(labelled(u"سعر الكلفة ("_s + m_currencyLabel + u')', m_cost, m_fields, &m_costCaption), 0, 2);
    // A linked row keeps its product's own prices: the grey box stands where the price would be typed.
    auto *retailBox = new QWidget(m_fields);
    auto *retailLine = new QHBoxLayout(retailBox);
    retailLine->setContentsMargins(0, 0, 0, 0);
    m_retailLocked = new QLabel(u"مثل المنتج"_s, retailBox);
    m_retailLocked->setObjectName(u"rowRetailLocked"_s);
    m_retailLocked->setAlignment(Qt::AlignCenter);
    m_retailLocked->setStyleSheet(u"background: #eeeeee; color: #777; border-radius: 4px; padding: 5px;"_s);
    retailLine->addWidget(m_retail);
    retailLine->addWidget(m_retailLocked);
    grid->addWidget(labelled(u"سعر البيع (د.ع)"_s, retailBox, m_fields, &m_retailCaption), 0, 3);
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
    // The card does not choose a product itself. Both buttons only emit linkRequested, and the new
    // match appears here at the next refresh().
    connect(m_pickButton, &QPushButton::clicked, this, &RowCard::linkRequested);
    connect(m_changeButton, &QPushButton::clicked, this, &RowCard::linkRequested);
    m_unlinkButton = new QPushButton(kUnlink, this);
    m_unlinkButton->setObjectName(u"rowUnlink"_s);
    status->addWidget(m_unlinkButton);
    layout->addLayout(status);

    // The panels below the status area, in their order. A panel is made the first time it shows:
    // a long invoice opens with 200 cards, most of which never open one.
    m_panels = new QVBoxLayout;
    m_panels->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_panels);
    m_convToggle = new QCheckBox(kConversion, this);
    m_convToggle->setObjectName(u"rowConvToggle"_s);
    m_variantToggle = new QCheckBox(kVariants, this);
    m_variantToggle->setObjectName(u"rowVariantToggle"_s);
    m_advancedToggle = new QPushButton(this);
    m_advancedToggle->setObjectName(u"rowAdvancedToggle"_s);
    m_advancedToggle->setFlat(true);
    m_advancedToggle->setStyleSheet(u"text-align: right; color: #1565c0;"_s);
    // The three toggles take their slots from the start; a panel made later finds its place among
    // them by its Slot value.
    placePanel(Slot::convToggle, m_convToggle);
    placePanel(Slot::variantToggle, m_variantToggle);
    placePanel(Slot::advancedToggle, m_advancedToggle);

    // The row is written before refresh() runs, because refresh() copies the row's text into any
    // field that differs. The other way round, the old text would replace what was just typed.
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
    bind(m_cost, &invoice_review::Row::costCtrl);
    bind(m_retail, &invoice_review::Row::retailCtrl);
    // The cost moves the suggested price of one sale unit. Connected after the bind, so the row
    // already holds the new text.
    connect(m_cost, &QLineEdit::textEdited, this, &RowCard::_syncConvRetail);
    connect(m_variantToggle, &QCheckBox::toggled, this, [this](bool on) {
        // refreshPanels() ticks this box from the row, and that fires toggled as well. An equal
        // value means the row already holds the choice, and returning here keeps refresh() from
        // being entered again. The conversion and matrix toggles have the same guard.
        if (on == m_row.variantsOn)
            return;
        m_row.variantsOn = on;
        if (on) {
            // The stock of a product with variants comes from its lines, never from a conversion.
            m_row.convOn = false;
            if (m_row.variantLabelCtrl.isEmpty())
                m_row.variantLabelCtrl = u"اللون"_s;
            // Two empty lines to start with, but only when there are none: lines filled in before
            // the box was unticked come back as they were.
            if (m_row.variants.isEmpty()) {
                m_row.variants.append(invoice_review::VariantRow{});
                m_row.variants.append(invoice_review::VariantRow{});
            }
            // At the first use the panel does not exist yet, and buildVariantPanel() makes the
            // lines itself when refresh() asks for it.
            if (m_variantLines)
                rebuildVariantLines();
        }
        refresh();
        Q_EMIT changed();
    });
    connect(m_advancedToggle, &QPushButton::clicked, this, [this] {
        m_row.expanded = !m_row.expanded;
        refresh();
        Q_EMIT changed();
    });
    connect(m_convToggle, &QCheckBox::toggled, this, [this](bool on) {
        if (on == m_row.convOn)
            return;
        m_row.convOn = on;
        if (on) {
            m_row.variantsOn = false;
            // The pack size read from the invoice fills an empty factor only, so a factor typed
            // earlier survives switching the conversion off and on.
            if (m_row.factorCtrl.isEmpty() && m_row.item.unitsPerPack)
                m_row.factorCtrl = invoice_review::_numStr(*m_row.item.unitsPerPack);
            // Must follow the setting of convOn, as it does nothing for a row without a
            // conversion.
            _syncConvRetail();
        }
        refresh();
        Q_EMIT changed();
    });
    // A price typed by the owner is never overwritten by a suggestion.
    connect(m_retail, &QLineEdit::textEdited, this, [this] { m_row.retailEdited = true; });
    // No guard is needed here: refresh() does not write this box, so the signal cannot come from a
    // redraw.
    connect(m_selected, &QCheckBox::toggled, this, [this](bool on) {
        m_row.selected = on;
        refresh();
        Q_EMIT changed();
    });
    connect(m_linkButton, &QPushButton::clicked, this, [this] {
        if (!m_row.product)
            return;
        m_row.linked = true;
        // The owner has now confirmed the match, so the status line shows a plain link and no
        // longer a suggested one.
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
    // Sets the first look of the card and builds at once any panel that the row already calls for.
    refresh();
}

// Makes the sale unit, the factor, the preset chips and the worked explanation.
// refreshConversion() calls it once, when the row first shows a conversion, and rewrites the
// captions and texts at each later refresh.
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
    // The caption is empty for now. refreshConversion() writes it from the row's units as a
    // question, for example "1 رول = كم متر؟".
    units->addWidget(labelled(QString(), m_factor, panel, &m_factorCaption), 1);
    layout->addLayout(units);
    connect(m_saleUnit, &UnitPicker::chosen, this, [this](const QString &unit) {
        m_row.saleUnitCtrl = unit;
        refresh();
        Q_EMIT changed();
    });
    connect(m_factor, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_row.factorCtrl = text;
        _syncConvRetail();
        refresh();
        Q_EMIT changed();
    });

    m_presetGrid = new QGridLayout;
    for (qsizetype i = 0; i < presets().size(); ++i) {
        const Preset &preset = presets()[i];
        auto *chip = new QPushButton(preset.label, panel);
        chip->setObjectName(u"rowPreset%1"_s.arg(i));
        chip->setMinimumWidth(40);
        // The width hint is ignored, so a chip takes the width of its grid column and a long label
        // cannot widen the card.
        chip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        m_presetChips.append(chip);
        connect(chip, &QPushButton::clicked, this, [this, preset] {
            // A preset sets three values together. The first gives رول, متر and 50; with a cost of
            // 50000 in the shop's currency and no price typed by hand, the suggested sale price
            // becomes 50000 / 50 x 1.3 = 1300.
            m_row.unitCtrl = preset.unit;
            m_row.saleUnitCtrl = preset.saleUnit;
            m_row.factorCtrl = invoice_review::_numStr(preset.factor);
            m_unit->setUnit(m_row.unitCtrl);
            _syncConvRetail();
            refresh();
            Q_EMIT changed();
        });
    }
    layout->addLayout(m_presetGrid);
    // The chips were only created so far; this call gives them their places for the card's present
    // width.
    layOutPresets();

    m_convExplain = new QLabel(panel);
    m_convExplain->setObjectName(u"rowConvExplain"_s);
    m_convExplain->setWordWrap(true);
    // The explanation is HTML, which is why refreshConversion() escapes the unit names it puts in.
    m_convExplain->setTextFormat(Qt::RichText);
    m_convExplain->setStyleSheet(u"background: white; padding: 6px; border-radius: 6px;"_s);
    layout->addWidget(m_convExplain);
    return panel;
}

// Changes only the wording, in the cost caption and in the explanation. The typed cost stays as it
// is, and no new price is suggested here.
void RowCard::setCurrencyLabel(const QString &label)
{
    if (label == m_currencyLabel)
        return;
    m_currencyLabel = label;
    m_costCaption->setText(u"سعر الكلفة ("_s + m_currencyLabel + u')');
    refreshConversion();
}

void RowCard::layOutPresets()
{
    // The grid is made with the conversion panel, but resizeEvent() comes here for cards that have
    // not shown one.
    if (!m_presetGrid)
        return;
    // As many chips side by side as keep every label whole: three on a wide page, one on a phone.
    const int columns = width() >= 720 ? 3 : width() >= 460 ? 2 : 1;
    // Resizing sends many events; the chips move only when the number of columns really changes.
    if (columns == m_presetColumns)
        return;
    m_presetColumns = columns;
    // This takes the chip out of the layout only. The button itself lives on and is placed again
    // below.
    for (QPushButton *chip : std::as_const(m_presetChips))
        m_presetGrid->removeWidget(chip);
    // The chip with index 4 goes to row 1, column 1 in three columns, and to row 2, column 0 in
    // two.
    for (qsizetype i = 0; i < m_presetChips.size(); ++i)
        m_presetGrid->addWidget(m_presetChips[i], int(i / columns), int(i % columns));
}

void RowCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOutPresets();
}

// Linking the row to a product hides the conversion but leaves convOn set, so unlinking brings it
// back with its values.
bool RowCard::conversionShown() const
{
    return m_row.convOn && m_row.isNewProductRow();
}

// Suggests the price of one sale unit as its cost plus 30 percent. A cost of 48000 in the shop's
// currency and a factor of 24 give 48000 / 24 x 1.3 = 2600.
void RowCard::_syncConvRetail()
{
    if (!m_row.convOn || !m_row.isNewProductRow() || m_row.retailEdited)
        return;
    const double cost = numberOf(m_row.costCtrl);
    const double factor = numberOf(m_row.factorCtrl);
    // Both must be above zero, the factor because it divides below. Written as a negated test, it
    // stops a NaN as well.
    if (!(cost > 0 && factor > 0))
        return;
    // Retail prices are in the shop's currency: a dollar cost is turned into dinars first, or
    // a 2-dollar item would be offered at 3 dinars.
    const double primaryCost = m_toPrimary ? m_toPrimary(cost) : cost;
    m_row.retailCtrl = invoice_review::_intStr(primaryCost / factor * 1.3);
    // setText() does not emit textEdited, so the suggestion does not count as a price typed by the
    // owner, and it keeps following later changes of cost and factor.
    m_retail->setText(m_row.retailCtrl);
    refreshConversion();
}

// Brings the captions, the toggle and the conversion panel in line with the row. While a
// conversion shows, the quantity counts purchase units and the sale price is for one sale unit, so
// the captions above name those units.
void RowCard::refreshConversion()
{
    const bool shown = conversionShown();
    const QString unit = m_row.unitCtrl.isEmpty() ? u"وحدة"_s : m_row.unitCtrl;
    const QString saleUnit = m_row.saleUnitCtrl.isEmpty() ? u"وحدة"_s : m_row.saleUnitCtrl;
    m_qtyCaption->setText(shown ? u"الكمية ("_s + unit + u')' : u"الكمية"_s);
    m_unitCaption->setText(shown ? u"وحدة الشراء"_s : u"الوحدة"_s);
    m_retailCaption->setText(shown ? u"سعر بيع ("_s + saleUnit + u')' : u"سعر البيع (د.ع)"_s);
    const bool newRow = m_row.selected && m_row.isNewProductRow();
    // Hidden while variants are on, as refreshPanels() hides the variant toggle while a conversion
    // shows: the owner turns one off before choosing the other.
    m_convToggle->setVisible(newRow && !m_row.variantsOn);
    m_convToggle->setChecked(m_row.convOn);
    if (!(newRow && shown)) {
        if (m_convPanel)
            m_convPanel->hide();
        return;
    }
    // The widgets written below exist only after the panel is built, so this has to come first.
    if (!m_convPanel)
        placePanel(Slot::conversion, m_convPanel = buildConversionPanel());
    m_convPanel->show();
    // A text that already matches is left alone: setText() moves the cursor to the end, which
    // would disturb someone typing in the middle of a number.
    const auto sync = [](QLineEdit *edit, const QString &text) {
        if (edit->text() != text)
            edit->setText(text);
    };
    m_saleUnit->setUnit(m_row.saleUnitCtrl);
    sync(m_factor, m_row.factorCtrl);
    m_convBadge->setVisible(m_row.convDetected);
    const QString p = m_row.unitCtrl.isEmpty() ? u"وحدة الشراء"_s : m_row.unitCtrl;
    const QString s = m_row.saleUnitCtrl.isEmpty() ? u"وحدة البيع"_s : m_row.saleUnitCtrl;
    m_factorCaption->setText(u"1 "_s + p + u" = كم "_s + s + u'؟');
    const double cost = numberOf(m_row.costCtrl);
    const double factor = numberOf(m_row.factorCtrl);
    if (factor > 0) {
        // A quantity that is not a whole number above zero counts as 0 here, so the explanation
        // still shows the unit cost.
        bool whole = false;
        const qint64 q = m_row.qtyCtrl.trimmed().toLongLong(&whole);
        const qint64 quantity = whole && q > 0 ? q : 0;
        // With 3 purchase units, a cost of 48000 and a factor of 24, it shows a stock of 72 sale
        // units at a cost of 2000 each. The quantity fills %1 by itself; the second arg() call
        // then fills %2 to %4 in one pass, so a percent sign in a unit name is not taken for a
        // marker.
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

// Redraws the whole card from its row. It can run after each typed letter, because fields change
// only when their text differs and the toggles ignore a value the row already holds.
void RowCard::refresh()
{
    m_fields->setEnabled(m_row.selected);
    m_name->setEnabled(m_row.selected);
    if (m_row.selected) {
        // Removing the effect also deletes it, so a fresh one is made when the row is unticked
        // again. The check in the next branch keeps one dimming effect in place over repeated
        // refreshes.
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
    if (m_variantLabel)
        sync(m_variantLabel, m_row.variantLabelCtrl);
    // A row left out is not part of the save, so its quantity is not flagged.
    const bool badQuantity = m_row.selected && !wholeAboveZero(m_row.qtyCtrl);
    m_qtyHint->setVisible(badQuantity);
    const QString qtyLook = badQuantity ? u"border: 1px solid #d32f2f;"_s : QString();
    // Setting a style sheet makes Qt work out the field's style again, so it is done only when the
    // look changes and not at each letter.
    if (m_qty->styleSheet() != qtyLook)
        m_qty->setStyleSheet(qtyLook);
    // Three states follow: linked to a product, a product found but not linked, and no product.
    // Only the first shows stock figures: a stock of 10 and a quantity of 5 read 10 and then 15,
    // while an unreadable quantity adds 0.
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
    m_retail->setVisible(m_row.isNewProductRow());
    m_retailLocked->setVisible(!m_row.isNewProductRow());
    m_linkButton->setEnabled(m_row.selected);
    m_unlinkButton->setEnabled(m_row.selected);
    m_pickButton->setEnabled(m_row.selected);
    m_changeButton->setEnabled(m_row.selected);
    refreshConversion();
    refreshPanels();
}

// ---- the variants ----

namespace {

// Makes a framed panel with an optional heading and hands its layout back through layoutOut. The
// name is both the object name and the style selector, so the background applies to the panel and
// not to its children, and it must be a valid selector.
QWidget *panelFrame(const QString &name, const QString &title, QWidget *parent, QVBoxLayout **layoutOut)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(name);
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(u"#%1 { background: #f7f7fa; border-radius: 8px; }"_s.arg(name));
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(8, 6, 8, 6);
    if (!title.isEmpty()) {
        auto *heading = new QLabel(title, panel);
        heading->setStyleSheet(u"font-weight: bold;"_s);
        layout->addWidget(heading);
    }
    *layoutOut = layout;
    return panel;
}

// Empties a box of lines or chips rebuilt from its list. Each widget leaves the card at once, so
// the card never shows or finds it again, and is deleted once the press that removed it is over.
void clearLayout(QLayout *layout)
{
    // Taking item 0 moves the next one to the front, until takeAt() returns null. The item passes
    // to this code and is deleted here; its widget is not deleted with it and is let go
    // separately.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
}

// The whole number a quantity text holds; 0 when it holds none.
qint64 wholeOf(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

// Splits at the plain comma, trims the pieces and drops empty ones: "S, M,,L" gives S, M and L.
// Repeated entries are kept.
QStringList commaList(const QString &text)
{
    QStringList out;
    for (const QString &piece : text.split(u',')) {
        const QString item = piece.trimmed();
        if (!item.isEmpty())
            out.append(item);
    }
    return out;
}

} // namespace

// Makes the panel that spreads the quantity over variants: the kind of variation, the size and
// colour generator, one line per variant and the sum. The lines themselves come from
// rebuildVariantLines().
QWidget *RowCard::buildVariantPanel()
{
    QVBoxLayout *layout = nullptr;
    QWidget *panel = panelFrame(u"rowVariantPanel"_s, u"توزيع الكمية على المتغيّرات"_s, this, &layout);
    auto *kind = new QHBoxLayout;
    kind->addWidget(new QLabel(u"نوع التغيّر:"_s, panel));
    m_variantLabel = field(m_row.variantLabelCtrl, panel);
    m_variantLabel->setObjectName(u"rowVariantLabel"_s);
    m_variantLabel->setPlaceholderText(u"اللون / المقاس"_s);
    m_variantLabel->setFixedWidth(130);
    kind->addWidget(m_variantLabel);
    kind->addStretch();
    layout->addLayout(kind);
    // Nothing else on the card depends on this text, so it goes into the row without a refresh and
    // without changed().
    connect(m_variantLabel, &QLineEdit::textEdited, this, [this](const QString &text) { m_row.variantLabelCtrl = text; });

    m_matrixToggle = new QCheckBox(u"مصفوفة مقاس×لون (توليد كل التركيبات تلقائياً)"_s, panel);
    m_matrixToggle->setObjectName(u"rowMatrixToggle"_s);
    layout->addWidget(m_matrixToggle);
    connect(m_matrixToggle, &QCheckBox::toggled, this, [this](bool on) {
        if (on == m_row.matrixOn)
            return;
        m_row.matrixOn = on;
        refresh();
        Q_EMIT changed();
    });
    // Built with the panel but shown only while matrixOn is set; refreshPanels() decides that
    // right after the panel is made.
    m_matrixPart = new QWidget(panel);
    auto *matrix = new QVBoxLayout(m_matrixPart);
    matrix->setContentsMargins(0, 0, 0, 0);
    m_sizes = field(m_row.sizesCtrl, m_matrixPart);
    m_sizes->setObjectName(u"rowSizes"_s);
    m_sizes->setPlaceholderText(u"المقاسات: S,M,L"_s);
    m_colours = field(m_row.coloursCtrl, m_matrixPart);
    m_colours->setObjectName(u"rowColours"_s);
    m_colours->setPlaceholderText(u"الألوان: أحمر,أزرق"_s);
    auto *generate = new QPushButton(u"توليد التركيبات"_s, m_matrixPart);
    generate->setObjectName(u"rowGenerate"_s);
    matrix->addWidget(m_sizes);
    matrix->addWidget(m_colours);
    matrix->addWidget(generate);
    layout->addWidget(m_matrixPart);
    connect(m_sizes, &QLineEdit::textEdited, this, [this](const QString &text) { m_row.sizesCtrl = text; });
    connect(m_colours, &QLineEdit::textEdited, this, [this](const QString &text) { m_row.coloursCtrl = text; });
    connect(generate, &QPushButton::clicked, this, &RowCard::_generateVariantMatrix);

    m_variantLines = new QWidget(panel);
    m_variantLinesLayout = new QVBoxLayout(m_variantLines);
    m_variantLinesLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_variantLines);
    // The plain plus: the shop's font has no full-width one.
    auto *add = new QPushButton(u"+ أضف متغيّر"_s, panel);
    add->setObjectName(u"rowAddVariant"_s);
    add->setFlat(true);
    add->setStyleSheet(u"text-align: right; color: #1565c0;"_s);
    layout->addWidget(add);
    connect(add, &QPushButton::clicked, this, [this] {
        m_row.variants.append(invoice_review::VariantRow{});
        rebuildVariantLines();
        refresh();
        Q_EMIT changed();
    });
    m_variantSum = new QLabel(panel);
    m_variantSum->setObjectName(u"rowVariantSum"_s);
    m_variantSum->setWordWrap(true);
    layout->addWidget(m_variantSum);
    // Comes after m_variantSum is made, because rebuilding the lines ends by writing the sum into
    // it.
    rebuildVariantLines();
    return panel;
}

// Replaces the line widgets with one per entry of m_row.variants, in the same order. It must run
// after entries are added, removed or replaced, since the handlers of a line know their variant by
// index alone.
void RowCard::rebuildVariantLines()
{
    // Only adding, removing or generating lines comes here: typing in a line leaves every field,
    // and the focus, where it is.
    clearLayout(m_variantLinesLayout);
    for (qsizetype i = 0; i < m_row.variants.size(); ++i) {
        auto *line = new QWidget(m_variantLines);
        line->setObjectName(u"rowVariantLine"_s);
        auto *h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        auto *name = field(m_row.variants[i].nameCtrl, line);
        name->setObjectName(u"rowVariantName"_s);
        name->setPlaceholderText(u"الاسم (أحمر، L...)"_s);
        auto *qty = field(m_row.variants[i].qtyCtrl, line, true);
        qty->setObjectName(u"rowVariantQty"_s);
        qty->setFixedWidth(64);
        auto *remove = new QPushButton(u"✕"_s, line);
        remove->setObjectName(u"rowVariantRemove"_s);
        remove->setFlat(true);
        remove->setStyleSheet(u"color: #d32f2f;"_s);
        h->addWidget(name, 1);
        h->addWidget(qty);
        h->addWidget(remove);
        m_variantLinesLayout->addWidget(line);
        // The index is captured and not a reference, because adding or removing variants can move
        // the entries in memory. The check keeps an outdated index from reaching past the end of
        // the list.
        connect(name, &QLineEdit::textEdited, this, [this, i](const QString &text) {
            if (i < m_row.variants.size())
                m_row.variants[i].nameCtrl = text;
        });
        connect(qty, &QLineEdit::textEdited, this, [this, i](const QString &text) {
            if (i < m_row.variants.size())
                m_row.variants[i].qtyCtrl = text;
            // A typed quantity moves only the sum. Rebuilding the lines here would remove the very
            // field being typed in.
            refreshVariantSum();
        });
        connect(remove, &QPushButton::clicked, this, [this, i] {
            if (i >= m_row.variants.size())
                return;
            // Removing index 1 of three turns the old index 2 into 1, so the lines are rebuilt at
            // once and their handlers get the new indexes.
            m_row.variants.removeAt(i);
            rebuildVariantLines();
            refresh();
            Q_EMIT changed();
        });
    }
    refreshVariantSum();
}

// Compares the variants' total with the quantity at the top of the card. A difference turns the
// line red and says that the stock follows the variants; nothing is blocked here.
void RowCard::refreshVariantSum()
{
    if (!m_variantSum)
        return;
    qint64 sum = 0;
    // A negative or unreadable line counts as 0, so it cannot lower the others: "3", "-2" and "x"
    // add up to 3.
    for (const invoice_review::VariantRow &v : std::as_const(m_row.variants))
        sum += std::max<qint64>(0, wholeOf(v.qtyCtrl));
    const qint64 q = wholeOf(m_row.qtyCtrl);
    if (sum == q) {
        m_variantSum->setText(u"مجموع المتغيّرات: "_s + QString::number(sum) + u" ✓"_s);
        m_variantSum->setStyleSheet(u"color: #2e7d32;"_s);
    } else {
        m_variantSum->setText(u"مجموع المتغيّرات: "_s + QString::number(sum) + u" (الكمية بالأعلى: "_s
                              + QString::number(q) + u") — المخزون يتحدّد من المتغيّرات"_s);
        m_variantSum->setStyleSheet(u"color: #d32f2f;"_s);
    }
}

// Replaces the variants with each size paired with each colour, or with the one list that is
// filled. Sizes S,M and colours أحمر,أزرق give four lines, beginning with "S / أحمر" and "S /
// أزرق". The quantities start empty, and earlier lines with their quantities are dropped.
void RowCard::_generateVariantMatrix()
{
    const QStringList sizes = commaList(m_row.sizesCtrl);
    const QStringList colours = commaList(m_row.coloursCtrl);
    // This check stands before the clear(), so pressing the button with both fields empty keeps
    // the lines already there.
    if (sizes.isEmpty() && colours.isEmpty())
        return;
    m_row.variants.clear();
    // These names are the keys of each variant's map, which holds size and colour apart from the
    // joined name, so neither has to be split out of it.
    const QString size = u"المقاس"_s;
    const QString colour = u"اللون"_s;
    if (!sizes.isEmpty() && !colours.isEmpty()) {
        for (const QString &s : sizes)
            for (const QString &c : colours)
                m_row.variants.append({s + u" / "_s + c, {}, QMap<QString, QString>{{size, s}, {colour, c}}});
        // The label follows what was generated and replaces one typed before; refresh() below
        // copies it into its field.
        m_row.variantLabelCtrl = u"مقاس×لون"_s;
    } else if (!colours.isEmpty()) {
        for (const QString &c : colours)
            m_row.variants.append({c, {}, QMap<QString, QString>{{colour, c}}});
        m_row.variantLabelCtrl = colour;
    } else {
        for (const QString &s : sizes)
            m_row.variants.append({s, {}, QMap<QString, QString>{{size, s}}});
        m_row.variantLabelCtrl = size;
    }
    if (m_variantLines)
        rebuildVariantLines();
    refresh();
    Q_EMIT changed();
}

// ---- the auto-parts data ----

QWidget *RowCard::buildAutoPartsPanel()
{
    QVBoxLayout *layout = nullptr;
    QWidget *panel = panelFrame(u"rowAutoParts"_s, u"بيانات القطعة"_s, this, &layout);
    auto *part = field(m_row.partNumberCtrl, panel);
    part->setObjectName(u"rowPartNumber"_s);
    part->setPlaceholderText(u"مثال: 90915-YZZE1"_s);
    connect(part, &QLineEdit::textEdited, this, [this](const QString &text) { m_row.partNumberCtrl = text; });
    layout->addWidget(labelled(u"رقم القطعة"_s, part, panel));
    // One editor serves both lists: the pointer to member tells it which list of the row to show
    // and change.
    layout->addWidget(chipEditor(u"أرقام بديلة (OEM)"_s, &invoice_review::Row::alternateNumbers, u"أضف رقمًا ثم +"_s,
                                 u"rowAlt"_s));
    layout->addWidget(chipEditor(u"التوافق (السيارات)"_s, &invoice_review::Row::fitment, u"تويوتا كورولا 2014-2019"_s,
                                 u"rowFitment"_s));
    // Both editors have registered their chip areas by now, so one call draws the entries the row
    // already holds.
    refreshChips();
    return panel;
}

// Makes a caption, an area of chips and an input with a plus button for one list of the row. It
// records the area and its list in m_chipAreas, which refreshChips() walks through, so it should
// be called once for each list.
QWidget *RowCard::chipEditor(const QString &label, QStringList invoice_review::Row::*list, const QString &hint,
                             const QString &name)
{
    auto *box = new QWidget(this);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *caption = new QLabel(label, box);
    caption->setStyleSheet(u"color: #666; font-size: 11px;"_s);
    layout->addWidget(caption);
    auto *chips = new QWidget(box);
    chips->setObjectName(name + u"Chips"_s);
    // Numbers and car names read left to right, in the order they were added.
    chips->setLayoutDirection(Qt::LeftToRight);
    auto *flow = new QGridLayout(chips);
    flow->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(chips);
    m_chipAreas.append({list, chips});
    auto *entry = new QHBoxLayout;
    auto *input = field({}, box);
    input->setObjectName(name + u"Input"_s);
    input->setPlaceholderText(hint);
    auto *add = new QPushButton(u"+"_s, box);
    add->setObjectName(name + u"Add"_s);
    add->setFixedWidth(36);
    entry->addWidget(input, 1);
    entry->addWidget(add);
    layout->addLayout(entry);
    // Enter and the plus button share this step. The trimmed text is added unless the list already
    // has exactly that entry; a duplicate just clears the input.
    const auto take = [this, input, list] {
        const QString text = input->text().trimmed();
        if (text.isEmpty())
            return;
        QStringList &entries = m_row.*list;
        if (!entries.contains(text))
            entries.append(text);
        input->clear();
        refreshChips();
    };
    connect(input, &QLineEdit::returnPressed, this, take);
    connect(add, &QPushButton::clicked, this, take);
    return box;
}

// Draws the chips of each registered list again after an entry is added or removed. An area
// without entries is hidden, so it takes no room.
void RowCard::refreshChips()
{
    for (const auto &[list, area] : std::as_const(m_chipAreas)) {
        // chipEditor() gives the area a QGridLayout, which is what makes this cast valid; another
        // kind of layout there would break it.
        auto *grid = static_cast<QGridLayout *>(area->layout());
        clearLayout(grid);
        const QStringList &entries = m_row.*list;
        area->setVisible(!entries.isEmpty());
        for (qsizetype i = 0; i < entries.size(); ++i) {
            auto *chip = new QPushButton(entries[i] + u"  ✕"_s, area);
            chip->setObjectName(u"rowChip"_s);
            chip->setProperty("entry", entries[i]);
            chip->setStyleSheet(u"background: #e3f2fd; border-radius: 10px; padding: 2px 8px; font-size: 11px;"_s);
            chip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
            // The chip remembers its text and not its position, as positions shift when other
            // chips are removed.
            const QString text = entries[i];
            connect(chip, &QPushButton::clicked, this, [this, list, text] {
                (m_row.*list).removeAll(text);
                refreshChips();
            });
            // Three chips to a row: the entry with index 4 lands in row 1, column 1. Column 3
            // stays empty and takes the spare width.
            grid->addWidget(chip, int(i / 3), int(i % 3));
        }
        // Compact chips, packed to the start of the line.
        grid->setColumnStretch(3, 1);
    }
}

// ---- the expiry ----

QWidget *RowCard::buildExpiryPanel()
{
    // The date is shown on a button that opens the calendar and is not typed, so the row receives
    // dates from the calendar alone; the batch number is free text.
    QVBoxLayout *layout = nullptr;
    QWidget *panel = panelFrame(u"rowExpiryPanel"_s, u"الصلاحية"_s, this, &layout);
    auto *line = new QHBoxLayout;
    auto *dateBox = new QWidget(panel);
    auto *dateLine = new QHBoxLayout(dateBox);
    dateLine->setContentsMargins(0, 0, 0, 0);
    m_expiryBox = new QPushButton(dateBox);
    m_expiryBox->setObjectName(u"rowExpiryBox"_s);
    m_expiryClear = new QPushButton(u"✕"_s, dateBox);
    m_expiryClear->setObjectName(u"rowExpiryClear"_s);
    m_expiryClear->setFlat(true);
    m_expiryClear->setFixedWidth(28);
    dateLine->addWidget(m_expiryBox, 1);
    dateLine->addWidget(m_expiryClear);
    line->addWidget(labelled(u"تاريخ الانتهاء"_s, dateBox, panel), 1);
    auto *batch = field(m_row.batchCtrl, panel);
    batch->setObjectName(u"rowBatch"_s);
    batch->setPlaceholderText(u"اختياري"_s);
    line->addWidget(labelled(u"رقم التشغيلة"_s, batch, panel), 1);
    layout->addLayout(line);
    connect(batch, &QLineEdit::textEdited, this, [this](const QString &text) { m_row.batchCtrl = text; });
    connect(m_expiryBox, &QPushButton::clicked, this, &RowCard::_pickExpiry);
    connect(m_expiryClear, &QPushButton::clicked, this, [this] {
        m_row.expiry.reset();
        refreshExpiry();
    });
    refreshExpiry();
    return panel;
}

// Shows the date in dark text with a clear button beside it, or the kNoExpiry text in grey without
// one. A stored date that is not valid counts as none.
void RowCard::refreshExpiry()
{
    if (!m_expiryBox)
        return;
    const bool set = m_row.expiry && m_row.expiry->isValid();
    m_expiryBox->setText(set ? m_row.expiry->toString(u"yyyy-MM-dd"_s) : kNoExpiry);
    m_expiryBox->setStyleSheet(u"QPushButton { text-align: right; padding: 4px 8px; border: 1px solid #bbb;"
                               u" border-radius: 4px; background: white; color: %1; }"_s.arg(set ? u"#222"_s : u"#999"_s));
    m_expiryClear->setVisible(set);
}

// Opens a calendar and stores the chosen date only when the dialog is accepted. Cancelling or
// closing it leaves the row's date as it was.
void RowCard::_pickExpiry()
{
    const Clock &clock = m_features.clock ? *m_features.clock : Clock::system();
    // The shop's today, whatever zone the machine is set to; a month ahead counts as a calendar
    // does, a day the next month lacks running on into the month after.
    const QDate today = ShopDateUtils::iraqDate(clock.now().toDateTime());
    // A date already set is offered again. Without one, opening the calendar on 31 January starts
    // it on 3 March when February has 28 days.
    const QDate initial = m_row.expiry && m_row.expiry->isValid() ? *m_row.expiry
                                                                   : CalendarMonths::addMonthsWithOverflow(today, 1);
    auto *picker = new KitDialog(this);
    // open() returns at once, so the dialog must outlive this method; with this attribute it
    // deletes itself when it closes.
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->setObjectName(u"rowExpiryPicker"_s);
    picker->setWindowTitle(u"تاريخ الانتهاء"_s);
    picker->setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(picker);
    auto *calendar = new QCalendarWidget(picker);
    calendar->setObjectName(u"rowExpiryCalendar"_s);
    calendar->setLocale(QLocale(QLocale::Arabic, QLocale::Iraq));
    calendar->setFirstDayOfWeek(Qt::Saturday);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // Past dates can be chosen too, back to 1 January of last year; the last choice is 1 January
    // fifteen years ahead.
    calendar->setDateRange(QDate(today.year() - 1, 1, 1), QDate(today.year() + 15, 1, 1));
    calendar->setSelectedDate(initial);
    column->addWidget(calendar);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, picker);
    buttons->button(QDialogButtonBox::Ok)->setText(u"تم"_s);
    buttons->button(QDialogButtonBox::Cancel)->setText(u"ارجع"_s);
    connect(buttons, &QDialogButtonBox::accepted, picker, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, picker, &QDialog::reject);
    column->addWidget(buttons);
    // The calendar belongs to the dialog and still exists while accepted is being handled, so its
    // date can be read here.
    connect(picker, &QDialog::accepted, this, [this, calendar] {
        m_row.expiry = calendar->selectedDate();
        refreshExpiry();
    });
    picker->open();
}

// ---- serial numbers ----

QWidget *RowCard::buildSerialPanel()
{
    QVBoxLayout *layout = nullptr;
    QWidget *panel = panelFrame(u"rowSerialPanel"_s, {}, this, &layout);
    m_trackSerial = new QCheckBox(u"تتبّع IMEI / السيريال"_s, panel);
    m_trackSerial->setObjectName(u"rowTrackSerial"_s);
    // Has to come before the connect below: the handler uses m_warrantyPart, which is not made
    // yet.
    m_trackSerial->setChecked(m_row.trackSerial);
    layout->addWidget(m_trackSerial);
    m_warrantyPart = new QWidget(panel);
    auto *warranty = new QVBoxLayout(m_warrantyPart);
    warranty->setContentsMargins(0, 0, 0, 0);
    // The callback writes the choice straight into the row, with an empty value for no months.
    m_warranty = new WarrantyMonthsDropdown(
        m_row.warrantyMonths, [this](std::optional<int> months) { m_row.warrantyMonths = months; }, m_warrantyPart);
    m_warranty->setObjectName(u"rowWarranty"_s);
    warranty->addWidget(labelled(u"الكفالة الافتراضية"_s, m_warranty, m_warrantyPart));
    auto *note = new QLabel(u"سيحتاج إدخال أرقام IMEI/السيريال قبل البيع (من شاشة المنتج)."_s, m_warrantyPart);
    note->setWordWrap(true);
    note->setStyleSheet(u"color: #777; font-size: 11px;"_s);
    warranty->addWidget(note);
    layout->addWidget(m_warrantyPart);
    connect(m_trackSerial, &QCheckBox::toggled, this, [this](bool on) {
        m_row.trackSerial = on;
        m_warrantyPart->setVisible(on);
    });
    // Unticking the box hides the warranty but does not clear warrantyMonths, so ticking it again
    // shows the earlier choice.
    m_warrantyPart->setVisible(m_row.trackSerial);
    return panel;
}

// ---- the optional section ----

QWidget *RowCard::buildAdvanced()
{
    // This block is made when the owner first opens the extra options, and collapsing it later
    // only hides it.
    auto *block = new QWidget(this);
    block->setObjectName(u"rowAdvanced"_s);
    block->setAttribute(Qt::WA_StyledBackground);
    block->setStyleSheet(u"#rowAdvanced { border: 1px solid #e0e0e0; border-radius: 8px; }"_s);
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(8, 6, 8, 6);
    auto *note = new QLabel(u"اختياري — اتركه فارغ إذا ما تحتاجه"_s, block);
    note->setStyleSheet(u"color: #777; font-size: 11px;"_s);
    layout->addWidget(note);

    auto *slot = new QHBoxLayout;
    m_imagePreview = new QLabel(block);
    m_imagePreview->setObjectName(u"rowImagePreview"_s);
    m_imagePreview->setFixedSize(46, 46);
    m_imagePreview->setAlignment(Qt::AlignCenter);
    m_imagePreview->setStyleSheet(u"background: #eeeeee; border-radius: 6px; color: #999;"_s);
    m_imageText = new QLabel(block);
    m_imageText->setObjectName(u"rowImageText"_s);
    m_imageRemove = new QPushButton(u"✕"_s, block);
    m_imageRemove->setObjectName(u"rowImageRemove"_s);
    m_imageRemove->setFlat(true);
    m_imageRemove->setFixedWidth(28);
    m_imageRemove->setStyleSheet(u"color: #d32f2f;"_s);
    auto *camera = new QPushButton(u"📷"_s, block);
    camera->setObjectName(u"rowCamera"_s);
    camera->setToolTip(u"الكاميرا"_s);
    auto *gallery = new QPushButton(u"🖼"_s, block);
    gallery->setObjectName(u"rowGallery"_s);
    gallery->setToolTip(u"المعرض"_s);
    slot->addWidget(m_imagePreview);
    slot->addWidget(m_imageText, 1);
    slot->addWidget(m_imageRemove);
    slot->addWidget(camera);
    slot->addWidget(gallery);
    layout->addLayout(slot);
    connect(m_imageRemove, &QPushButton::clicked, this, [this] {
        m_row.imageBytes.reset();
        refreshImage();
        Q_EMIT changed();
    });
    // The pick is a coroutine that a click handler cannot wait for, so it runs detached and has to
    // check for itself that the card still exists.
    connect(camera, &QPushButton::clicked, this, [this] { startDetached(_pickRowImage(true), u"row photo"_s); });
    connect(gallery, &QPushButton::clicked, this, [this] { startDetached(_pickRowImage(false), u"row photo"_s); });

    // Makes a field that starts with the row's text and writes each edit back to the given member.
    // It calls neither refresh() nor changed(), because no other part of the card shows these
    // values.
    const auto bound = [this, block](const QString &text, QString invoice_review::Row::*member, bool numeric,
                                     const QString &name, const QString &hint) {
        QLineEdit *edit = field(text, block, numeric);
        edit->setObjectName(name);
        edit->setPlaceholderText(hint);
        connect(edit, &QLineEdit::textEdited, this, [this, member](const QString &typed) { m_row.*member = typed; });
        return edit;
    };
    auto *codes = new QHBoxLayout;
    codes->addWidget(labelled(u"الباركود (فارغ ⟵ تلقائي)"_s,
                              bound(m_row.barcodeCtrl, &invoice_review::Row::barcodeCtrl, true, u"rowBarcode"_s, u"تلقائي"_s),
                              block),
                     2);
    codes->addWidget(labelled(u"حد التنبيه"_s,
                              bound(m_row.lowStockCtrl, &invoice_review::Row::lowStockCtrl, true, u"rowLowStock"_s, {}),
                              block),
                     1);
    layout->addLayout(codes);
    auto *prices = new QHBoxLayout;
    prices->addWidget(labelled(u"سعر الجملة"_s,
                               bound(m_row.wholesaleCtrl, &invoice_review::Row::wholesaleCtrl, true, u"rowWholesale"_s, {}),
                               block));
    prices->addWidget(
        labelled(u"سعر VIP"_s, bound(m_row.vipCtrl, &invoice_review::Row::vipCtrl, true, u"rowVip"_s, {}), block));
    layout->addLayout(prices);
    auto *kinds = new QHBoxLayout;
    kinds->addWidget(labelled(u"الموديل"_s,
                              bound(m_row.modelCtrl, &invoice_review::Row::modelCtrl, false, u"rowModel"_s, u"اختياري"_s),
                              block));
    kinds->addWidget(labelled(
        u"الخامة"_s, bound(m_row.materialCtrl, &invoice_review::Row::materialCtrl, false, u"rowMaterial"_s, u"اختياري"_s),
        block));
    layout->addLayout(kinds);
    // Needs the preview, the text and the remove button made above; a photo the row already holds
    // shows at once.
    refreshImage();
    return block;
}

// Shows the row's photo, or an icon when there is none. Bytes that cannot be decoded still count
// as a photo: the icon stays, but the text says one is held and the remove button is offered.
void RowCard::refreshImage()
{
    if (!m_imagePreview)
        return;
    const bool held = m_row.imageBytes && !m_row.imageBytes->isEmpty();
    QPixmap preview;
    if (held && preview.loadFromData(*m_row.imageBytes)) {
        m_imagePreview->setPixmap(preview.scaled(46, 46, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    } else {
        m_imagePreview->setPixmap({});
        m_imagePreview->setText(u"🖼"_s);
    }
    m_imageText->setText(held ? u"صورة المنتج ✓"_s : u"صورة المنتج (اختياري)"_s);
    m_imageRemove->setVisible(held);
}

// Takes one picture file, compresses it and stores it in the row. With no picker, a failed or
// cancelled pick, or an unreadable or empty file, it ends early and the row keeps the photo it
// had.
QCoro::Task<void> RowCard::_pickRowImage(bool camera)
{
    // This machine's picker has no camera of its own: both buttons take a picture from the files.
    Q_UNUSED(camera);
    if (!m_features.picker)
        co_return;
    // The card can be deleted while the file dialog is open. After the co_await no member may be
    // touched until this pointer has been checked.
    QPointer<RowCard> self(this);
    ImagePicker::Request request;
    request.maxCount = 1;
    // The width is what limits the picture; the height limit is far above usual sizes.
    // _compressImage() later brings the width down to 800.
    request.maxWidth = 1000;
    request.maxHeight = 100000;
    request.quality = 80;
    QStringList files;
    // A failed pick is logged and ends here, because the coroutine runs detached and has no caller
    // to catch the exception.
    try {
        files = co_await m_features.picker->pickMultiImage(window(), request);
    } catch (const std::exception &e) {
        qCWarning(lcRowCard) << "row photo not picked:" << e.what();
        co_return;
    }
    if (!self || files.isEmpty())
        co_return;
    QFile file(files.first());
    if (!file.open(QIODevice::ReadOnly))
        co_return;
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        co_return;
    m_row.imageBytes = _compressImage(bytes);
    refreshImage();
    Q_EMIT changed();
}

// ---- what shows ----

void RowCard::placePanel(Slot slot, QWidget *panel)
{
    // The position is the number of earlier slots already filled, whether their panels show or
    // not. With slots 0 and 2 filled, a panel for slot 3 goes to position 2, and one made later
    // for slot 1 goes to position 1.
    int at = 0;
    for (int i = 0; i < int(slot); ++i)
        at += m_slots[size_t(i)] ? 1 : 0;
    // m_slots must match what m_panels holds: a widget added to the layout without its slot would
    // put later panels in the wrong place.
    m_slots[size_t(slot)] = panel;
    m_panels->insertWidget(at, panel);
}

// Decides from the row and the shop's switches which panels show. Unticking or linking a row hides
// panels but clears nothing, so what was filled in returns with them.
void RowCard::refreshPanels()
{
    const bool newRow = m_row.selected && m_row.isNewProductRow();
    const bool linked = m_row.selected && !m_row.isNewProductRow();
    // Shown when `on`, made the first time; a panel never made stays unmade while hidden.
    const auto show = [this](bool on, QWidget *&panel, Slot slot, QWidget *(RowCard::*build)()) {
        // The pointer comes in by reference, so the panel built here is stored in the card's own
        // member and found again at the next refresh.
        if (on && !panel)
            placePanel(slot, panel = (this->*build)());
        if (panel)
            panel->setVisible(on);
    };
    // The variant choice gives way while a conversion is in use, since only one of them may decide
    // the stock.
    m_variantToggle->setVisible(newRow && !conversionShown());
    m_variantToggle->setChecked(m_row.variantsOn);
    show(newRow && m_row.variantsOn, m_variantPanel, Slot::variants, &RowCard::buildVariantPanel);
    // isVisibleTo() asks whether the panel would show once the card does. isVisible() would be
    // false for a card not yet on screen, and its panel would be left unfilled.
    if (m_variantPanel && m_variantPanel->isVisibleTo(this)) {
        // Catches lines added or removed elsewhere without disturbing the fields during typing. A
        // list replaced by one of equal length is not noticed here, so such code must call
        // rebuildVariantLines() itself, as _generateVariantMatrix() does.
        if (m_variantLines->layout()->count() != m_row.variants.size())
            rebuildVariantLines();
        m_matrixToggle->setChecked(m_row.matrixOn);
        m_matrixPart->setVisible(m_row.matrixOn);
        refreshVariantSum();
    }
    show(newRow && m_features.autoParts, m_autoParts, Slot::autoParts, &RowCard::buildAutoPartsPanel);
    // The expiry is the one panel that a linked row shows as well, so a delivery for an existing
    // product can carry its own date and batch number.
    show((newRow || linked) && m_features.expiry, m_expiryPanel, Slot::expiry, &RowCard::buildExpiryPanel);
    show(newRow && m_features.serial, m_serialPanel, Slot::serial, &RowCard::buildSerialPanel);
    // The extra options are offered for new products only. The row remembers whether they were
    // open, so they come back the same way after a link is undone.
    m_advancedToggle->setVisible(newRow);
    m_advancedToggle->setText(u"خيارات إضافية "_s + (m_row.expanded ? u"▴"_s : u"▾"_s));
    show(newRow && m_row.expanded, m_advanced, Slot::advanced, &RowCard::buildAdvanced);
}

} // namespace norvale
