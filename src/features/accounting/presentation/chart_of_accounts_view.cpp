/*
 * Builds the chart of accounts page and redraws it from three pieces of state: the accounts last
 * given to it, the chosen type and the search text. The owner drives it through setLoading,
 * setAccounts and setError, which pick a page of the stacked layout; the page asks for a new load
 * through the retry callback alone. Card presses and typing change the filter, and redraw then
 * recounts the cards, drops the old groups and builds new ones from filteredAccounts. A tile's
 * click travels through its group's signal to openDetails, which shows the sheet in a detached
 * coroutine. Filter and search outlast a reload, so fresh accounts arrive already filtered.
 */
#include "features/accounting/presentation/chart_of_accounts_view.h"

#include "core/base/async.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/error_message_widget.h"
#include "shared/widgets/form_bottom_sheet.h"
#include "shared/widgets/kit_dialog.h"
#include "shared/widgets/loading_spinner.h"
#include "shared/widgets/tavo_control_panel.h"
#include "shared/widgets/tavo_search_box.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMap>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

QString countText(int count)
{
    return QString::number(count) + u" حساب"_s;
}

QString normalSide(AccountType type)
{
    return account_type::isDebitNormal(type) ? u"مدين"_s : u"دائن"_s;
}

// The colour lightened towards white, for the soft squares behind the type icons.
QColor light(const QColor &colour, double share = 0.15)
{
    // The share is how much of the colour's distance from white is kept: 0 gives white, 1 the
    // colour itself. At 0.15, (21, 101, 192) becomes (219, 231, 245), as int() cuts off the
    // fraction.
    return QColor(int(255 - (255 - colour.red()) * share), int(255 - (255 - colour.green()) * share),
                  int(255 - (255 - colour.blue()) * share));
}

// Filled draws a white glyph on the type's full colour, as the group header wants; otherwise the
// glyph takes the colour and the square a lightened shade of it, as in the details sheet.
QLabel *iconSquare(AccountType type, bool filled, int side, QWidget *parent)
{
    const QColor colour = account_type::colour(type);
    auto *icon = new QLabel(parent);
    icon->setFixedSize(side, side);
    icon->setAlignment(Qt::AlignCenter);
    // Three fifths of the side in whole pixels: a side of 40 gives a glyph of 24, and 48 gives 28.
    // The rest is the margin around the centred glyph.
    const int glyph = side * 3 / 5;
    icon->setPixmap(MaterialIcons::icon(AccountGroupCard::iconOf(type), filled ? Qt::white : colour, glyph).pixmap(glyph, glyph));
    icon->setStyleSheet(u"background:%1; border-radius:8px;"_s.arg(filled ? colour.name() : light(colour).name()));
    return icon;
}

// A label and its value on one line, both cut with an ellipsis when the sheet is narrow.
QWidget *detailRow(const QString &label, const QString &value, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 6, 0, 6);
    auto *name = new ElidedLabel(label, row);
    name->setStyleSheet(u"color:#616161;"_s);
    auto *shown = new ElidedLabel(value, row);
    shown->setObjectName(u"accountDetailValue"_s);
    shown->setStyleSheet(u"font-weight:bold;"_s);
    shown->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    // Equal stretch gives label and value half of the row each, so a long value cannot push its
    // label out.
    line->addWidget(name, 1);
    line->addWidget(shown, 1);
    return row;
}

QWidget *detailsContent(const Account &account, QWidget *parent)
{
    auto *content = new QWidget(parent);
    content->setObjectName(u"accountDetails"_s);
    // Set on the root widget, the direction is inherited by the rows and labels created under it.
    content->setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(4);

    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(iconSquare(account.type, false, 48, content));
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    auto *name = new QLabel(account.arabicName, content);
    name->setObjectName(u"accountDetailsName"_s);
    name->setWordWrap(true);
    name->setStyleSheet(u"font-size:20px; font-weight:bold;"_s);
    auto *code = new QLabel(u"رقم الحساب: "_s + account.code, content);
    code->setStyleSheet(u"color:#757575;"_s);
    names->addWidget(name);
    names->addWidget(code);
    head->addLayout(names, 1);
    column->addLayout(head);
    column->addSpacing(12);

    column->addWidget(detailRow(u"النوع"_s, account_type::label(account.type), content));
    column->addWidget(detailRow(u"الفئة"_s, account_category::label(account.category), content));
    column->addWidget(detailRow(u"المستوى"_s, u"المستوى "_s + QString::number(account.level), content));
    column->addWidget(detailRow(u"الرصيد الطبيعي"_s, normalSide(account.type), content));
    if (account.isSystemAccount) {
        column->addSpacing(8);
        auto *warning = new QLabel(ChartOfAccountsView::kSystemWarning, content);
        warning->setObjectName(u"accountSystemWarning"_s);
        warning->setWordWrap(true);
        warning->setStyleSheet(u"color:#E65100;"_s);
        column->addWidget(warning);
    }
    return content;
}

// The sheet has no buttons: it ends by the usual dismissal, and nothing follows it.
QCoro::Task<void> openSheet(QPointer<QWidget> context, std::function<QWidget *(FormBottomSheet *)> builder)
{
    // The QPointer turns null when the widget is destroyed, so a context that is already gone ends
    // the coroutine before a sheet is built. Both parameters are taken by value because the
    // coroutine frame outlives the call that started it; references to the caller's locals would
    // dangle while the sheet is open.
    if (!context)
        co_return;
    QCoro::Task<std::optional<QVariant>> shown = showFormBottomSheet(context, std::move(builder));
    // Awaited only so that the task lives until the sheet ends; its result is dropped.
    co_await std::move(shown);
}

} // namespace

// ---- AccountPressable ------------------------------------------------------------------------

AccountPressable::AccountPressable(QWidget *parent) : QFrame(parent)
{
    setCursor(Qt::PointingHandCursor);
    // A QFrame takes no focus by default. Strong focus lets both Tab and a click reach the widget,
    // which the key handling below depends on.
    setFocusPolicy(Qt::StrongFocus);
}

// The widget that got the press also gets the release, even when the pointer has left it. Checking
// the position against rect() therefore lets the user cancel a press by dragging off before
// letting go.
void AccountPressable::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

void AccountPressable::keyPressEvent(QKeyEvent *event)
{
    // Return and keypad Enter are separate key codes in Qt, so both are listed. A handled key
    // stops here; other keys go to the base class, which lets them pass on to the parent, so
    // scrolling and shortcuts keep working.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        Q_EMIT clicked();
        return;
    }
    QFrame::keyPressEvent(event);
}

// ---- AccountSummaryCard ----------------------------------------------------------------------

AccountSummaryCard::AccountSummaryCard(AccountType type, QWidget *parent)
    : AccountPressable(parent), m_type(type), m_label(new QLabel(account_type::label(type), this)),
      m_count(new QLabel(this))
{
    // The selectors in setSelected match this object name; renaming it here alone would lose the
    // card's border and fill.
    setObjectName(u"accountSummaryCard"_s);
    setMinimumWidth(120);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(2);
    m_label->setAlignment(Qt::AlignCenter);
    m_count->setAlignment(Qt::AlignCenter);
    // The labels cover much of the card. Being transparent to the mouse, they leave press, release
    // and cursor to the card itself.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_count->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(m_label);
    column->addWidget(m_count);
    // Gives the card its text and style before any data exists; the count stays at 0 until the
    // first redraw.
    setCount(0);
    setSelected(false);
}

void AccountSummaryCard::setCount(int count)
{
    m_count->setText(countText(count));
}

void AccountSummaryCard::setSelected(bool selected)
{
    m_selected = selected;
    const QString colour = account_type::colour(m_type).name();
    const QString dark = AccountGroupCard::inkOf(m_type).name();
    // Filled, the darker shade carries the white text legibly; the border keeps the type's colour.
    setStyleSheet(selected ? u"#accountSummaryCard { background:%1; border:3px solid %2; border-radius:12px; }"_s.arg(dark, colour)
                           : u"#accountSummaryCard { background:#FFFFFF; border:1px solid %1; border-radius:12px; }"_s.arg(colour));
    // The card's own style sheet selects by object name and so does not reach the labels; their
    // text colours have to be switched separately.
    const QString ink = selected ? u"#FFFFFF"_s : dark;
    m_label->setStyleSheet(u"font-weight:bold; color:%1;"_s.arg(ink));
    m_count->setStyleSheet(u"color:%1;"_s.arg(selected ? u"#FFFFFF"_s : u"#424242"_s));
}

// ---- AccountTile -----------------------------------------------------------------------------

AccountTile::AccountTile(Account account, QWidget *parent)
    : AccountPressable(parent), m_account(std::move(account)), m_code(new QLabel(m_account.code, this)),
      m_name(new QLabel(m_account.arabicName, this))
{
    // The labels were created from m_account, not from the moved-from parameter. That relies on
    // m_account being declared before m_code and m_name in the class, since members are
    // initialised in declaration order.
    setObjectName(u"accountTile"_s);
    setStyleSheet(u"#accountTile { border:none; border-top:1px solid #EEEEEE; background:transparent; }"
                  "#accountTile:hover { background:#F5F5F5; }"_s);
    const QColor colour = AccountGroupCard::inkOf(m_account.type);
    auto *row = new QHBoxLayout(this);
    // Left and right are mirrored in a right-to-left layout: the first margin is the start side.
    row->setContentsMargins(12, 8, indent(), 8);
    row->setSpacing(10);

    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setBold(true);
    m_code->setFont(mono);
    m_code->setObjectName(u"accountCodeChip"_s);
    m_code->setAlignment(Qt::AlignCenter);
    m_code->setStyleSheet(u"color:%1; background:%2; border-radius:6px; padding:2px 8px;"_s.arg(colour.name(), light(colour).name()));
    row->addWidget(m_code);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    QFont nameFont = m_name->font();
    nameFont.setBold(m_account.level == 1);
    m_name->setFont(nameFont);
    texts->addWidget(m_name);
    // A missing description and an empty one are treated alike: no label is added, so the name
    // does not sit above a blank line.
    if (m_account.description && !m_account.description->isEmpty()) {
        auto *description = new QLabel(*m_account.description, this);
        description->setObjectName(u"accountDescription"_s);
        description->setStyleSheet(u"color:#757575; font-size:12px;"_s);
        texts->addWidget(description);
    }
    row->addLayout(texts, 1);
    // For other accounts m_system stays null, so users of systemBadge() must check it.
    if (m_account.isSystemAccount) {
        m_system = new QLabel(u"نظام"_s, this);
        m_system->setObjectName(u"accountSystemBadge"_s);
        m_system->setStyleSheet(u"color:#616161; background:#EEEEEE; border-radius:6px; padding:1px 6px; font-size:11px;"_s);
        row->addWidget(m_system);
    }
    auto *chevron = new QLabel(this);
    chevron->setPixmap(MaterialIcons::icon(MaterialIcons::directional(u"chevron_right"_s, Qt::RightToLeft),
                                           QColor(0x9E, 0x9E, 0x9E), 20).pixmap(20, 20));
    row->addWidget(chevron);
    // Runs after the last label is added, so that code, name, description, badge and chevron all
    // let clicks through to the tile. A label added below this loop would need the attribute set
    // on its own.
    for (QLabel *label : findChildren<QLabel *>())
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    setMinimumHeight(48);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

int AccountTile::indent() const
{
    // Level 1 gives 16, level 2 gives 36 and level 3 gives 56. A level of 0 or below counts as 1,
    // so the indent cannot fall under the base.
    return kBaseIndent + kIndentPerLevel * (std::max(1, m_account.level) - 1);
}

// ---- AccountGroupCard ------------------------------------------------------------------------

QString AccountGroupCard::iconOf(AccountType type)
{
    // There is no default case, so a compiler can warn when a new type is left out. The return
    // after the switch serves values outside the enumerators.
    switch (type) {
    case AccountType::asset: return u"account_balance_wallet"_s;
    case AccountType::liability: return u"credit_card"_s;
    case AccountType::equity: return u"person"_s;
    case AccountType::revenue: return u"trending_up"_s;
    case AccountType::expense: return u"trending_down"_s;
    }
    return u"account_balance_wallet"_s;
}

QColor AccountGroupCard::inkOf(AccountType type)
{
    // These fixed shades serve both as text colour on light backgrounds and as the fill behind
    // white text, so a change has to stay readable in both roles. Grey is the fallback for a value
    // outside the enumerators.
    switch (type) {
    case AccountType::asset: return QColor(0x15, 0x65, 0xC0);
    case AccountType::liability: return QColor(0xC6, 0x28, 0x28);
    case AccountType::equity: return QColor(0x6A, 0x1B, 0x9A);
    case AccountType::revenue: return QColor(0x2E, 0x7D, 0x32);
    case AccountType::expense: return QColor(0xBF, 0x36, 0x0C);
    }
    return QColor(0x42, 0x42, 0x42);
}

QString AccountGroupCard::normalBalanceText(AccountType type)
{
    return u"الرصيد الطبيعي: "_s + normalSide(type);
}

// Takes the accounts as given: it neither filters by type nor sorts. The caller must pass only
// accounts of this type, already in display order, because the header's count is simply the size
// of the list.
AccountGroupCard::AccountGroupCard(AccountType type, const QList<Account> &accounts, QWidget *parent)
    : QFrame(parent), m_type(type)
{
    setObjectName(u"accountGroupCard"_s);
    setStyleSheet(u"#accountGroupCard { background:#FFFFFF; border:1px solid #E0E0E0; border-radius:12px; }"_s);
    const QColor colour = account_type::colour(type);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    header->setObjectName(u"accountGroupHeader"_s);
    // The header lies flush against the card's top edge, so it repeats the card's 12 pixel radius
    // on its upper corners; square ones would paint over the rounded border.
    header->setStyleSheet(u"#accountGroupHeader { background:%1; border-top-left-radius:12px; border-top-right-radius:12px; }"_s
                              .arg(light(colour, 0.08).name()));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    row->addWidget(iconSquare(type, true, 40, header));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *label = new QLabel(account_type::label(type), header);
    label->setStyleSheet(u"font-weight:bold; font-size:16px; color:%1;"_s.arg(inkOf(type).name()));
    m_balance = new QLabel(normalBalanceText(type), header);
    m_balance->setStyleSheet(u"color:#616161; font-size:12px;"_s);
    texts->addWidget(label);
    texts->addWidget(m_balance);
    row->addLayout(texts, 1);
    m_count = new QLabel(QString::number(accounts.size()), header);
    m_count->setObjectName(u"accountGroupCount"_s);
    m_count->setAlignment(Qt::AlignCenter);
    m_count->setMinimumWidth(32);
    m_count->setStyleSheet(u"color:white; background:%1; border-radius:12px; padding:2px 8px; font-weight:bold;"_s.arg(inkOf(type).name()));
    row->addWidget(m_count, 0, Qt::AlignVCenter);
    column->addWidget(header);

    for (const Account &account : accounts) {
        auto *tile = new AccountTile(account, this);
        // The signal carries a reference to the tile's own copy of the account. A receiver that
        // needs it after the call must copy it, as the tile is deleted at the next redraw.
        connect(tile, &AccountPressable::clicked, this, [this, tile] { Q_EMIT accountChosen(tile->account()); });
        column->addWidget(tile);
        m_tiles.append(tile);
    }
}

// ---- ChartOfAccountsView ---------------------------------------------------------------------

const QStringList &ChartOfAccountsView::helpLines()
{
    // Built once, on first use. The order matters: openHelp sets the first line in bold as the
    // introduction to the rest.
    static const QStringList lines{
        u"دليل الحسابات هو قائمة منظمة لجميع الحسابات المالية في عملك:"_s,
        u"🔵 الأصول (1xxx): ما تملكه - النقد، المخزون، الذمم"_s,
        u"🔴 الخصوم (2xxx): ما تدين به - ذمم الموردين، القروض"_s,
        u"🟣 حقوق الملكية (3xxx): رأس المال والأرباح المحتجزة"_s,
        u"🟢 الإيرادات (4xxx): المبيعات والدخل الآخر"_s,
        u"🟠 المصروفات (5xxx): التكاليف والمصاريف"_s,
    };
    return lines;
}

ChartOfAccountsView::ChartOfAccountsView(std::function<void()> retry, QWidget *parent)
    : QWidget(parent), m_retry(std::move(retry))
{
    setObjectName(u"chartOfAccountsView"_s);
    setLayoutDirection(Qt::RightToLeft);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_help = TavoControlPanel::actionButton(u"help_outline"_s, kHelpTooltip, [this] { openHelp(); }, this);
    m_help->setObjectName(u"chartHelpButton"_s);
    TavoControlPanel::Settings bar;
    bar.title = kTitle;
    bar.icon = u"account_tree"_s;
    bar.actions = {m_help};
    outer->addWidget(new TavoControlPanel(bar, this));

    // The five cards scroll sideways when the window is too narrow for them.
    auto *cardsScroll = new QScrollArea(this);
    cardsScroll->setObjectName(u"accountSummaryRow"_s);
    cardsScroll->setFrameShape(QFrame::NoFrame);
    cardsScroll->setWidgetResizable(true);
    cardsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cardsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *cardsHolder = new QWidget;
    auto *cardsRow = new QHBoxLayout(cardsHolder);
    // With five cards of at least 120 pixels, four gaps of 8 and side margins of 16, the row needs
    // 5 x 120 + 4 x 8 + 2 x 16 = 664 pixels. Below that width the scroll bar appears; above it the
    // cards share the extra space equally.
    cardsRow->setContentsMargins(16, 12, 16, 4);
    cardsRow->setSpacing(8);
    for (AccountType type : account_type::all()) {
        auto *card = new AccountSummaryCard(type, cardsHolder);
        connect(card, &AccountPressable::clicked, this, [this, type] { pressType(type); });
        cardsRow->addWidget(card, 1);
        m_cards.append(card);
    }
    // The scroll area takes ownership of the holder, which was created without a parent. The cards
    // are already in its layout at this point, and the height set next is read from their size
    // hint.
    cardsScroll->setWidget(cardsHolder);
    // Tall enough for the cards and the sideways scroll bar under them on a narrow window.
    cardsScroll->setFixedHeight(cardsHolder->sizeHint().height() + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4);
    outer->addWidget(cardsScroll);

    // Typing and clearing both end in setSearchText, so there is one path by which the search
    // changes.
    m_searchBox = new TavoSearchBox(kSearchHint, [this](const QString &text) { setSearchText(text); },
                                    [this] { setSearchText(QString()); }, this);
    m_searchBox->setObjectName(u"chartSearch"_s);
    auto *searchRow = new QVBoxLayout;
    searchRow->setContentsMargins(16, 8, 16, 8);
    searchRow->addWidget(m_searchBox);
    outer->addLayout(searchRow);

    auto *pagesHolder = new QWidget(this);
    m_pages = new QStackedLayout(pagesHolder);

    m_loadingPage = new QWidget(pagesHolder);
    auto *loading = new QVBoxLayout(m_loadingPage);
    auto *spinner = new LoadingSpinner(m_loadingPage);
    // One part of the free space above and two below put the spinner a third of the way down
    // instead of in the exact middle. The error and empty pages use the same proportions.
    loading->addStretch(1);
    loading->addWidget(spinner, 0, Qt::AlignCenter);
    loading->addStretch(2);
    m_pages->addWidget(m_loadingPage);

    m_errorPage = new QWidget(pagesHolder);
    auto *errorColumn = new QVBoxLayout(m_errorPage);
    // Calling an empty std::function throws, so a view created without a retry callback ignores
    // the press instead.
    m_error = new ErrorMessageWidget(QString(), [this] {
        if (m_retry)
            m_retry();
    }, m_errorPage);
    errorColumn->addStretch(1);
    errorColumn->addWidget(m_error, 0, Qt::AlignCenter);
    errorColumn->addStretch(2);
    m_pages->addWidget(m_errorPage);

    m_emptyPage = new QWidget(pagesHolder);
    auto *empty = new QVBoxLayout(m_emptyPage);
    auto *emptyIcon = new QLabel(m_emptyPage);
    emptyIcon->setPixmap(MaterialIcons::icon(u"account_tree"_s, QColor(0x9E, 0x9E, 0x9E), 56).pixmap(56, 56));
    emptyIcon->setAlignment(Qt::AlignCenter);
    // The same text serves a chart with no accounts and a filter or search that matches none.
    m_emptyText = new QLabel(kNoAccounts, m_emptyPage);
    m_emptyText->setObjectName(u"chartEmptyText"_s);
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setStyleSheet(u"color:#757575; font-size:16px;"_s);
    empty->addStretch(1);
    empty->addWidget(emptyIcon);
    empty->addWidget(m_emptyText);
    empty->addStretch(2);
    m_pages->addWidget(m_emptyPage);

    auto *listScroll = new QScrollArea(pagesHolder);
    listScroll->setFrameShape(QFrame::NoFrame);
    listScroll->setWidgetResizable(true);
    listScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listPage = new QWidget;
    m_listColumn = new QVBoxLayout(m_listPage);
    // Room at the bottom for the floating button over the last tile.
    m_listColumn->setContentsMargins(16, 4, 16, 80);
    m_listColumn->setSpacing(12);
    // This stretch has to stay the last item of the column: it takes up the spare height and keeps
    // the groups at the top. redraw inserts groups before it, by index.
    m_listColumn->addStretch(1);
    listScroll->setWidget(m_listPage);
    // The page in the stack is the scroll area, not m_listPage inside it, so this is the pointer
    // that setCurrentWidget needs.
    m_listScroll = listScroll;
    m_pages->addWidget(listScroll);
    outer->addWidget(pagesHolder, 1);

    // Belongs to no layout, so that it can float over the list. placeNewAccountButton sets its
    // geometry, here and after each resize.
    m_fab = new QPushButton(MaterialIcons::icon(u"add"_s, Qt::white, 22), kNewAccount, this);
    m_fab->setObjectName(u"newAccountButton"_s);
    m_fab->setCursor(Qt::PointingHandCursor);
    m_fab->setStyleSheet(u"QPushButton { background:#455A64; color:white; border-radius:26px; padding:0 20px;"
                         " font-weight:bold; font-size:15px; }"_s);
    connect(m_fab, &QPushButton::clicked, this, &ChartOfAccountsView::showNewAccountHint);
    placeNewAccountButton();

    // Comes last because it switches to a page that must already be in the stack.
    setLoading();
}

QLineEdit *ChartOfAccountsView::searchField() const
{
    return m_searchBox->lineEdit();
}

void ChartOfAccountsView::setLoading()
{
    // Accounts, filter and search are left as they are; only the page changes. Until new accounts
    // arrive, the cards go on showing their previous counts.
    m_content = Content::loading;
    m_pages->setCurrentWidget(m_loadingPage);
}

void ChartOfAccountsView::setAccounts(QList<Account> accounts)
{
    m_accounts = std::move(accounts);
    // Set before redraw, which changes it to empty when nothing passes the filter.
    m_content = Content::accounts;
    redraw();
}

void ChartOfAccountsView::setError(const QString &message)
{
    // With this state set, a card press or typing does not redraw, so the error and its retry stay
    // on screen. Accounts from an earlier load are kept but not shown.
    m_content = Content::error;
    m_error->messageLabel()->setText(message);
    m_pages->setCurrentWidget(m_errorPage);
}

void ChartOfAccountsView::pressType(AccountType type)
{
    // An empty optional equals no type, so the first press on a card selects it. Pressing asset,
    // then asset again, clears the filter; pressing asset, then expense, moves it to expense.
    m_selected = m_selected == type ? std::nullopt : std::optional<AccountType>(type);
    // redraw also picks the page. Called during a load or after an error, it would replace the
    // spinner or the error with a list or the empty page, so in those states only the cards' look
    // changes and the filter waits for setAccounts.
    if (m_content == Content::accounts || m_content == Content::empty)
        redraw();
    else
        for (AccountSummaryCard *card : m_cards)
            card->setSelected(m_selected == card->type());
}

void ChartOfAccountsView::setSearchText(const QString &text)
{
    // Stored before the field is touched: should setText lead back here, the nested call finds the
    // field already equal and does not set it again. The comparison also protects typing, since
    // QLineEdit::setText moves the cursor to the end, which would disturb an edit in the middle of
    // the text.
    m_search = text;
    if (searchField()->text() != text)
        searchField()->setText(text);
    if (m_content == Content::accounts || m_content == Content::empty)
        redraw();
}

QList<Account> ChartOfAccountsView::filteredAccounts() const
{
    QList<Account> kept;
    for (const Account &account : m_accounts) {
        // The type and the search must both match. The search is a case-sensitive substring test,
        // met by either name or code: "11" keeps codes 1100 and 2110. An empty search keeps
        // everything of the chosen type.
        if (m_selected && account.type != *m_selected)
            continue;
        if (!m_search.isEmpty() && !account.arabicName.contains(m_search) && !account.code.contains(m_search))
            continue;
        kept.append(account);
    }
    // Codes compare as text, not as numbers, so "1100" comes before "200". The stable sort leaves
    // accounts with equal codes in the order they were loaded.
    std::stable_sort(kept.begin(), kept.end(), [](const Account &a, const Account &b) { return a.code < b.code; });
    return kept;
}

void ChartOfAccountsView::redraw()
{
    // Counts come from the whole chart, not from the filtered list, so the figures on the cards do
    // not move while the user filters or searches.
    for (AccountSummaryCard *card : m_cards) {
        card->setCount(int(std::count_if(m_accounts.cbegin(), m_accounts.cend(),
                                         [type = card->type()](const Account &a) { return a.type == type; })));
        card->setSelected(m_selected == card->type());
    }
    // deleteLater waits for the event loop, so the old groups are hidden first; otherwise they
    // would share the column with the new ones until then. Clearing m_groups keeps groupCards()
    // from returning widgets about to be deleted.
    for (AccountGroupCard *group : m_groups) {
        group->hide();
        group->deleteLater();
    }
    m_groups.clear();

    const QList<Account> shown = filteredAccounts();
    if (shown.isEmpty()) {
        // Empty still counts as loaded for pressType and setSearchText, so clearing the filter or
        // the search brings the list back without another load.
        m_content = Content::empty;
        m_pages->setCurrentWidget(m_emptyPage);
        return;
    }
    // One group per type, in the order the types first occur in the sorted list.
    QList<AccountType> order;
    // The map only collects accounts by type; its keys sort by enum value, which is why the
    // display order is kept in a separate list. Codes 1000 (asset), 1100 (asset) and 2000
    // (liability) give two groups, asset with two tiles, then liability with one. Each group
    // inherits the order by code.
    QMap<int, QList<Account>> byType;
    for (const Account &account : shown) {
        if (!order.contains(account.type))
            order.append(account.type);
        byType[int(account.type)].append(account);
    }
    int at = 0;
    for (AccountType type : order) {
        auto *group = new AccountGroupCard(type, byType.value(int(type)), m_listPage);
        connect(group, &AccountGroupCard::accountChosen, this, &ChartOfAccountsView::openDetails);
        // Counting from 0 puts the new groups ahead of the hidden old ones and of the closing
        // stretch, whatever is still waiting for deletion.
        m_listColumn->insertWidget(at++, group);
        m_groups.append(group);
    }
    m_content = Content::accounts;
    m_pages->setCurrentWidget(m_listScroll);
}

void ChartOfAccountsView::openDetails(const Account &account)
{
    // The account is captured by value: the reference points into a tile, which a redraw can
    // delete while the sheet is still open.
    const std::function<QWidget *(FormBottomSheet *)> builder = [account](FormBottomSheet *sheet) {
        return detailsContent(account, sheet);
    };
    startDetached(openSheet(this, builder), u"account details"_s);
}

void ChartOfAccountsView::openHelp()
{
    auto *dialog = new KitDialog(kTitle, this);
    dialog->setObjectName(u"chartHelpDialog"_s);
    // open() below returns at once instead of waiting for an answer, so the dialog lives on the
    // heap and deletes itself when closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(dialog);
    column->setSpacing(12);
    auto *scroll = new QScrollArea(dialog);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *lines = new QWidget;
    auto *linesColumn = new QVBoxLayout(lines);
    linesColumn->setContentsMargins(0, 0, 0, 0);
    linesColumn->setSpacing(8);
    for (int i = 0; i < helpLines().size(); ++i) {
        auto *line = new QLabel(helpLines().at(i), lines);
        line->setObjectName(u"chartHelpLine"_s);
        line->setWordWrap(true);
        if (i == 0)
            line->setStyleSheet(u"font-weight:bold;"_s);
        linesColumn->addWidget(line);
    }
    scroll->setWidget(lines);
    scroll->setMinimumWidth(360);
    // Read after the labels are in place, as the height comes from their combined size hint.
    scroll->setMinimumHeight(lines->sizeHint().height());
    column->addWidget(scroll, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *understood = new QPushButton(kHelpButton, dialog);
    understood->setObjectName(u"chartHelpUnderstood"_s);
    understood->setDefault(true);
    connect(understood, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addWidget(understood);
    column->addLayout(buttons);
    dialog->open();
}

void ChartOfAccountsView::showNewAccountHint()
{
    // The button only shows this hint; no account is created here.
    showSnackBar(this, kNewAccountHint, ToastKind::info, std::chrono::seconds(4));
}

void ChartOfAccountsView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeNewAccountButton();
}

void ChartOfAccountsView::placeNewAccountButton()
{
    // The height of 52 is twice the 26 pixel corner radius in the button's style, which makes its
    // ends half circles. With the margin it takes up 68 pixels, within the 80 left free under the
    // last group.
    const QSize size(std::max(150, m_fab->sizeHint().width()), 52);
    // At the bottom of the start side, as the other list screens place theirs.
    const int margin = 16;
    // This is the left edge. In a right-to-left view 800 wide, a 150 wide button starts at 800 -
    // 16 - 150 = 634; in a left-to-right one it would start at 16.
    const int x = layoutDirection() == Qt::RightToLeft ? width() - margin - size.width() : margin;
    m_fab->setGeometry(x, height() - margin - size.height(), size.width(), size.height());
    // The button overlaps the page holder, its sibling, and has to be on top to be seen and
    // clicked.
    m_fab->raise();
}

} // namespace norvale
