/*
 * Builds the widgets that turn valuation data into rows of badges, names, quantities and IQD
 * amounts. The top list is filled once, in its constructor, while the two pages can be refilled
 * through show(), which drops the old cards first. The products page keeps the whole list of
 * entries but creates cards in pages, and scrolling near the end asks for more. Each product card
 * in turn creates its detail block on first opening. Brand names arrive later than their rows:
 * brandChip() returns a hidden label at once, and a detached coroutine fills it in if a name turns
 * up.
 */
#include "features/reports/presentation/inventory_valuation/inventory_valuation_views.h"

#include "core/base/async.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/currency_formatter.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/elided_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QString kIqd = u"IQD"_s;

// The 18 px radius is half of the fixed 36 px side, which makes the square label draw as a circle.
// Changing one number means changing the other.
QLabel *badge(const QString &text, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFixedSize(36, 36);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(u"background:%1; color:white; border-radius:18px; font-weight:bold;"_s.arg(colour.name()));
    return label;
}

QLabel *boldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(u"font-weight:bold;"_s);
    return label;
}

// The style is tied to the object name because Qt style sheets also reach child widgets. Without
// the selector each label inside the card would get its own border and background.
QFrame *lineCard(QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(u"valuationCard"_s);
    card->setStyleSheet(u"#valuationCard { background:#FFFFFF; border:1px solid #E0E0E0; border-radius:10px; }"_s);
    return card;
}

// "yMd" as the reports write it: the Iraq date, day/month/year with Western digits.
QString shortDate(const Timestamp &instant)
{
    // Single d and M write no leading zeros, so 5 March 2024 reads 5/3/2024.
    return ShopDateUtils::iraqDate(instant.toDateTime()).toString(u"d/M/yyyy"_s);
}

} // namespace

// ---- brand chip ------------------------------------------------------------------------------

QLabel *brandChip(const QString &productId, const BrandNameLookup &lookup, QWidget *parent)
{
    auto *chip = new QLabel(parent);
    chip->setObjectName(u"brandChip"_s);
    chip->setStyleSheet(u"background:#EDE7F6; color:#4527A0; border-radius:8px; padding:1px 8px; font-size:12px;"_s);
    chip->hide();
    // Calling an empty std::function throws, so without a lookup the chip simply stays hidden.
    // Callers still get a real widget and can put it in a layout without a check.
    if (!lookup)
        return chip;
    // The lambda captures nothing on purpose: a coroutine lambda's captures live in the closure,
    // and this closure is a temporary that is gone after the statement. Passed as parameters, the
    // label, the lookup and the id are copied into the coroutine frame and last until it finishes.
    startDetached(
        [](QPointer<QLabel> label, BrandNameLookup find, QString id) -> QCoro::Task<void> {
            std::optional<QString> name;
            try {
                name = co_await find(id);
            } catch (const std::exception &) {
                // A brand that can't be read just leaves the chip out.
            }
            // The row may have been deleted during the wait, for instance when show() replaced the
            // cards, and the QPointer is then null. A missing name or one made of spaces leaves
            // the chip hidden.
            if (!label || !name || name->trimmed().isEmpty())
                co_return;
            label->setText(u"🏤 "_s + *name);
            label->show();
        }(chip, lookup, productId),
        u"brand chip"_s);
    return chip;
}

// ---- ValuationTopList ------------------------------------------------------------------------

ValuationTopList::ValuationTopList(QList<ProductValuation> entries, const BrandNameLookup &lookup, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(u"valuationTopList"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The list was taken by value, so sorting it leaves the caller's order alone. The sort is
    // stable: values 300, 500, 300 come out as 500, then the two 300s in the order they came in.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ProductValuation &a, const ProductValuation &b) { return a.totalValue > b.totalValue; });
    // Returning here leaves m_names empty, which matches what is shown.
    if (entries.isEmpty()) {
        auto *none = new QLabel(kNone, this);
        none->setObjectName(u"topListNone"_s);
        none->setStyleSheet(u"color:#757575;"_s);
        column->addWidget(none);
        return;
    }
    QFrame *card = lineCard(this);
    auto *lines = new QVBoxLayout(card);
    lines->setContentsMargins(10, 6, 10, 6);
    // The type is spelled out because the literal 5 is an int and size() is a qsizetype, and
    // std::min needs both to be the same. Three entries give 3 rows, twelve give 5.
    const int shown = int(std::min<qsizetype>(5, entries.size()));
    for (int i = 0; i < shown; ++i) {
        const ProductValuation &e = entries.at(i);
        // A divider goes above each row but the first, so five rows have four dividers.
        if (i > 0) {
            auto *divider = new QFrame(card);
            divider->setFrameShape(QFrame::HLine);
            divider->setStyleSheet(u"color:#EEEEEE;"_s);
            lines->addWidget(divider);
        }
        auto *row = new QHBoxLayout();
        row->addWidget(badge(QString::number(i + 1), QColor(0x15, 0x65, 0xC0), card));
        auto *text = new QVBoxLayout();
        auto *nameRow = new QHBoxLayout();
        nameRow->addWidget(boldLabel(e.productName, card));
        nameRow->addWidget(brandChip(e.productId, lookup, card));
        nameRow->addStretch(1);
        text->addLayout(nameRow);
        text->addWidget(new QLabel(u"الكمية: "_s + QString::number(e.quantity), card));
        row->addLayout(text, 1);
        row->addWidget(boldLabel(formatAmount(e.totalValue, kIqd), card));
        lines->addLayout(row);
        // Appended in the same pass that builds the row, so names() follows the order on screen.
        m_names.append(e.productName);
    }
    column->addWidget(card);
}

// ---- ValuationProductCard --------------------------------------------------------------------

QString ValuationProductCard::unitOrDefault(const std::optional<QString> &unit)
{
    // An absent unit and an empty one are treated alike, so the text after a quantity is never
    // blank because of a missing unit.
    return unit && !unit->isEmpty() ? *unit : u"وحدة"_s;
}

ValuationProductCard::ValuationProductCard(ProductValuation entry, const BrandNameLookup &lookup, QWidget *parent)
    : QFrame(parent), m_entry(std::move(entry))
{
    setObjectName(u"valuationProductCard"_s);
    setStyleSheet(u"#valuationProductCard { background:#FFFFFF; border:1px solid #E0E0E0; border-radius:10px; }"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 6, 10, 6);
    // The header is a button with its own layout of labels. Plain labels don't consume mouse
    // presses, so a click on the name or the badge still reaches the button.
    m_header = new QPushButton(this);
    m_header->setObjectName(u"productCardHeader"_s);
    m_header->setFlat(true);
    m_header->setCursor(Qt::PointingHandCursor);
    m_header->setStyleSheet(u"QPushButton { border:none; text-align:right; background:transparent; }"_s);
    // A QPushButton takes its size hint from its own text and icon, not from a layout placed
    // inside it. Without this minimum the row would collapse below its contents: the badge alone
    // needs 36 px plus 8 px of margins.
    m_header->setMinimumHeight(52);
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(0, 4, 0, 4);
    // The badge shows the first character after leading spaces are dropped, and a blank name falls
    // back to a question mark so that the circle isn't empty.
    const QString first = m_entry.productName.trimmed().isEmpty() ? u"؟"_s : m_entry.productName.trimmed().left(1);
    row->addWidget(badge(first, QColor(0x00, 0x79, 0x6B), m_header));
    auto *text = new QVBoxLayout();
    auto *nameRow = new QHBoxLayout();
    nameRow->addWidget(boldLabel(m_entry.productName, m_header));
    nameRow->addWidget(brandChip(m_entry.productId, lookup, m_header));
    nameRow->addStretch(1);
    text->addLayout(nameRow);
    m_subtitle = new QLabel(u"الكمية: "_s + QString::number(m_entry.quantity) + u' ' + unitOrDefault(m_entry.unit)
                                + u" | "_s + formatAmount(m_entry.totalValue, kIqd),
                            m_header);
    m_subtitle->setObjectName(u"productSubtitle"_s);
    m_subtitle->setStyleSheet(u"color:#616161;"_s);
    text->addWidget(m_subtitle);
    row->addLayout(text, 1);
    auto *arrow = MaterialIcons::label(u"expand_more"_s, QColor(0x75, 0x75, 0x75), 22, m_header);
    row->addWidget(arrow);
    column->addWidget(m_header);
    connect(m_header, &QPushButton::clicked, this, [this] { setExpanded(!isExpanded()); });
}

// Details are built on the first opening, and later calls just show or hide them. Closing a card
// that was never opened does nothing, because there is still no detail widget.
void ValuationProductCard::setExpanded(bool expanded)
{
    if (expanded && !m_details)
        buildDetails();
    if (m_details)
        m_details->setVisible(expanded);
}

// Must run once per card: a second call would add another block to the layout and append its lines
// to m_layerLines again. setExpanded() ensures this by testing m_details first.
void ValuationProductCard::buildDetails()
{
    m_details = new QWidget(this);
    m_details->setObjectName(u"productDetails"_s);
    auto *column = new QVBoxLayout(m_details);
    column->setContentsMargins(4, 0, 4, 6);
    auto *top = new QHBoxLayout();
    m_code = new QLabel(u"الرمز: "_s + (m_entry.barcode && !m_entry.barcode->isEmpty() ? *m_entry.barcode : u"غير متوفر"_s),
                        m_details);
    m_code->setObjectName(u"productCode"_s);
    top->addWidget(m_code, 1);
    top->addWidget(new QLabel(u"متوسط التكلفة: "_s, m_details));
    top->addWidget(boldLabel(formatAmount(m_entry.averageCost, kIqd), m_details));
    column->addLayout(top);
    auto *divider = new QFrame(m_details);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(u"color:#E0E0E0;"_s);
    column->addWidget(divider);
    column->addWidget(boldLabel(u"طبقات التكلفة (FIFO):"_s, m_details));
    // Layers appear in the order the entry holds them, with no sorting here. Each carries its own
    // unit, which may differ from the product's, so the fallback is applied per layer.
    for (const CostLayerSummary &layer : m_entry.costLayers) {
        const QString unit = unitOrDefault(layer.unit);
        auto *line = new QHBoxLayout();
        // A layer of 12 created on 5 March 2024 without a unit reads "5/3/2024 - 12 وحدة".
        auto *when = new QLabel(shortDate(layer.createdAt) + u" - "_s + QString::number(layer.quantity) + u' ' + unit,
                                m_details);
        when->setObjectName(u"layerLine"_s);
        line->addWidget(when, 1);
        line->addWidget(new QLabel(formatAmount(layer.unitCost, kIqd) + u" / "_s + unit, m_details));
        column->addLayout(line);
        m_layerLines.append(when);
    }
    // layout() is the column made in the constructor, so the details land under the header.
    layout()->addWidget(m_details);
}

// ---- ValuationProductsPage -------------------------------------------------------------------

ValuationProductsPage::ValuationProductsPage(BrandNameLookup lookup, QWidget *parent)
    : QWidget(parent), m_lookup(std::move(lookup))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_noMatch = new QLabel(kNoMatch, this);
    m_noMatch->setObjectName(u"productsNoMatch"_s);
    m_noMatch->setAlignment(Qt::AlignCenter);
    m_noMatch->hide();
    // The message and the scroll area have the same stretch, and show() makes one of them visible
    // at a time, so whichever is shown fills the page.
    outer->addWidget(m_noMatch, 1);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_list = new QWidget(m_scroll);
    m_column = new QVBoxLayout(m_list);
    m_column->setContentsMargins(12, 10, 12, 10);
    m_column->setSpacing(8);
    // This stretch stays last and pushes a short list to the top. Cards are inserted before it,
    // which more() relies on for its indexes.
    m_column->addStretch(1);
    m_scroll->setWidget(m_list);
    outer->addWidget(m_scroll, 1);
    // The rows are made as the list comes into view: a shop of thousands of products opens at once.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // New cards are requested 200 px before the end: with a maximum of 1000, from 800 on.
        // Adding cards raises the maximum, so the next page waits for further scrolling.
        if (value >= m_scroll->verticalScrollBar()->maximum() - 200)
            more();
    });
}

// Replaces the whole list with the given entries and draws the first page. This overload hides
// QWidget::show(), so making the page itself visible needs setVisible(true) or a call through
// QWidget.
void ValuationProductsPage::show(QList<ProductValuation> entries)
{
    m_entries = std::move(entries);
    // Deleted at once, not later, because a deleted widget also leaves its layout. The column then
    // holds just the stretch, and the new cards can start at index 0.
    for (ValuationProductCard *card : std::as_const(m_cards))
        delete card;
    // Has to come before more(), which takes the number of cards as its starting point. Stale
    // pointers here would also make it skip entries.
    m_cards.clear();
    m_noMatch->setVisible(m_entries.isEmpty());
    m_scroll->setVisible(!m_entries.isEmpty());
    more();
}

void ValuationProductsPage::more()
{
    // The card count doubles as the read position in m_entries. With 95 entries and pages of 40,
    // the calls create 0 to 39, 40 to 79 and 80 to 94, and a further call creates nothing.
    const qsizetype from = m_cards.size();
    const qsizetype to = std::min<qsizetype>(m_entries.size(), from + kPage);
    for (qsizetype i = from; i < to; ++i) {
        auto *card = new ValuationProductCard(m_entries.at(i), m_lookup, m_list);
        // Entry i belongs at layout position i, since the cards before it fill 0 to i - 1 and the
        // stretch follows them.
        m_column->insertWidget(int(i), card);
        m_cards.append(card);
    }
}

// ---- ValuationCategoriesPage -----------------------------------------------------------------

ValuationCategoriesPage::ValuationCategoriesPage(QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_list = new QWidget(scroll);
    m_column = new QVBoxLayout(m_list);
    m_column->setContentsMargins(12, 10, 12, 10);
    m_column->setSpacing(8);
    scroll->setWidget(m_list);
    outer->addWidget(scroll);
}

void ValuationCategoriesPage::show(const QList<CategoryValuation> &categories)
{
    // takeAt() hands over ownership of the item, so both the widget and the item are deleted here.
    // The trailing stretch has no widget, and deleting null is harmless. The loop ends when the
    // layout is empty and takeAt() returns null.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_lines.clear();
    // Sorting works on a copy, since the caller's list is const. Equal totals keep their incoming
    // order.
    QList<CategoryValuation> sorted = categories;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const CategoryValuation &a, const CategoryValuation &b) { return a.totalValue > b.totalValue; });
    for (int i = 0; i < sorted.size(); ++i) {
        const CategoryValuation &c = sorted.at(i);
        QFrame *card = lineCard(m_list);
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(10, 8, 10, 8);
        row->addWidget(badge(QString::number(i + 1), QColor(0x6A, 0x1B, 0x9A), card));
        auto *text = new QVBoxLayout();
        text->addWidget(boldLabel(c.categoryName, card));
        const QString counts =
            QString::number(c.productCount) + u" منتج | "_s + QString::number(c.totalQuantity) + u" وحدة"_s;
        text->addWidget(new QLabel(counts, card));
        row->addLayout(text, 1);
        row->addWidget(boldLabel(formatAmount(c.totalValue, kIqd), card));
        m_column->addWidget(card);
        m_lines.append(c.categoryName + u" • "_s + counts);
    }
    // Added again on each call because the loop above removed the previous one along with the
    // cards. Without it a few cards would spread over the page's height.
    m_column->addStretch(1);
}

QStringList ValuationCategoriesPage::lines() const { return m_lines; }

} // namespace norvale
