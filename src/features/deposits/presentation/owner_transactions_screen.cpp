/*
 * Shows the owner the shop's recent deposits and withdrawals, opens the dialog that adds one, and
 * lists all of them in a sheet. followShop keeps one subscription to the recent list of the
 * current shop; what it delivers goes to showRecent, which rebuilds the cards. The widgets come
 * from buildContent, which the role guard calls, so data can arrive before they exist and the
 * handlers test for that. The sheet has its own state: it joins two separately followed lists and
 * drops both subscriptions when it is destroyed.
 */
#include "features/deposits/presentation/owner_transactions_screen.h"

#include "core/base/async.h"
#include "features/deposits/application/owner_transaction_service.h"
#include "features/deposits/presentation/owner_transaction_dialog.h"
#include "shared/features/access_sources.h"
#include "shared/features/role_guard.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/currency_formatter.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/plain_text_label.h"
#include "shared/widgets/form_bottom_sheet.h"
#include "shared/widgets/tavo_control_panel.h"
#include "shared/widgets/unified_loading.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcOwnerScreen, "norvale.deposits.screen")

namespace norvale {

namespace {

const QColor kGreen(0x2E, 0x7D, 0x32);
// Deep enough for white text on it to read at 4.5:1.
const QColor kOrange(0xBF, 0x36, 0x0C);

QLabel *badge(const QString &icon, const QColor &fg, const QColor &bg, QWidget *parent)
{
    // The radius of 20 is half the fixed 40 pixel side, which makes the background a circle.
    auto *label = new QLabel(parent);
    label->setFixedSize(40, 40);
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(MaterialIcons::icon(icon, fg, 22).pixmap(22, 22));
    label->setStyleSheet(u"background:%1; border-radius:20px;"_s.arg(bg.name()));
    return label;
}

QPushButton *actionButton(const QString &text, const QString &icon, const QColor &colour, const QString &name,
                          QWidget *parent)
{
    auto *button = new QPushButton(MaterialIcons::icon(icon, Qt::white, 20), text, parent);
    button->setObjectName(name);
    button->setMinimumHeight(48);
    button->setStyleSheet(u"QPushButton { background:%1; color:white; border:none; border-radius:10px;"
                          " font-size:16px; font-weight:bold; padding:8px 16px; }"_s.arg(colour.name()));
    return button;
}

// The instant is moved to Iraq time before it is formatted, so the day shown doesn't follow the
// device's zone: 22:30 UTC on 1 May, with Iraq at UTC+3, reads 01:30 on 2 May.
QString cardDate(const Timestamp &at)
{
    return ShopDateUtils::toIraqTime(at.toDateTime()).toString(u"yyyy-MM-dd HH:mm"_s);
}

// Same conversion as cardDate, but written by the Arabic locale, which also decides the form of
// the digits.
QString sheetDate(const Timestamp &at)
{
    return QLocale(QLocale::Arabic).toString(ShopDateUtils::toIraqTime(at.toDateTime()), u"yyyy/MM/dd – HH:mm"_s);
}

// The all-transactions sheet's two lists, held while the sheet is open.
struct SheetLists {
    // Unset means not delivered yet, an empty list means delivered with no records; the sheet
    // shows loading for the first and can show the empty text for the second.
    std::optional<QList<OwnerTransaction>> deposits;
    std::optional<QList<OwnerTransaction>> withdrawals;
    // Set by either stream's error and not reset afterwards, so a list arriving later doesn't
    // replace the failure text.
    bool failed = false;
    DeltaSubscription depositSubscription;
    DeltaSubscription withdrawalSubscription;
};

} // namespace

OwnerTransactionsScreen::OwnerTransactionsScreen(ProviderContainer &container, AppAccess access, QWidget *parent)
    : QWidget(parent), m_container(container), m_access(access)
{
    setObjectName(u"ownerTransactionsScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The guard receives a builder instead of a finished widget, so the content is made when the
    // guard calls for it.
    m_guard = new RoleGuard(access.employee, access.account, access.shop, {EmployeeRole::owner},
                            [this](QWidget *p) { return buildContent(p); }, this);
    column->addWidget(m_guard);
    if (m_access.shop)
        connect(m_access.shop, &CurrentShopSource::shopStateChanged, this, &OwnerTransactionsScreen::followShop);
    // The signal reports later changes; this call picks up the shop that is already current.
    followShop();
}

OwnerTransactionsScreen::~OwnerTransactionsScreen() = default;

std::optional<QString> OwnerTransactionsScreen::currentShopId() const
{
    const std::optional<ShopAccess> shop = m_access.shop ? m_access.shop->shopState().shop : std::nullopt;
    return shop ? std::optional<QString>(shop->id) : std::nullopt;
}

std::optional<QString> OwnerTransactionsScreen::currency() const
{
    const std::optional<ShopAccess> shop = m_access.shop ? m_access.shop->shopState().shop : std::nullopt;
    return shop ? std::optional<QString>(shop->primaryCurrency) : std::nullopt;
}

// Run by the guard, possibly more than once. Each run points the widget members at the new
// widgets, which followShop and showRecent then fill.
QWidget *OwnerTransactionsScreen::buildContent(QWidget *parent)
{
    auto *content = new QWidget(parent);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    TavoControlPanel::Settings bar;
    bar.title = kTitle;
    bar.icon = u"account_balance_wallet"_s;
    column->addWidget(new TavoControlPanel(bar, content));

    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 16, 16, 16);
    body->setSpacing(12);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_deposit = actionButton(u"إيداع جديد"_s, u"arrow_downward"_s, kGreen, u"ownerDepositButton"_s, content);
    m_withdrawal = actionButton(u"سحب جديد"_s, u"arrow_upward"_s, kOrange, u"ownerWithdrawalButton"_s, content);
    connect(m_deposit, &QPushButton::clicked, this, &OwnerTransactionsScreen::_showDepositDialog);
    connect(m_withdrawal, &QPushButton::clicked, this, &OwnerTransactionsScreen::_showWithdrawalDialog);
    buttons->addWidget(m_deposit, 1);
    buttons->addWidget(m_withdrawal, 1);
    body->addLayout(buttons);

    auto *heading = new QHBoxLayout;
    heading->addWidget(plainTextLabel(u"آخر المعاملات"_s, u"font-size:17px; font-weight:bold;"_s, content), 1);
    m_showAll = new QPushButton(MaterialIcons::icon(u"history"_s, QColor(0x15, 0x65, 0xC0), 18), u"عرض الكل"_s, content);
    m_showAll->setObjectName(u"ownerShowAll"_s);
    m_showAll->setFlat(true);
    m_showAll->setStyleSheet(u"QPushButton { color:#1565C0; background:transparent; border:none; padding:6px; }"
                             " QPushButton:disabled { color:#BDBDBD; }"_s);
    connect(m_showAll, &QPushButton::clicked, this, [this] {
        // The shop is looked up at the click, so the sheet opens for the shop current at that
        // moment.
        if (const std::optional<QString> id = currentShopId())
            _showAllTransactionsSheet(*id);
    });
    heading->addWidget(m_showAll);
    body->addLayout(heading);

    m_listStack = new QStackedWidget(content);
    // The pages are addressed by number elsewhere: 0 is loading, 1 the message and 2 the cards.
    // isListLoading, followShop and showRecent depend on this order.
    m_listStack->addWidget(new UnifiedLoading(m_listStack));
    auto *messagePage = new QWidget(m_listStack);
    auto *messageColumn = new QVBoxLayout(messagePage);
    // Stretch, label, stretch take positions 0, 1 and 2 in this column; the retry button is later
    // inserted at 2, just under the text.
    messageColumn->addStretch();
    m_message = plainTextLabel(QString(), u"color:#616161; font-size:15px;"_s, messagePage);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    messageColumn->addWidget(m_message);
    messageColumn->addStretch();
    m_listStack->addWidget(messagePage);
    auto *scroll = new QScrollArea(m_listStack);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_cardsHolder = new QWidget(scroll);
    new QVBoxLayout(m_cardsHolder);
    scroll->setWidget(m_cardsHolder);
    m_listStack->addWidget(scroll);
    body->addWidget(m_listStack, 1);
    column->addLayout(body, 1);

    // A screen built anew by the guard shows the list it already follows.
    m_showAll->setEnabled(currentShopId().has_value());
    if (!m_followedShop.isEmpty()) {
        auto stream = m_container.read(recentTransactionsProvider, m_followedShop);
        // Queued, so the cards are built from the event loop after this function has returned its
        // widget, not halfway through the guard's build. The list is copied into the call, and
        // with the screen as context the call is dropped if the screen is destroyed first.
        if (stream->latest())
            QMetaObject::invokeMethod(this, [this, list = *stream->latest()] { showRecent(list); }, Qt::QueuedConnection);
    }
    return content;
}

bool OwnerTransactionsScreen::isListLoading() const
{
    // False as well when the content hasn't been built.
    return m_listStack && m_listStack->currentIndex() == 0;
}

// Moves the subscription to the current shop. It runs on each shop change signal, at construction
// and from the retry button; when the id is the one already followed, nothing but the "show all"
// button is updated.
void OwnerTransactionsScreen::followShop()
{
    if (m_showAll)
        m_showAll->setEnabled(currentShopId().has_value());
    const QString id = currentShopId().value_or(QString());
    // At the start both ids are empty when no shop is loaded, so this returns and the stack stays
    // on its first page, the loading indicator.
    if (id == m_followedShop)
        return;
    m_followedShop = id;
    // The old subscription is ended before the cards are cleared and the new one begins, so a late
    // list of the previous shop doesn't land among the new shop's cards.
    m_recent.cancel();
    m_cards.clear();
    m_listMessage.clear();
    if (m_listStack)
        m_listStack->setCurrentIndex(0);
    // While no shop is loaded the list shows the loading indicator.
    if (id.isEmpty())
        return;
    auto stream = m_container.read(recentTransactionsProvider, id);
    m_recent = stream->listen(
        this, [this](const QList<OwnerTransaction> &list) { showRecent(list); },
        [this](std::exception_ptr error) {
            qCWarning(lcOwnerScreen) << "recent transactions failed:" << describeException(error);
            // Cards and message are set before the widget test, so the screen's recorded state
            // shows the failure even with no content built.
            m_cards.clear();
            m_listMessage = kFailure;
            if (!m_listStack)
                return;
            m_message->setText(kFailure);
            m_listStack->setCurrentIndex(1);
            // Errors can come repeatedly; finding the button by its object name keeps it to one.
            if (!m_listStack->widget(1)->findChild<QPushButton *>(u"ownerRetry"_s)) {
                auto *retry = new QPushButton(MaterialIcons::icon(u"refresh"_s, QColor(0x19, 0x76, 0xD2), 18),
                                              u"Try Again"_s, m_listStack->widget(1));
                retry->setObjectName(u"ownerRetry"_s);
                connect(retry, &QPushButton::clicked, this, [this] {
                    if (!currentShopId())
                        return;
                    // Dropped before followShop reads the provider again, so the retry doesn't
                    // settle for the stream that failed.
                    m_container.invalidate(recentTransactionsProvider);
                    // Without this, followShop would find the same id and return before listening
                    // again.
                    m_followedShop.clear();
                    followShop();
                });
                // The cast relies on buildContent giving this page a vertical box layout. Position
                // 2 lies between the label and the lower stretch.
                static_cast<QVBoxLayout *>(m_listStack->widget(1)->layout())->insertWidget(2, retry, 0, Qt::AlignHCenter);
            }
            Q_EMIT recentChanged();
        });
}

// Replaces the whole display with the given list, newest first as the stream delivers it. Each
// path ends by emitting recentChanged, including the one with no widgets, where m_cards is left
// empty.
void OwnerTransactionsScreen::showRecent(const QList<OwnerTransaction> &transactions)
{
    m_cards.clear();
    if (!m_listStack || !m_cardsHolder) {
        Q_EMIT recentChanged();
        return;
    }
    // A delivered list ends the failure state, so its button goes. Deleting the null pointer of an
    // unsuccessful search does nothing.
    delete m_listStack->widget(1)->findChild<QPushButton *>(u"ownerRetry"_s);
    if (transactions.isEmpty()) {
        m_listMessage = kEmpty;
        m_message->setText(u"👛\n"_s + kEmpty + u"\nقم بإضافة إيداع أو سحب لعرضه هنا"_s);
        m_listStack->setCurrentIndex(1);
        Q_EMIT recentChanged();
        return;
    }
    m_listMessage.clear();
    auto *layout = static_cast<QVBoxLayout *>(m_cardsHolder->layout());
    // takeAt hands over the item, so both it and its widget are deleted here. The closing stretch
    // is an item without a widget, for which the first delete does nothing.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const OwnerTransaction &t : transactions)
        layout->addWidget(_buildTransactionItem(t, m_cardsHolder));
    // Takes the spare height, so a short list stays at the top instead of spreading out.
    layout->addStretch();
    m_listStack->setCurrentIndex(2);
    Q_EMIT recentChanged();
}

// Builds one card and also appends its texts to m_cards, so showRecent has to clear that list
// before a new round. A type other than "deposit" is drawn as a withdrawal, unknown texts
// included.
QWidget *OwnerTransactionsScreen::_buildTransactionItem(const OwnerTransaction &transaction, QWidget *parent)
{
    const bool deposit = transaction.type == OwnerTransaction::kDeposit;
    const QColor colour = deposit ? kGreen : kOrange;
    const QString title = deposit ? u"إيداع"_s : u"سحب"_s;
    const QString date = cardDate(transaction.date);
    const QString note = transaction.note.value_or(QString());
    const QString amount = formatPrimaryCurrency(transaction.amountIqd, currency());
    m_cards.append({title, date, note, amount});

    auto *card = new QFrame(parent);
    card->setObjectName(u"ownerTransactionCard"_s);
    // Selected by object name because QLabel is itself a QFrame: a bare QFrame rule would put the
    // border around the labels inside too.
    card->setStyleSheet(u"QFrame#ownerTransactionCard { background:white; border:1px solid #E0E0E0; border-radius:10px; }"_s);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 12, 10);
    row->addWidget(badge(deposit ? u"arrow_downward"_s : u"arrow_upward"_s, Qt::white, colour, card));
    auto *text = new QVBoxLayout;
    text->addWidget(plainTextLabel(title, u"font-weight:bold; font-size:15px; border:none;"_s, card));
    text->addWidget(plainTextLabel(date, u"color:#757575; font-size:12px; border:none;"_s, card));
    // An empty note is treated like a missing one, so it leaves no blank line in the card.
    if (!note.isEmpty()) {
        auto *noteLabel = new ElidedLabel(note, card);
        noteLabel->setObjectName(u"ownerTransactionNoteLabel"_s);
        noteLabel->setStyleSheet(u"font-style:italic; color:#616161; border:none;"_s);
        text->addWidget(noteLabel);
    }
    row->addLayout(text, 1);
    row->addWidget(plainTextLabel(amount, u"font-weight:bold; font-size:16px; color:%1; border:none;"_s.arg(colour.name()),
                              card));
    return card;
}

void OwnerTransactionsScreen::_showDepositDialog()
{
    startDetached(openDialog(this, true), u"owner deposit dialog"_s);
}

void OwnerTransactionsScreen::_showWithdrawalDialog()
{
    startDetached(openDialog(this, false), u"owner withdrawal dialog"_s);
}

// Static and given a QPointer, since the screen can be destroyed while the dialog is open. It
// doesn't touch the cards itself: they change when the followed stream delivers a list.
QCoro::Task<void> OwnerTransactionsScreen::openDialog(QPointer<OwnerTransactionsScreen> self, bool isDeposit)
{
    const std::optional<bool> recorded =
        co_await showOwnerTransactionDialog(self->m_container, self->m_access.shop, self, isDeposit);
    // A cancelled dialog answers with nothing, so the success message appears just for a recorded
    // transaction.
    if (!self || !recorded || !*recorded)
        co_return;
    showSnackBar(self, isDeposit ? kDeposited : kWithdrawn, ToastKind::success, std::chrono::seconds(4));
}

QList<OwnerTransaction> OwnerTransactionsScreen::joinNewestFirst(const QList<OwnerTransaction> &deposits,
                                                                const QList<OwnerTransaction> &withdrawals)
{
    QList<OwnerTransaction> all = deposits;
    all.append(withdrawals);
    // Swapping the operands sorts in descending order. The sort is stable and deposits were put
    // first, so at equal times they lead: deposits at 10:00 and 08:00 with withdrawals at 10:00
    // and 09:00 give deposit 10:00, withdrawal 10:00, withdrawal 09:00, deposit 08:00.
    std::stable_sort(all.begin(), all.end(),
                     [](const OwnerTransaction &a, const OwnerTransaction &b) { return b.date < a.date; });
    return all;
}

// Builds the sheet, subscribes to the shop's deposits and withdrawals, and opens it without
// blocking. The returned pointer is good until the sheet closes, because the sheet then deletes
// itself.
FormBottomSheet *OwnerTransactionsScreen::_showAllTransactionsSheet(const QString &shopId)
{
    auto *sheet = new FormBottomSheet(this);
    // Closing the sheet destroys it, and that is what triggers the cancelling of its subscriptions
    // below.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setObjectName(u"allTransactionsSheet"_s);
    sheet->setWindowTitle(u"كل المعاملات"_s);
    // Opens at 0.85 of the window's height; the handle drags it between a half and 0.95.
    sheet->setDragHeights(SheetHeights{0.85, 0.5, 0.95});
    auto *content = new QWidget(sheet);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto *header = new QHBoxLayout;
    auto *icon = new QLabel(content);
    icon->setPixmap(MaterialIcons::icon(u"history"_s, QColor(0x19, 0x76, 0xD2), 22).pixmap(22, 22));
    header->addWidget(icon);
    header->addWidget(plainTextLabel(u"كل المعاملات"_s, u"font-size:18px; font-weight:bold;"_s, content), 1);
    auto *close = new QToolButton(content);
    close->setObjectName(u"allTransactionsClose"_s);
    close->setToolTip(u"إغلاق"_s);
    close->setAutoRaise(true);
    close->setIcon(MaterialIcons::icon(u"close"_s, QColor(0x61, 0x61, 0x61), 20));
    connect(close, &QToolButton::clicked, sheet, &QDialog::reject);
    header->addWidget(close);
    column->addLayout(header);
    auto *divider = new QFrame(content);
    divider->setFixedHeight(1);
    divider->setStyleSheet(u"background:#E0E0E0;"_s);
    column->addWidget(divider);

    auto *stack = new QStackedWidget(content);
    stack->setObjectName(u"allTransactionsStack"_s);
    // Same numbering as the screen's own list: 0 loading, 1 message, 2 rows.
    stack->addWidget(new UnifiedLoading(stack));
    auto *message = plainTextLabel(QString(), u"color:#616161; font-size:15px;"_s, stack);
    message->setObjectName(u"allTransactionsMessage"_s);
    message->setAlignment(Qt::AlignCenter);
    stack->addWidget(message);
    auto *scroll = new QScrollArea(stack);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *rows = new QWidget(scroll);
    rows->setObjectName(u"allTransactionsRows"_s);
    new QVBoxLayout(rows);
    scroll->setWidget(rows);
    stack->addWidget(scroll);
    column->addWidget(stack, 1);

    // Read once, so the rows keep this currency for as long as the sheet is open.
    const std::optional<QString> shopCurrency = currency();
    // Shared, because the callbacks run after this function has returned and all need the same two
    // lists.
    auto lists = std::make_shared<SheetLists>();
    // Redraws the sheet from the shared lists alone, so it can be called after any change and in
    // any order. Failure is tested first, then whether both lists are there, then whether they
    // hold anything.
    const auto show = [lists, stack, message, rows, shopCurrency] {
        if (lists->failed) {
            message->setText(kFailure);
            stack->setCurrentIndex(1);
            return;
        }
        // One list alone isn't shown: with the deposits in and the withdrawals pending, the sheet
        // stays on loading, so a partial history isn't taken for the full one.
        if (!lists->deposits || !lists->withdrawals) {
            stack->setCurrentIndex(0);
            return;
        }
        const QList<OwnerTransaction> all = joinNewestFirst(*lists->deposits, *lists->withdrawals);
        if (all.isEmpty()) {
            message->setText(kEmpty);
            stack->setCurrentIndex(1);
            return;
        }
        auto *layout = static_cast<QVBoxLayout *>(rows->layout());
        // Each delivery rebuilds the rows from nothing; the stretch at the end has no widget,
        // hence the test.
        while (QLayoutItem *item = layout->takeAt(0)) {
            if (QWidget *w = item->widget())
                delete w;
            delete item;
        }
        for (qsizetype i = 0; i < all.size(); ++i) {
            const OwnerTransaction &t = all.at(i);
            const bool deposit = t.type == OwnerTransaction::kDeposit;
            // A line goes before each row but the first, so three transactions give two lines.
            if (i > 0) {
                auto *line = new QFrame(rows);
                line->setFixedHeight(1);
                line->setStyleSheet(u"background:#EEEEEE;"_s);
                layout->addWidget(line);
            }
            auto *row = new QWidget(rows);
            row->setObjectName(u"allTransactionsRow"_s);
            // The rows share one object name; this property tells which record a row shows.
            row->setProperty("transactionId", t.id);
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(4, 8, 4, 8);
            line->addWidget(badge(deposit ? u"arrow_downward"_s : u"arrow_upward"_s,
                                  deposit ? QColor(0x1B, 0x5E, 0x20) : QColor(0xB7, 0x1C, 0x1C),
                                  deposit ? QColor(0xC8, 0xE6, 0xC9) : QColor(0xFF, 0xCD, 0xD2), row));
            auto *text = new QVBoxLayout;
            auto *amount = plainTextLabel(formatPrimaryCurrency(t.amountInPrimaryCurrency, shopCurrency),
                                      deposit ? u"font-weight:bold; color:#1B5E20;"_s : u"font-weight:bold; color:#B71C1C;"_s,
                                      row);
            amount->setObjectName(u"allTransactionsAmount"_s);
            text->addWidget(amount);
            if (t.note && !t.note->isEmpty())
                text->addWidget(new ElidedLabel(*t.note, row));
            text->addWidget(plainTextLabel(sheetDate(t.date), u"color:#757575; font-size:11px;"_s, row));
            line->addLayout(text, 1);
            auto *chip = plainTextLabel(deposit ? u"إيداع"_s : u"سحب"_s,
                                    deposit ? u"background:#2E7D32; color:white; border-radius:10px; padding:2px 10px;"_s
                                            : u"background:#C62828; color:white; border-radius:10px; padding:2px 10px;"_s,
                                    row);
            chip->setObjectName(u"allTransactionsChip"_s);
            chip->setAlignment(Qt::AlignCenter);
            // Keeps the chip at the size of its text, so the column beside it gets the spare
            // width.
            chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            line->addWidget(chip, 0, Qt::AlignVCenter);
            layout->addWidget(row);
        }
        layout->addStretch();
        stack->setCurrentIndex(2);
    };
    // Handed to both subscriptions, so an error in either list puts the whole sheet on the failure
    // text, even if the other list has arrived.
    const auto failed = [lists, show](std::exception_ptr error) {
        qCWarning(lcOwnerScreen) << "transactions sheet failed:" << describeException(error);
        lists->failed = true;
        show();
    };
    // Each subscription fills its own half and calls show(), so it doesn't matter which list comes
    // first. The stack is the context object, since the callbacks work on its pages.
    lists->depositSubscription = m_container.read(depositsProvider, shopId)->listen(
        stack, [lists, show](const QList<OwnerTransaction> &list) { lists->deposits = list; show(); }, failed);
    lists->withdrawalSubscription = m_container.read(withdrawalsProvider, shopId)->listen(
        stack, [lists, show](const QList<OwnerTransaction> &list) { lists->withdrawals = list; show(); }, failed);
    // The lists are followed while the sheet is open.
    connect(sheet, &QObject::destroyed, this, [lists] {
        // The lambda holds its own share of the lists, so the subscriptions can still be reached
        // when the sheet is already being destroyed.
        lists->depositSubscription.cancel();
        lists->withdrawalSubscription.cancel();
    });
    // Sets the starting page before the sheet appears: loading if a list is outstanding, otherwise
    // whatever has already been delivered.
    show();
    sheet->setContent(content);
    sheet->open();
    return sheet;
}

} // namespace norvale
