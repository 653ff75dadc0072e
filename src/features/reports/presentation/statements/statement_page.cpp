/*
 * Builds the widgets that period statements are assembled from: the access gates, the period card,
 * the card of amounts and the app bar. StatementGates follows the current shop and swaps its role
 * guard, and the page inside it, whenever the shop id changes. StatementCard is filled from top to
 * bottom: each section becomes the target for the lines that follow, and the lines can be found
 * again later through their object and accessible names. The period card only displays a period
 * and emits signals, so whoever owns it decides what a click does.
 */
#include "features/reports/presentation/statements/statement_page.h"

#include "features/reports/presentation/general_ledger/general_ledger_screen.h"
#include "shared/features/feature_gate.h"
#include "shared/features/role_guard.h"
#include "shared/features/unauthorized_screen.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/chip_flow_layout.h"
#include "shared/widgets/icon_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

// The comparison is made on Iraq dates and not on the instants, so 00:00 and 23:59 of one Iraq day
// give a single date. Bounds on 1 and 31 January 2024 give "2024-01-01 إلى 2024-01-31".
QString statementPeriodText(Timestamp start, Timestamp end)
{
    const QDate first = ShopDateUtils::iraqDate(start.toDateTime());
    const QDate last = ShopDateUtils::iraqDate(end.toDateTime());
    const QString from = first.toString(u"yyyy-MM-dd"_s);
    if (first == last)
        return from;
    return from + u" إلى "_s + last.toString(u"yyyy-MM-dd"_s);
}

// ---- StatementGates ----------------------------------------------------------------------------

StatementGates::StatementGates(AppAccess access, QList<EmployeeRole> allowed, QString offTitle, PageFactory page,
                               QWidget *parent)
    : QWidget(parent), m_access(access), m_allowed(std::move(allowed)), m_offTitle(std::move(offTitle)),
      m_page(std::move(page)), m_stack(new QStackedLayout(this)), m_noShop(new QLabel(kNoShop, this))
{
    // Set on the gates themselves so that the guard and the pages below inherit right-to-left.
    setLayoutDirection(Qt::RightToLeft);
    static_cast<QLabel *>(m_noShop)->setAlignment(Qt::AlignCenter);
    m_noShop->setObjectName(u"statementNoShop"_s);
    m_stack->addWidget(m_noShop);
    // The shop source is optional. Without one there is nothing to listen to, and refresh() leaves
    // the no-shop label up.
    if (m_access.shop)
        connect(m_access.shop, &CurrentShopSource::shopStateChanged, this, [this] { refresh(); });
    // Takes in the shop that is already known; the signal above reports only later changes.
    refresh();
}

bool StatementGates::showsNoShop() const
{
    return m_stack->currentWidget() == m_noShop;
}

// The text is kept as well as applied, because refresh() creates a new guard for each shop and has
// to give it the same wording.
void StatementGates::setRefusalText(QString text)
{
    m_refusal = std::move(text);
    if (m_guard && m_guard->unauthorizedScreen())
        m_guard->unauthorizedScreen()->setMessage(*m_refusal);
}

// Brings the visible page in line with the shop id. There are three outcomes: no id drops the
// guard, the same id changes nothing, and a different id replaces the guard with a new one.
void StatementGates::refresh()
{
    const std::optional<ShopAccess> shop = m_access.shop ? m_access.shop->shopState().shop : std::nullopt;
    // A missing shop and a shop with an empty id are treated alike from here on.
    const QString shopId = shop ? shop->id : QString();
    if (shopId.isEmpty()) {
        m_stack->setCurrentWidget(m_noShop);
        // deleteLater rather than delete, since this can run inside a signal that the guard or its
        // children are also handling. The pointer is cleared at once, so guard() never hands out a
        // guard that is on its way out.
        if (m_guard)
            m_guard->deleteLater();
        m_guard = nullptr;
        m_shopId.clear();
        return;
    }
    // A shop signal that leaves the id unchanged keeps the guard and its page, so the user does
    // not lose what is on screen. m_guard is tested too, since m_shopId alone does not show that a
    // guard still exists.
    if (m_guard && shopId == m_shopId)
        return;
    if (m_guard)
        m_guard->deleteLater();
    m_shopId = shopId;
    // The builder captures shopId by value, which ties each page to the shop its guard was made
    // for even if m_shopId has moved on by the time it runs.
    m_guard = new RoleGuard(
        m_access.employee, m_access.account, m_access.shop, m_allowed,
        [this, shopId](QWidget *p) -> QWidget * {
            // Both pages are constructed here as arguments, when the guard calls the builder, and
            // are passed on without a parent.
            return new FeatureGate(m_access.shop, AppFeature::accountingModule, m_page(shopId, nullptr),
                                   reportFeatureOffPage(m_offTitle, nullptr), false, p);
        },
        this);
    // Repeats setRefusalText() for the new guard; a text set before the first shop arrived also
    // takes effect here.
    if (m_refusal && m_guard->unauthorizedScreen())
        m_guard->unauthorizedScreen()->setMessage(*m_refusal);
    m_stack->addWidget(m_guard);
    m_stack->setCurrentWidget(m_guard);
}

// ---- StatementPeriodCard -----------------------------------------------------------------------

StatementPeriodCard::StatementPeriodCard(const QStringList &chips, QWidget *parent)
    : QFrame(parent), m_period(new QLabel(this)), m_change(new QPushButton(u"تغيير"_s, this))
{
    setObjectName(u"statementPeriodCard"_s);
    // The selector names this frame's own id, which keeps the border off the child frames and
    // labels. It must stay equal to the object name.
    setStyleSheet(u"#statementPeriodCard { background:#FFFFFF; border:1px solid #E0E0E0; border-radius:12px; }"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(10);

    auto *row = new QHBoxLayout;
    row->addWidget(new IconLabel(u"date_range"_s, 24, StatementCard::kBlue, this));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new QLabel(u"الفترة الزمنية"_s, this);
    title->setStyleSheet(u"font-weight:bold;"_s);
    texts->addWidget(title);
    m_period->setObjectName(u"statementPeriod"_s);
    m_period->setStyleSheet(u"color:#616161;"_s);
    texts->addWidget(m_period);
    row->addLayout(texts, 1);
    m_change->setIcon(MaterialIcons::icon(u"edit"_s, StatementCard::kBlue, 18));
    m_change->setCursor(Qt::PointingHandCursor);
    m_change->setFlat(true);
    row->addWidget(m_change);
    column->addLayout(row);

    // The chips wrap onto a second line on a narrow window rather than clipping their labels.
    auto *chipRow = new ChipFlowLayout;
    // The position in the given list is the chip's identity: the click handler captures i by value
    // and sends it as the index, and m_chips keeps the same order. Reordering the labels therefore
    // changes what each index means to the receiver.
    for (int i = 0; i < chips.size(); ++i) {
        auto *chip = new QPushButton(chips.at(i), this);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(u"QPushButton { border:1px solid #BDBDBD; border-radius:14px; padding:4px 12px; "
                            "background:#F5F5F5; }"_s);
        connect(chip, &QPushButton::clicked, this, [this, i] { Q_EMIT chipClicked(i); });
        chipRow->addWidget(chip);
        m_chips.append(chip);
    }
    column->addLayout(chipRow);
    connect(m_change, &QPushButton::clicked, this, &StatementPeriodCard::changeRequested);
}

// Keeps two forms of the text: m_text stays plain for periodText(), and only the label gets the
// invisible direction marks. Comparing the label's text with periodText() will therefore fail.
void StatementPeriodCard::setPeriod(Timestamp start, Timestamp end)
{
    m_text = statementPeriodText(start, end);
    // Each date in its own left-to-right isolate: after Arabic text a date's digits would read
    // as Arabic numbers and its parts would turn around.
    QString shown = m_text;
    static const QRegularExpression date(u"(\\d{4}-\\d{2}-\\d{2})"_s);
    // Replaces every match, so a range gets two isolates, one around each date, and the Arabic
    // word between them stays outside. The pattern relies on the yyyy-MM-dd form made by
    // statementPeriodText().
    shown.replace(date, u"\u2066\\1\u2069"_s);
    m_period->setText(shown);
}

// ---- StatementCard -----------------------------------------------------------------------------

StatementCard::StatementCard(QWidget *parent) : QFrame(parent), m_column(new QVBoxLayout(this))
{
    setObjectName(u"statementCard"_s);
    setStyleSheet(u"#statementCard { background:#FFFFFF; border:1px solid #E0E0E0; border-radius:12px; }"_s);
    // No margin at the top or sides, so that a header band reaches the card's edges; each section
    // brings its own side margins.
    m_column->setContentsMargins(0, 0, 0, 12);
    m_column->setSpacing(0);
}

void StatementCard::header(const QString &icon, const QString &title, const QColor &tint)
{
    auto *band = new QFrame(this);
    band->setObjectName(u"statementBand"_s);
    // The 12px upper corners repeat the card's own radius. With square corners the band would
    // stick out past the card's rounded outline.
    band->setStyleSheet(u"#statementBand { background:%1; border-top-left-radius:12px; border-top-right-radius:12px; }"_s
                            .arg(tint.name()));
    auto *row = new QHBoxLayout(band);
    row->setContentsMargins(16, 12, 16, 12);
    row->addWidget(new IconLabel(icon, 24, kBlue, band));
    auto *label = new QLabel(title, band);
    label->setStyleSheet(u"font-weight:bold; font-size:15px; color:#0D47A1;"_s);
    label->setWordWrap(true);
    row->addWidget(label, 1);
    m_column->addWidget(band);
    // A header counts as a block, so the first section under it is set off by a thin rule:
    // m_blocks goes from 0 to 1 here, and section() then sees a value above 0.
    ++m_blocks;
}

// Opens a new block and makes it the target of line(), add() and thickRule(). Earlier blocks can
// no longer be added to through the card.
QWidget *StatementCard::section(const QString &icon, const QString &title, const QColor &colour)
{
    if (m_blocks > 0)
        thinRule();
    auto *block = new QWidget(this);
    block->setObjectName(u"statementSection"_s);
    // sectionOf() searches by this name, so it is set even when no title row is drawn.
    block->setAccessibleName(title);
    m_block = new QVBoxLayout(block);
    m_block->setContentsMargins(16, 10, 16, 6);
    m_block->setSpacing(6);
    // Without a title the whole heading row is left out, and a given icon with it.
    if (!title.isEmpty()) {
        auto *row = new QHBoxLayout;
        if (!icon.isEmpty())
            row->addWidget(new IconLabel(icon, 20, colour, block));
        auto *label = new QLabel(title, block);
        label->setObjectName(u"sectionTitle"_s);
        label->setStyleSheet(u"font-weight:bold; color:%1;"_s.arg(colour.name()));
        row->addWidget(label, 1);
        m_block->addLayout(row);
    }
    m_column->addWidget(block);
    ++m_blocks;
    return block;
}

// The shared builder behind plain, bold, highlighted and negative, which differ only in indent,
// styles and the amount's text.
QWidget *StatementCard::line(const QString &label, const QString &amount, int indent, const QString &labelStyle,
                             const QString &amountStyle)
{
    // A line added before any section gets an untitled block of its own. After a header that block
    // still draws its thin rule, as any other would.
    if (!m_block)
        section(QString(), QString(), kGrey);
    auto *row = new QWidget(m_block->parentWidget());
    row->setObjectName(u"statementLine"_s);
    // The names set on the row and its two labels are what lineOf() and amountOf() search for;
    // renaming one here breaks the lookup without a compile error.
    row->setAccessibleName(label);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(indent, 2, 0, 2);
    auto *name = new QLabel(label, row);
    name->setObjectName(u"label"_s);
    name->setStyleSheet(labelStyle);
    name->setWordWrap(true);
    auto *value = new QLabel(amount, row);
    value->setObjectName(u"amount"_s);
    value->setStyleSheet(amountStyle);
    value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The label takes all spare width and wraps, while the amount keeps its natural width.
    layout->addWidget(name, 1);
    layout->addWidget(value);
    m_block->addWidget(row);
    return row;
}

QWidget *StatementCard::plain(const QString &label, const QString &amount)
{
    return line(label, amount, 0, u"color:#616161;"_s, u"color:#212121;"_s);
}

QWidget *StatementCard::bold(const QString &label, const QString &amount)
{
    return line(label, amount, 0, u"font-weight:bold; font-size:15px; color:#212121;"_s,
                u"font-weight:bold; font-size:15px; color:#212121;"_s);
}

QWidget *StatementCard::highlighted(const QString &label, const QString &amount, const QColor &colour)
{
    const QString style = u"font-weight:bold; font-size:15px; color:%1;"_s.arg(colour.name());
    return line(label, amount, 0, style, style);
}

// An amount of "1,200" is shown, and returned by amountOf(), as "(1,200)". The colour touches only
// the amount; `strong` makes both parts bold and darkens the label.
QWidget *StatementCard::negative(const QString &label, const QString &amount, bool strong, const QColor &colour)
{
    const QString weight = strong ? u"font-weight:bold; font-size:15px; "_s : QString();
    return line(label, u"("_s + amount + u")"_s, 16, weight + (strong ? u"color:#212121;"_s : u"color:#616161;"_s),
                weight + u"color:%1;"_s.arg(colour.name()));
}

// Drawn inside the current block, within its margins, or straight across the card when no block is
// open. It leaves m_blocks alone, so it has no effect on whether the next section gets a thin
// rule.
void StatementCard::thickRule()
{
    auto *rule = new QFrame(this);
    rule->setFixedHeight(2);
    rule->setStyleSheet(u"background:#9E9E9E;"_s);
    if (m_block)
        m_block->addWidget(rule);
    else
        m_column->addWidget(rule);
}

void StatementCard::subheader(const QString &text)
{
    auto *caption = new QLabel(text);
    caption->setObjectName(u"subheader"_s);
    caption->setStyleSheet(u"font-weight:bold; font-size:12px; color:#757575; padding-top:4px;"_s);
    // The caption is created without a parent because add() gives it one, after opening a block if
    // needed.
    add(caption);
}

// Goes into the card's column and not into the block, so it lands below the current block. Lines
// added afterwards without a new section still join the block above the rule.
void StatementCard::thinRule()
{
    auto *rule = new QFrame(this);
    rule->setFixedHeight(1);
    rule->setStyleSheet(u"background:#EEEEEE;"_s);
    m_column->addWidget(rule);
}

// The block becomes the widget's parent and deletes it along with the card, so the caller must not
// delete it separately.
void StatementCard::add(QWidget *widget)
{
    if (!m_block)
        section(QString(), QString(), kGrey);
    widget->setParent(m_block->parentWidget());
    m_block->addWidget(widget);
}

// Searches all blocks and returns the first match. When two sections have a line with the same
// label, search below the widget from sectionOf() to tell them apart.
QWidget *StatementCard::lineOf(const QString &label) const
{
    for (QWidget *row : findChildren<QWidget *>(u"statementLine"_s)) {
        if (row->accessibleName() == label)
            return row;
    }
    return nullptr;
}

// An empty result can also come from a line whose amount is itself empty; lineOf() tells the two
// cases apart.
QString StatementCard::amountOf(const QString &label) const
{
    const QWidget *row = lineOf(label);
    const QLabel *amount = row ? row->findChild<QLabel *>(u"amount"_s) : nullptr;
    return amount ? amount->text() : QString();
}

QWidget *StatementCard::sectionOf(const QString &title) const
{
    for (QWidget *block : findChildren<QWidget *>(u"statementSection"_s)) {
        if (block->accessibleName() == title)
            return block;
    }
    return nullptr;
}

QWidget *statementAppBar(const QString &title, QWidget *parent)
{
    auto *bar = new QLabel(title, parent);
    // Must stay equal to the id in the style sheet below, or the bar loses its colours.
    bar->setObjectName(u"statementAppBar"_s);
    bar->setFixedHeight(56);
    bar->setContentsMargins(16, 0, 16, 0);
    bar->setStyleSheet(u"#statementAppBar { background:#0D47A1; color:white; font-weight:bold; font-size:17px; }"_s);
    return bar;
}

} // namespace norvale
