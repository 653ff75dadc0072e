/*
 * Shows a client's account statement in a bottom sheet and makes it into a PDF to print, share or
 * export. Opening the sheet builds a header with the balance, a toolbar, and a list that starts as
 * a spinner and is filled when the history answers. The chosen period is kept in the history
 * object, so picking one stores it there and builds the sheet again. The PDF actions read the
 * history afresh instead of reusing the rows on screen. Options and Hooks carry what differs
 * between screens, and an unset hook is tolerated. Code that resumes after a wait first checks
 * that its target still exists.
 */
#include "features/clients/presentation/account_statement_sheet.h"

#include "core/base/async.h"
#include "features/clients/application/client_providers.h"
#include "features/clients/application/client_transaction_history.h"
#include "features/clients/presentation/client_statement_pdf_service.h"
#include "features/shop_setup/domain/shop.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/error_mapper.h"
#include "shared/utils/number_text.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/date_range_picker_dialog.h"
#include "shared/widgets/form_bottom_sheet.h"
#include "shared/widgets/kit_message_dialog.h"
#include "shared/widgets/loading_spinner.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QLoggingCategory>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcStatementSheet, "norvale.clients.statement_sheet")

namespace norvale {

namespace {

constexpr std::chrono::milliseconds kMessageDuration{4000};
// The same blue as the #1976D2 written in the style sheets below; changing one means changing the
// others.
const QColor kBlue(0x19, 0x76, 0xD2);
const QColor kRed(0xD3, 0x2F, 0x2F);
const QColor kGreen(0x38, 0x8E, 0x3C);

// Passes the value on with its sign. The transaction card hands in an absolute amount and writes
// its own plus.
QString money(double value)
{
    return number_text::wholeGrouped(value) + u" د.ع"_s;
}

QLabel *text(const QString &value, const QString &style, QWidget *parent, const QString &name = QString())
{
    auto *l = new QLabel(value, parent);
    // A label otherwise guesses whether its text is rich text. Names and descriptions are typed by
    // people, so "<b>Ali</b>" has to appear as typed.
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(style);
    if (!name.isEmpty())
        l->setObjectName(name);
    return l;
}

// Empties a layout, nested layouts included, but keeps the layout itself so the caller can fill it
// again.
void clear(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Out of the tree at once, so nothing finds the old content; deleted once its events are done.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        else if (QLayout *inner = item->layout())
            clear(inner);
        // takeAt hands the item over to the caller. For a widget this frees only the wrapper, as
        // the widget is deleted above; for a nested layout the item is the layout itself, which is
        // why it is emptied first.
        delete item;
    }
}

} // namespace

// The values are matched to the members of Options by position, so the list has to follow their
// declared order. Two flags stand side by side and could be swapped without the compiler noticing.
AccountStatementSheet::Options AccountStatementSheet::Options::managementScreen()
{
    return {u"كشف حساب الزبون"_s, true, true, u"✅ انتأرسل كشف الحساب للطباعة"_s, u"✅ انصدّر كشف الحساب"_s, false};
}

// Sets each of the three flags opposite to managementScreen.
AccountStatementSheet::Options AccountStatementSheet::Options::customerHub()
{
    return {u"كشف حساب العميل"_s, false, false, u"انتأرسل كشف الحساب للطباعة"_s, u"انصدّر كشف الحساب"_s, true};
}

// Without a parent of its own the object belongs to the host and is destroyed with it. With
// another parent it can outlive the host, so m_host is tested before a sheet, a toast or a
// progress dialog is put on it.
AccountStatementSheet::AccountStatementSheet(QWidget *host, ClientTransactionHistory &history,
                                             ClientStatementPdfService &pdf, Options options, Hooks hooks,
                                             QObject *parent)
    : QObject(parent ? parent : host), m_host(host), m_history(history), m_pdf(pdf), m_options(std::move(options)),
      m_hooks(std::move(hooks))
{
}

StatementShop AccountStatementSheet::statementShopOf(const Shop &shop)
{
    StatementShop s;
    // The default replaces only a null name; an empty one stays empty. The address and phone
    // defaults likewise apply only when the value is absent.
    s.name = shop.name.isNull() ? u"متجر ذكي"_s : shop.name;
    s.address = shop.address.value_or(u"العراق"_s);
    s.phone = shop.phone1.value_or(u"غير محدد"_s);
    s.phone2 = shop.phone2;
    s.email = shop.email;
    s.website = shop.website;
    s.websiteSlug = shop.websiteSlug;
    s.whatsapp = shop.whatsapp;
    s.facebook = shop.facebook;
    s.instagram = shop.instagram;
    s.logoUrl = shop.logoUrl;
    // An empty id becomes none, which runAction treats as having no shop.
    s.id = shop.id.isEmpty() ? std::nullopt : std::optional<QString>(shop.id);
    return s;
}

FormBottomSheet *AccountStatementSheet::_showAccountStatement(const Client &client)
{
    if (!m_host)
        return nullptr;
    // Closing the earlier sheet first keeps one statement on screen at a time. _selectPeriod
    // relies on this when it shows the same client again.
    if (m_sheet)
        m_sheet->close();
    auto *sheet = new FormBottomSheet(m_host);
    // Closing destroys the sheet with everything built in it. That also ends the balance box's
    // connection to the live client, and a list still loading finds its target gone.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setObjectName(u"accountStatementSheet"_s);
    sheet->setWindowTitle(client.name);
    // Opens at 0.85 of the window's height; the handle drags it between a half and 0.95.
    sheet->setDragHeights(SheetHeights{0.85, 0.5, 0.95});
    sheet->setContent(_buildAccountStatementSheet(client, sheet));
    m_sheet = sheet;
    sheet->open();
    return sheet;
}

QWidget *AccountStatementSheet::_buildAccountStatementSheet(const Client &client, FormBottomSheet *sheet)
{
    auto *content = new QWidget;
    content->setMaximumWidth(600);
    content->setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(buildHeader(client, sheet));
    column->addWidget(buildToolbar(client));
    // The stretch gives the list the height that the header and toolbar leave.
    column->addWidget(_buildTransactionList(client), 1);
    return content;
}

QWidget *AccountStatementSheet::buildHeader(const Client &client, FormBottomSheet *sheet)
{
    auto *panel = new QFrame;
    panel->setObjectName(u"statementHeader"_s);
    panel->setStyleSheet(u"#statementHeader { background:#1976D2; border-top-left-radius:20px; "
                         "border-top-right-radius:20px; }"_s);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 14, 16, 14);
    auto *top = new QHBoxLayout;
    // Trimmed first so a leading space doesn't become the avatar: "  Ali" shows "A". A blank name
    // leaves the circle empty.
    auto *avatar = text(client.name.trimmed().left(1), u"background:white; color:#1976D2; border-radius:20px; "
                                                        "font-size:18px; font-weight:bold;"_s,
                        panel);
    avatar->setFixedSize(40, 40);
    avatar->setAlignment(Qt::AlignCenter);
    top->addWidget(avatar);
    auto *names = new QVBoxLayout;
    names->addWidget(text(client.name, u"color:white; font-size:17px; font-weight:bold;"_s, panel, u"sheetClientName"_s));
    names->addWidget(text(m_options.subtitle, u"color:white; font-size:12px;"_s, panel, u"sheetSubtitle"_s));
    top->addLayout(names, 1);
    if (m_options.deleteMenu) {
        auto *more = new QToolButton(panel);
        more->setObjectName(u"sheetMenu"_s);
        more->setAutoRaise(true);
        more->setIcon(MaterialIcons::icon(u"more_vert"_s, Qt::white, 22));
        more->setPopupMode(QToolButton::InstantPopup);
        auto *menu = new QMenu(more);
        QAction *remove = menu->addAction(u"حذف الزبون"_s);
        remove->setObjectName(u"deleteClientAction"_s);
        // The action holds a copy of the record the sheet was opened with, and it leaves the sheet
        // open; closing it is up to the hook.
        connect(remove, &QAction::triggered, this, [this, client] {
            if (m_hooks.deleteClient)
                m_hooks.deleteClient(client);
        });
        more->setMenu(menu);
        top->addWidget(more);
    }
    auto *close = new QToolButton(panel);
    close->setObjectName(u"sheetClose"_s);
    close->setToolTip(u"إغلاق"_s);
    close->setAutoRaise(true);
    close->setIcon(MaterialIcons::icon(u"close"_s, Qt::white, 22));
    connect(close, &QToolButton::clicked, sheet, &QDialog::reject);
    top->addWidget(close);
    column->addLayout(top);

    auto *box = new QFrame(panel);
    box->setObjectName(u"balanceBox"_s);
    box->setStyleSheet(u"#balanceBox { background:rgba(0,0,0,40); border-radius:12px; }"_s);
    // Constructing the layout with the box installs it there. It has to exist before the first
    // fillBalanceBox, which casts the box's layout to this type.
    new QHBoxLayout(box);
    fillBalanceBox(box, client, sheet);
    // The box follows the live client; the record the sheet was opened with stands in meanwhile.
    if (m_hooks.liveClient && client.id) {
        if (ClientWatch *watch = m_hooks.liveClient(*client.id)) {
            const auto refresh = [this, box, client, sheet, watch] {
                // When the watch holds no client, the box goes back to the record the sheet was
                // opened with rather than going blank.
                fillBalanceBox(box, watch->client().value_or(client), sheet);
            };
            // With the box as context the connection ends when the box is destroyed, so a change
            // arriving after the sheet has closed can't fill a deleted widget.
            connect(watch, &ClientWatch::changed, box, refresh);
            // A watch that already holds the client is shown at once instead of waiting for its
            // next signal.
            if (watch->client())
                refresh();
        }
    }
    column->addWidget(box);
    return panel;
}

// Rebuilds the whole box on each call, because the icon, the label and the pay button depend on
// whether anything is owed. It runs once for the opened record and again for the live client.
void AccountStatementSheet::fillBalanceBox(QWidget *box, const Client &client, FormBottomSheet *sheet)
{
    auto *row = static_cast<QHBoxLayout *>(box->layout());
    clear(row);
    row->setContentsMargins(12, 10, 12, 10);
    const double debt = client.debtInPrimaryCurrency;
    // Zero and credit both count as settled. A client with 5000 in credit has a debt of -5000: the
    // settled icon and label, the value handed to money as it is, and no pay button.
    const bool owes = debt > 0;
    row->addWidget(MaterialIcons::label(owes ? u"trending_up"_s : u"check_circle"_s, Qt::white, 26, box));
    auto *texts = new QVBoxLayout;
    texts->addWidget(text(owes ? u"الرصيد المدين"_s : u"الحساب مسدد"_s, u"color:white; font-size:12px;"_s, box,
                          u"balanceLabel"_s));
    texts->addWidget(text(money(debt), u"color:white; font-size:20px; font-weight:bold;"_s, box, u"balanceValue"_s));
    row->addLayout(texts, 1);
    if (owes) {
        auto *pay = new QPushButton(u"دفع سريع"_s, box);
        pay->setObjectName(u"quickPayButton"_s);
        pay->setStyleSheet(u"QPushButton { background:white; color:#1976D2; border-radius:10px; padding:6px 14px; "
                           "font-weight:bold; }"_s);
        // The client captured is the one this fill was given. As each refresh makes a new button,
        // the payment hook receives the same balance the box shows.
        connect(pay, &QPushButton::clicked, this, [this, client, sheet = QPointer<FormBottomSheet>(sheet)] {
            // The sheet goes first, so the payment dialog opens over the screen, not the sheet.
            if (sheet)
                sheet->close();
            if (m_hooks.quickPayment)
                m_hooks.quickPayment(client);
        });
        row->addWidget(pay);
    }
}

QWidget *AccountStatementSheet::buildToolbar(const Client &client)
{
    auto *bar = new QWidget;
    bar->setObjectName(u"statementToolbar"_s);
    auto *outer = new QVBoxLayout(bar);
    outer->setContentsMargins(12, 0, 12, 0);
    auto *first = new QHBoxLayout;
    first->addWidget(MaterialIcons::label(u"history"_s, kBlue, 22, bar));
    first->addWidget(text(u"سجل المعاملات"_s, u"font-size:16px; font-weight:bold;"_s, bar), 1);
    outer->addLayout(first);
    // One line, or the buttons on their own line under the title where the toolbar wraps.
    QHBoxLayout *buttons = first;
    // Whichever row is chosen here receives all four buttons below; the title stays in the first
    // row either way.
    if (m_options.wrapToolbar) {
        buttons = new QHBoxLayout;
        buttons->addStretch(1);
        outer->addLayout(buttons);
    }
    const auto small = [bar](const QString &label, const QString &name) {
        auto *b = new QPushButton(label, bar);
        b->setObjectName(name);
        b->setStyleSheet(u"QPushButton { border:1px solid #BBDEFB; border-radius:8px; padding:4px 10px; color:#1976D2; }"_s);
        return b;
    };
    QPushButton *exportButton = small(u"PDF"_s, u"exportButton"_s);
    QPushButton *shareButton = small(u"مشاركة"_s, u"shareButton"_s);
    QPushButton *printButton = small(u"طباعة"_s, u"printButton"_s);
    // The three actions run detached, so nobody awaits their result; runAction has to report
    // success and failure to the user itself.
    connect(exportButton, &QPushButton::clicked, this,
            [this, client] { startDetached(_exportClientStatementPdf(client), u"statement export"_s); });
    connect(shareButton, &QPushButton::clicked, this,
            [this, client] { startDetached(_shareClientStatementPdf(client), u"statement share"_s); });
    connect(printButton, &QPushButton::clicked, this,
            [this, client] { startDetached(_printClientStatementPdf(client), u"statement print"_s); });
    buttons->addWidget(exportButton);
    buttons->addWidget(shareButton);
    buttons->addWidget(printButton);

    // Read once, while the toolbar is being built. The check mark and the dot don't follow later
    // changes; they are right after a new choice because _selectPeriod builds the sheet again.
    const bool filtered = m_history.statementPeriod().has_value();
    auto *filter = new QToolButton(bar);
    filter->setObjectName(u"filterButton"_s);
    filter->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    filter->setIcon(MaterialIcons::icon(u"filter_list"_s, kBlue, 18));
    filter->setText(filtered ? u"تصفية ✓"_s : u"تصفية"_s);
    // The dot is a child of the button but in no layout, so it is placed by hand in the corner. A
    // radius of 4 on an 8 by 8 label makes it round.
    auto *dot = new QLabel(filter);
    dot->setObjectName(u"filterDot"_s);
    dot->setFixedSize(8, 8);
    dot->setStyleSheet(u"background:#1976D2; border-radius:4px;"_s);
    dot->move(2, 2);
    dot->setVisible(filtered);
    connect(filter, &QToolButton::clicked, this, [this, client] { _selectPeriod(client); });
    buttons->addWidget(filter);
    return bar;
}

QDialog *AccountStatementSheet::_selectPeriod(const Client &client)
{
    // The fallback is the date in Iraq, not the machine's. Iraq is three hours ahead of UTC, so at
    // 22:30 UTC on the 4th the last day offered is already the 5th.
    const QDate today = m_hooks.today ? m_hooks.today() : ShopDateUtils::iraqDate(QDateTime::currentDateTimeUtc());
    const std::optional<StatementPeriod> period = m_history.statementPeriod();
    // The picker opens over the sheet while there is one, otherwise over the host.
    QWidget *parent = m_sheet ? static_cast<QWidget *>(m_sheet) : m_host.data();
    // Days from 1 January 2020 to today can be picked. The selection starts at the current period,
    // or at today alone when none is set.
    auto *picker = new DateRangePickerDialog(QDate(2020, 1, 1), today, period ? period->first : today,
                                             period ? period->last : today, parent);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->setWindowTitle(u"اختر الفترة الزمنية"_s);
    picker->setToolTip(u"اختر الفترة الزمنية"_s);
    picker->cancelButton()->setText(u"إلغاء"_s);
    picker->confirmButton()->setText(u"تأكيد"_s);
    connect(picker, &QDialog::accepted, this, [this, picker, client] {
        m_history.setStatementPeriod({picker->startDate(), picker->endDate()});
        // Opened again so the list is read with the new period.
        if (m_sheet)
            _showAccountStatement(client);
    });
    picker->open();
    return picker;
}

// Returns at once with a spinner in place; a detached task swaps it for the cards, the empty note
// or the error.
QWidget *AccountStatementSheet::_buildTransactionList(const Client &client)
{
    auto *area = new QWidget;
    area->setObjectName(u"transactionList"_s);
    auto *column = new QVBoxLayout(area);
    column->setContentsMargins(12, 0, 12, 12);
    auto *spinner = new LoadingSpinner(area);
    spinner->setObjectName(u"transactionsLoading"_s);
    column->addWidget(spinner, 1, Qt::AlignCenter);

    // Everything the coroutine needs comes in as a parameter, not a capture. Captures live in the
    // lambda object, which is gone once this method returns, while parameters are copied into the
    // coroutine's own frame and survive the wait.
    const auto load = [](AccountStatementSheet *self, QPointer<QWidget> target, Client c) -> QCoro::Task<void> {
        QList<ClientTransaction> rows;
        std::exception_ptr failure;
        try {
            rows = co_await self->m_history._getClientTransactions(c.id.value_or(QString()), c.shopId);
        } catch (...) {
            // Kept and dealt with after the check of the target, so a read that fails for a closed
            // sheet draws nothing.
            failure = std::current_exception();
        }
        // The sheet may have been closed or replaced during the wait. From here on only the target
        // is used, not self, so this one check is enough.
        if (!target)
            co_return;
        auto *layout = static_cast<QVBoxLayout *>(target->layout());
        // Removes the spinner; the layout then takes exactly one of the three outcomes below.
        clear(layout);
        if (failure) {
            auto *state = new QWidget(target);
            state->setObjectName(u"transactionsError"_s);
            auto *v = new QVBoxLayout(state);
            v->addWidget(MaterialIcons::label(u"error_outline"_s, kRed, 48, state), 0, Qt::AlignCenter);
            v->addWidget(text(u"خطأ في تحميل المعاملات"_s, u"font-size:15px; font-weight:bold;"_s, state), 0, Qt::AlignCenter);
            v->addWidget(text(ErrorMapper::getFriendlyMessage(failure), u"color:#757575;"_s, state, u"transactionsErrorText"_s),
                         0, Qt::AlignCenter);
            layout->addWidget(state, 1, Qt::AlignCenter);
            co_return;
        }
        if (rows.isEmpty()) {
            auto *state = new QWidget(target);
            state->setObjectName(u"transactionsEmpty"_s);
            auto *v = new QVBoxLayout(state);
            v->addWidget(MaterialIcons::label(u"receipt_long"_s, QColor(0x9E, 0x9E, 0x9E), 56, state), 0, Qt::AlignCenter);
            v->addWidget(text(u"ما في معاملات"_s, u"font-size:15px; font-weight:bold;"_s, state), 0, Qt::AlignCenter);
            v->addWidget(text(u"ستظهر المعاملات هنا عند إجرائها"_s, u"color:#757575;"_s, state), 0, Qt::AlignCenter);
            layout->addWidget(state, 1, Qt::AlignCenter);
            co_return;
        }
        auto *scroll = new QScrollArea(target);
        scroll->setObjectName(u"transactionsScroll"_s);
        // Lets the cards take the width of the view, so long descriptions wrap instead of running
        // out of sight.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto *cards = new QWidget(scroll);
        auto *v = new QVBoxLayout(cards);
        v->setContentsMargins(0, 0, 0, 0);
        for (const ClientTransaction &row : rows)
            v->addWidget(transactionCard(row, cards));
        // Takes up the spare height, so a few cards stay together at the top instead of spreading
        // out.
        v->addStretch(1);
        scroll->setWidget(cards);
        layout->addWidget(scroll, 1);
    };
    startDetached(load(this, area, client), u"statement list"_s);
    return area;
}

QWidget *AccountStatementSheet::transactionCard(const ClientTransaction &row, QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(u"transactionCard"_s);
    card->setStyleSheet(u"#transactionCard { background:white; border:1px solid #EEEEEE; border-radius:12px; }"_s);
    auto *line = new QHBoxLayout(card);
    line->setContentsMargins(10, 8, 10, 8);
    if (row.type == ClientTransaction::kUnread) {
        // No amount and no balance: what is missing is said, not counted.
        card->setStyleSheet(u"#transactionCard { background:#FFF8E1; border:1px solid #FFE082; border-radius:12px; }"_s);
        auto *icon = MaterialIcons::label(u"cloud_off"_s, QColor(0xF5, 0x7C, 0x00), 22, card);
        icon->setObjectName(u"unreadIcon"_s);
        line->addWidget(icon);
        auto *note = text(row.description, u"font-weight:bold; color:#E65100;"_s, card, u"cardDescription"_s);
        note->setWordWrap(true);
        line->addWidget(note, 1);
        line->addWidget(text(u"الرصيد: غير مقروء"_s, u"color:#757575; font-size:11px;"_s, card, u"cardBalance"_s), 0,
                        Qt::AlignLeft);
        return card;
    }
    // The sign decides the look, not the type, so an opening balance that raises the debt gets the
    // cart icon like a sale. An amount of 0 is drawn as a payment.
    const bool raises = row.amount > 0;
    auto *tile = MaterialIcons::label(raises ? u"shopping_cart"_s : u"payments"_s, raises ? kRed : kGreen, 22, card);
    tile->setObjectName(raises ? u"saleIcon"_s : u"paymentIcon"_s);
    tile->setFixedSize(36, 36);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(raises ? u"background:#FFEBEE; border-radius:8px;"_s : u"background:#E8F5E9; border-radius:8px;"_s);
    line->addWidget(tile);
    auto *texts = new QVBoxLayout;
    auto *description = text(row.description, u"font-weight:bold;"_s, card, u"cardDescription"_s);
    description->setWordWrap(true);
    texts->addWidget(description);
    // Only a sale's reference is an invoice number; in other rows it names a payment or the
    // client.
    if (row.type == ClientTransaction::kSale && row.referenceId)
        texts->addWidget(text(u"رقم الفاتورة: "_s + *row.referenceId, u"color:#757575; font-size:11px;"_s, card,
                              u"cardInvoice"_s));
    // The C locale keeps the digits 0 to 9 and the day/month/year order whatever language the
    // application runs in.
    texts->addWidget(text(QLocale::c().toString(ShopDateUtils::toIraqTime(row.date), u"dd/MM/yyyy"_s),
                          u"color:#757575; font-size:11px;"_s, card, u"cardDate"_s));
    line->addLayout(texts, 1);
    auto *amounts = new QVBoxLayout;
    // A change of 25000 shows as a red amount with a plus, one of -10000 as a green 10000 without
    // a minus: colour and icon tell the direction.
    auto *amount = text((raises ? u"+"_s : QString()) + money(std::abs(row.amount)),
                        u"font-weight:bold; color:%1;"_s.arg((raises ? kRed : kGreen).name()), card, u"cardAmount"_s);
    amounts->addWidget(amount, 0, Qt::AlignLeft);
    amounts->addWidget(text(u"الرصيد: "_s + money(row.balance), u"color:#757575; font-size:11px;"_s, card,
                            u"cardBalance"_s),
                       0, Qt::AlignLeft);
    line->addLayout(amounts);
    return card;
}

void AccountStatementSheet::toast(const QString &message, bool failure)
{
    // A detached action can finish after the host is gone; its message is then dropped.
    if (!m_host)
        return;
    AppToast::of(m_host)->show(message, failure ? ToastKind::error : ToastKind::success, kMessageDuration);
}

QCoro::Task<void> AccountStatementSheet::_printClientStatementPdf(Client client)
{
    return runAction(Action::print, std::move(client));
}

QCoro::Task<void> AccountStatementSheet::_shareClientStatementPdf(Client client)
{
    return runAction(Action::share, std::move(client));
}

// Takes the same path as printing: runAction sends both to printClientStatementPdf. Only the
// success message differs, and that export reports a missing shop whatever the options say.
QCoro::Task<void> AccountStatementSheet::_exportClientStatementPdf(Client client)
{
    return runAction(Action::exportPdf, std::move(client));
}

// Carries out all three actions: progress dialog, shop check, history read, PDF service, closing
// message. The client is taken by value because the coroutine outlives the click that started it,
// and with it perhaps the button holding the original.
QCoro::Task<void> AccountStatementSheet::runAction(Action action, Client client)
{
    if (!m_host)
        co_return;
    // The dialog deletes itself when closed and also goes with the host, so it can vanish during a
    // wait. The guarded pointer lets closeProgress find that out.
    QPointer<KitMessageDialog> progress = new KitMessageDialog(m_options.subtitle, u"جاري تجهيز كشف الحساب…"_s, m_host);
    progress->setObjectName(u"statementProgress"_s);
    progress->setBusy(true);
    progress->setAttribute(Qt::WA_DeleteOnClose);
    progress->open();
    const auto closeProgress = [&progress] {
        if (progress)
            progress->finish();
    };

    const std::optional<StatementShop> shop = m_hooks.currentShop ? m_hooks.currentShop() : std::nullopt;
    // An unset hook, no shop, and a shop without an id all end here, before any history is read.
    // The progress dialog is closed first so the toast isn't shown beneath it.
    if (!shop || !shop->id || shop->id->isEmpty()) {
        closeProgress();
        if (action == Action::exportPdf || m_options.reportMissingShop)
            toast(kNoShop, true);
        co_return;
    }
    // Taken before the first wait. After each wait it is tested before any member is used, since
    // the object may have been destroyed meanwhile.
    QPointer<AccountStatementSheet> alive(this);
    try {
        // Thrown inside the try, so a client that was never stored ends like a failed read:
        // logged, progress closed, failure toast.
        if (!client.id)
            throw std::invalid_argument("a statement needs a stored client");
        ClientStatementPdfService::Statement statement;
        // Read under the current shop's id, the shop whose details head the statement; the list on
        // screen uses the shopId in the client's record.
        statement.transactions = co_await m_history._getClientTransactions(*client.id, *shop->id);
        if (!alive)
            co_return;
        statement.client = client;
        statement.shop = *shop;
        // Sharing ends without a success message; only a failure is reported.
        if (action == Action::share) {
            (void)co_await m_pdf.shareClientStatementPdf(statement);
            if (!alive)
                co_return;
            closeProgress();
            co_return;
        }
        const StatementPrinter::Outcome outcome = co_await m_pdf.printClientStatementPdf(statement);
        if (!alive)
            co_return;
        closeProgress();
        // A cancelled print is no success.
        if (outcome == StatementPrinter::Outcome::printed)
            toast(action == Action::exportPdf ? m_options.exportSuccess : m_options.printSuccess, false);
    } catch (const std::exception &e) {
        // Logged before the check below, so the cause is recorded even when the object is gone.
        // The user sees the general failure text, not this detail.
        qCWarning(lcStatementSheet) << "the statement could not be made:" << e.what();
        if (!alive)
            co_return;
        closeProgress();
        toast(ClientTransactionHistory::kFailure, true);
    }
}

} // namespace norvale
