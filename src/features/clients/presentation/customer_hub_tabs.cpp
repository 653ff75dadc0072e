/*
 * Provides the pages of the customer hub and the small cards they are made of. The information and
 * account pages are filled directly through setClient(), while the installment, purchase, online
 * and loyalty pages derive from LoadingTab. Showing one of those calls reload(), which puts up a
 * spinner and starts run(); run() awaits the page's own load() and swaps in the widget it returns,
 * or the one from failure() if it threw. A generation counter shared by reload() and run() decides
 * which load may still change the page.
 */
#include "features/clients/presentation/customer_hub_tabs.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "features/installments/domain/installment_status.h"
#include "shared/utils/formatters.h"
#include "shared/utils/number_text.h"
#include "shared/utils/phone_utils.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/loading_spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

QLabel *boldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

// The style is bound to the object name so that it stays on this frame. QLabel is itself a QFrame,
// and an unscoped rule would give the labels inside the card a border and background too.
QFrame *whiteCard(QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(u"hubCard"_s);
    frame->setStyleSheet(u"#hubCard { background: white; border-radius: 12px; border: 1px solid #E0E0E0; }"_s);
    return frame;
}

// A scrolling column of cards.
QWidget *scrollingColumn(const QList<QWidget *> &cards, int spacing)
{
    // The cards may come without a parent: once the column belongs to body, adding them to it
    // makes body their owner. The returned scroll area has no parent yet, so the caller must place
    // it in a layout or delete it.
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(scroll);
    auto *column = new QVBoxLayout(body);
    column->setSpacing(spacing);
    for (QWidget *card : cards)
        column->addWidget(card);
    // The stretch at the end takes up spare height, so a few cards stay at the top instead of
    // being spread over the page.
    column->addStretch(1);
    scroll->setWidget(body);
    return scroll;
}

QString typeLabel(ClientType type)
{
    // There is no default branch, so a compiler can warn when a new client type is not handled
    // here; such a value would get the same label as normal.
    switch (type) {
    case ClientType::vip:
        return u"مميز"_s;
    case ClientType::wholesale:
        return u"جملة"_s;
    case ClientType::normal:
        break;
    }
    return u"عادي"_s;
}

// Shown by the tabs that load by client id when the hub's client has none.
const QString kNoClientId = u"لا يوجد معرف عميل"_s;

} // namespace

// The widget holds a white frame, and m_rows is the layout of that frame, with the heading and
// divider first. Rows added later therefore follow below the divider.
SectionCard::SectionCard(const QString &title, QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QFrame *frame = whiteCard(this);
    outer->addWidget(frame);
    m_rows = new QVBoxLayout(frame);
    m_rows->setContentsMargins(16, 16, 16, 16);
    QLabel *heading = boldLabel(title, frame);
    heading->setStyleSheet(u"color: #1976D2;"_s);
    m_rows->addWidget(heading);
    auto *divider = new QFrame(frame);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(u"color: #E0E0E0;"_s);
    m_rows->addWidget(divider);
}

void SectionCard::addRow(QWidget *row)
{
    // The layout's parent widget is the inner frame, not the SectionCard itself, so the row ends
    // up inside the white card and is owned by it.
    row->setParent(m_rows->parentWidget());
    m_rows->addWidget(row);
}

// Equal stretches above and below keep the icon and its lines in the vertical middle of the page.
EmptyTab::EmptyTab(const QString &icon, const QStringList &lines, QWidget *parent) : QWidget(parent)
{
    setObjectName(u"emptyTab"_s);
    auto *column = new QVBoxLayout(this);
    column->addStretch(1);
    auto *mark = new QLabel(icon, this);
    mark->setAlignment(Qt::AlignCenter);
    mark->setStyleSheet(u"color: #9E9E9E; font-size: 64px;"_s);
    column->addWidget(mark);
    for (const QString &line : lines) {
        auto *text = new QLabel(line, this);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        text->setStyleSheet(u"color: #757575;"_s);
        column->addWidget(text);
    }
    column->addStretch(1);
}

QWidget *_kv(const QString &label, const QString &value, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    auto *key = new QLabel(label + u':', row);
    key->setStyleSheet(u"color: #757575;"_s);
    line->addWidget(key);
    QLabel *shown = boldLabel(value, row);
    shown->setWordWrap(true);
    // The value takes the remaining width and wraps, so a long address or note grows downwards
    // rather than widening the card.
    line->addWidget(shown, 1);
    return row;
}

// The share of the total already covered, from 0 to 1, with the down payment counted as paid. A
// total of 1000 with 200 down and 300 paid gives 0.5. A total of zero or less gives 0 and avoids
// the division, and paying more than the total still gives 1.
double PlanCard::progressOf(const InstallmentPlan &plan)
{
    if (plan.totalAmount <= 0)
        return 0;
    return std::clamp((plan.downPayment + plan.paidAmount) / plan.totalAmount * 100 / 100, 0.0, 1.0);
}

PlanCard::PlanCard(const InstallmentPlan &plan, QWidget *parent) : QWidget(parent)
{
    setObjectName(u"planCard"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QFrame *frame = whiteCard(this);
    outer->addWidget(frame);
    auto *column = new QVBoxLayout(frame);
    const QColor colour = QColor::fromRgba(installmentStatusColor(plan.status));

    auto *top = new QHBoxLayout;
    auto *pill = new QLabel(installmentStatusLabel(plan.status), frame);
    QColor tint = colour;
    tint.setAlphaF(0.15);
    // The tint is written with its alpha, since name() without a format drops it and would paint
    // the pill as solid as its text. At 15 percent the status colour stays a pale background
    // behind the full colour.
    pill->setStyleSheet(u"color: %1; background: %2; border-radius: 10px; padding: 2px 10px;"_s.arg(
        colour.name(), tint.name(QColor::HexArgb)));
    top->addWidget(pill);
    top->addStretch(1);
    top->addWidget(boldLabel(QString::number(plan.paidInstallments) + u'/' + QString::number(plan.numberOfInstallments),
                             frame));
    column->addLayout(top);

    auto *bar = new QProgressBar(frame);
    // The bar counts in thousandths because QProgressBar takes whole numbers: a share of one third
    // becomes 333, where a range of 100 would leave 33.
    bar->setRange(0, 1000);
    bar->setValue(static_cast<int>(std::lround(progressOf(plan) * 1000)));
    bar->setTextVisible(false);
    bar->setFixedHeight(8);
    bar->setStyleSheet(u"QProgressBar { background: #EEEEEE; border: none; border-radius: 4px; }"
                       " QProgressBar::chunk { background: %1; border-radius: 4px; }"_s.arg(colour.name()));
    column->addWidget(bar);

    column->addWidget(_kv(u"المبلغ الكلي"_s, AppFormatters::formatIQD(plan.totalAmount), frame));
    // The down payment is included here as it is in progressOf(), so the figure and the bar agree.
    // The remaining amount below comes from the plan and is not worked out from these two.
    column->addWidget(_kv(u"المدفوع"_s, AppFormatters::formatIQD(plan.downPayment + plan.paidAmount), frame));
    column->addWidget(_kv(u"المتبقي"_s, AppFormatters::formatIQD(plan.remainingAmount), frame));
    if (plan.overdueInstallments > 0) {
        QLabel *late = boldLabel(QString::number(plan.overdueInstallments) + u" قسط متأخر"_s, frame);
        late->setStyleSheet(u"color: #D32F2F;"_s);
        column->addWidget(late);
    }
}

LoadingTab::LoadingTab(QWidget *parent) : QWidget(parent)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(12, 12, 12, 12);
}

// A tab widget hides the page it leaves and shows the one it enters, so coming back to a tab
// starts a fresh load.
void LoadingTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    reload();
}

void LoadingTab::reload()
{
    // Gives this load its number and makes earlier ones stale. If the page is shown again while
    // load 1 is waiting, the counter becomes 2; when load 1 ends it finds 2 instead of its own 1
    // and discards its result.
    const int generation = ++m_generation;
    auto *spinner = new QWidget;
    auto *centre = new QVBoxLayout(spinner);
    centre->addStretch(1);
    centre->addWidget(new LoadingSpinner(spinner), 0, Qt::AlignCenter);
    centre->addStretch(1);
    // The spinner and the loading flag must be set before run() starts. A QCoro task runs at once
    // up to its first suspension, and a load that needs no waiting, such as one for a client
    // without an id, can finish inside the call; set afterwards, the spinner would replace the
    // finished page.
    setContent(spinner);
    m_loading = true;
    startDetached(run(generation), u"customer hub tab"_s);
}

// Runs one load to its end. The generation is passed in, not read from the member later, because
// the member may have moved on by the time load() returns.
QCoro::Task<void> LoadingTab::run(int generation)
{
    QPointer<LoadingTab> self(this);
    QWidget *content = nullptr;
    try {
        content = co_await load();
    } catch (const std::exception &e) {
        // The failure page is built just for the load that still counts. Otherwise content stays
        // null, which the delete below accepts.
        if (self && self->m_generation == generation)
            content = self->failure(e);
    }
    // A newer load or a closed page wins; what this load made is dropped.
    if (!self || self->m_generation != generation) {
        // The widget was never put into a layout, so it has no owner that would free it.
        delete content;
        co_return;
    }
    self->m_loading = false;
    self->setContent(content);
}

// Takes over the widget by adding it to the page's column and schedules the previous one for
// deletion in the event loop. Null removes the old content and leaves the page empty.
void LoadingTab::setContent(QWidget *content)
{
    if (m_content)
        m_content->deleteLater();
    m_content = content;
    if (content)
        m_column->addWidget(content);
}

InfoTab::InfoTab(QWidget *parent) : QWidget(parent)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(12, 12, 12, 12);
}

// Rebuilds the whole page from the client given, so nothing of the former one is left over. The
// edit button is new each time and carries a single connection, so repeated refreshes do not make
// one click call onEdit several times.
void InfoTab::setClient(const Client &client, std::function<void()> onEdit)
{
    // Deletion is deferred because a refresh can arrive while the edit button in the old content
    // is still handling its click; deleting it on the spot would destroy the sender in the middle
    // of its signal.
    if (m_content)
        m_content->deleteLater();
    auto *card = new SectionCard(u"البيانات الأساسية"_s);
    card->addRow(_kv(u"الاسم"_s, client.name));
    card->addRow(_kv(u"النوع"_s, typeLabel(client.clientType)));
    const std::pair<QString, std::optional<QString>> optionalRows[] = {
        {u"الهاتف"_s, client.phoneNumber}, {u"هاتف ثانٍ"_s, client.phone2}, {u"العنوان"_s, client.address},
        {u"البريد"_s, client.email},       {u"ملاحظات"_s, client.notes},
    };
    for (const auto &[label, value] : optionalRows) {
        // A detail that is absent or an empty string gets no row, while the name and the type
        // above are shown regardless.
        if (value && !value->isEmpty())
            card->addRow(_kv(label, *value));
    }
    auto *edit = new QPushButton(u"✏️ تعديل البيانات"_s);
    edit->setObjectName(u"editClientButton"_s);
    connect(edit, &QPushButton::clicked, edit, std::move(onEdit));
    m_content = scrollingColumn({card, edit}, 12);
    m_column->addWidget(m_content);
}

// The buttons are made and connected once. The balance card stays empty until setClient() fills
// it, and it has a layout of its own so that a refresh can clear it without touching the buttons.
AccountTab::AccountTab(std::function<void()> pay, std::function<void()> statement, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    m_balance = new QFrame(this);
    m_balance->setObjectName(u"balanceCard"_s);
    m_balanceRows = new QVBoxLayout(m_balance);
    column->addWidget(m_balance);
    auto *payButton = new QPushButton(u"💳 تسجيل دفعة"_s, this);
    payButton->setObjectName(u"payButton"_s);
    auto *statementButton = new QPushButton(u"🧾 كشف الحساب"_s, this);
    statementButton->setObjectName(u"statementButton"_s);
    statementButton->setProperty("kitVariant", u"outlined"_s);
    connect(payButton, &QPushButton::clicked, this, std::move(pay));
    connect(statementButton, &QPushButton::clicked, this, std::move(statement));
    column->addWidget(payButton);
    column->addWidget(statementButton);
    column->addStretch(1);
}

void AccountTab::setClient(const Client &client)
{
    // takeAt() hands over the layout item but does not delete its widget, so both are deleted
    // here. Leaving the widget would keep the old labels in the card under the new ones.
    while (QLayoutItem *item = m_balanceRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Just a debt above zero counts as owed: 25000 gives the red card with the amount, while zero
    // or a negative figure gives the green card with a fixed zero.
    const bool owed = client.debtInPrimaryCurrency > 0;
    const QString colour = owed ? u"#D32F2F"_s : u"#388E3C"_s;
    m_balance->setStyleSheet(owed ? u"#balanceCard { background: #FFEBEE; border-radius: 12px; }"_s
                                  : u"#balanceCard { background: #E8F5E9; border-radius: 12px; }"_s);
    m_balanceRows->addWidget(new QLabel(owed ? u"الرصيد الحالي عليه"_s : u"الحساب نظيف"_s, m_balance));
    QLabel *amount = boldLabel(owed ? AppFormatters::formatIQD(client.debtInPrimaryCurrency) : u"٠ د.ع"_s, m_balance);
    amount->setObjectName(u"balanceAmount"_s);
    amount->setStyleSheet(u"color: %1; font-size: 28px;"_s.arg(colour));
    m_balanceRows->addWidget(amount);
    // The opening debt does not depend on the current balance, so a client who owes nothing now
    // can still show it.
    if (client.initialDebtInPrimaryCurrency > 0)
        m_balanceRows->addWidget(new QLabel(
            u"الدين الافتتاحي: "_s + AppFormatters::formatIQD(client.initialDebtInPrimaryCurrency), m_balance));
}

InstallmentsTab::InstallmentsTab(QString clientId, QString shopId, Source plans, QWidget *parent)
    : LoadingTab(parent), m_clientId(std::move(clientId)), m_shopId(std::move(shopId)), m_plans(std::move(plans))
{
}

// An empty client id ends the load before the source is asked. After the wait the code works on
// local values, so it does not depend on the tab still being there; run() then decides whether the
// page is used.
QCoro::Task<QWidget *> InstallmentsTab::load()
{
    if (m_clientId.isEmpty())
        co_return new EmptyTab(u"ℹ️"_s, {kNoClientId});
    const QList<InstallmentPlan> plans = co_await m_plans(m_clientId, m_shopId);
    if (plans.isEmpty())
        co_return new EmptyTab(u"📊"_s, {u"ما عنده أي خطة أقساط"_s});
    QList<QWidget *> cards;
    for (const InstallmentPlan &plan : plans)
        cards.append(new PlanCard(plan));
    co_return scrollingColumn(cards, 10);
}

QWidget *InstallmentsTab::failure(const std::exception &error)
{
    // An AppError shows its own message; other exceptions show their what() text, read as UTF-8.
    const auto *app = dynamic_cast<const AppError *>(&error);
    return new EmptyTab(u"ℹ️"_s, {u"صار خطأ: "_s + (app ? app->message() : QString::fromUtf8(error.what()))});
}

PurchasesTab::PurchasesTab(QString clientId, QString shopId, Source sales, QWidget *parent)
    : LoadingTab(parent), m_clientId(std::move(clientId)), m_shopId(std::move(shopId)), m_sales(std::move(sales))
{
}

// A whole quantity is written without decimals, so 3.0 becomes × 3. A fraction such as 2.5 differs
// from its floor, 2, and goes through number_text::shortest instead.
QString PurchasesTab::quantityText(double quantity)
{
    if (quantity == std::floor(quantity))
        return u"× "_s + number_text::fixed(quantity, 0);
    QString text = number_text::shortest(quantity);
    return u"× "_s + text;
}

QCoro::Task<QWidget *> PurchasesTab::load()
{
    if (m_clientId.isEmpty())
        co_return new EmptyTab(u"ℹ️"_s, {kNoClientId});
    // The shop id comes first here, the reverse of the installments source. The list is not const
    // because it is sorted in place below.
    QList<Sale> sales = co_await m_sales(m_shopId, m_clientId);
    if (sales.isEmpty())
        co_return new EmptyTab(u"🛍️"_s, {u"ما اشترى شي بعد"_s});
    // Puts the newest sale first by comparing b with a: a sale of 3 May comes before one of 1 May.
    // The stable sort leaves sales with the same time in the order the source gave them.
    std::stable_sort(sales.begin(), sales.end(),
                     [](const Sale &a, const Sale &b) { return b.createdAt < a.createdAt; });
    QList<QWidget *> cards;
    for (const Sale &sale : sales) {
        auto *card = new QWidget;
        card->setObjectName(u"saleCard"_s);
        auto *outer = new QVBoxLayout(card);
        outer->setContentsMargins(0, 0, 0, 0);
        QFrame *frame = whiteCard(card);
        outer->addWidget(frame);
        auto *column = new QVBoxLayout(frame);
        auto *header = new QHBoxLayout;
        header->addWidget(new QLabel(u"🧾"_s, frame));
        // The time is converted to Iraq's zone before formatting, which can move the date: 22:30
        // UTC is shown as 01:30 on the following day.
        const QDateTime at = sale.createdAt.toDateTime().toTimeZone(ShopDateUtils::iraqZone());
        auto *date = new QLabel(at.toString(u"yyyy/MM/dd – HH:mm"_s), frame);
        date->setObjectName(u"saleDate"_s);
        header->addWidget(date, 1);
        // What is still due once refunds are taken off. With 50000 due and 20000 refunded the pill
        // shows 30000; with 60000 refunded the difference is negative, is raised to 0, and the
        // sale gets the check mark.
        const double remaining = std::max(0.0, sale.dueInPrimaryCurrency - sale.refundedInPrimaryCurrency);
        if (remaining > 0) {
            auto *pill = new QLabel(u"دين: "_s + AppFormatters::formatIQD(remaining), frame);
            pill->setObjectName(u"debtPill"_s);
            pill->setStyleSheet(u"color: white; background: #D32F2F; border-radius: 10px; padding: 2px 8px;"_s);
            header->addWidget(pill);
        } else {
            auto *check = new QLabel(u"✅"_s, frame);
            check->setObjectName(u"settledCheck"_s);
            header->addWidget(check);
        }
        column->addLayout(header);
        for (const CartItem &item : sale.items) {
            auto *line = new QHBoxLayout;
            line->addWidget(new QLabel(u"•"_s, frame));
            auto *name = new QLabel(item.name, frame);
            line->addWidget(name, 1);
            line->addWidget(new QLabel(quantityText(item.quantity), frame));
            column->addLayout(line);
        }
        auto *divider = new QFrame(frame);
        divider->setFrameShape(QFrame::HLine);
        column->addWidget(divider);
        auto *total = new QHBoxLayout;
        total->addStretch(1);
        total->addWidget(new QLabel(u"الإجمالي:"_s, frame));
        total->addWidget(boldLabel(AppFormatters::formatIQD(sale.totalInPrimaryCurrency), frame));
        column->addLayout(total);
        // The card has no parent at this point; scrollingColumn() gives it one after the loop.
        cards.append(card);
    }
    co_return scrollingColumn(cards, 10);
}

QWidget *PurchasesTab::failure(const std::exception &)
{
    return new EmptyTab(u"🛍️"_s, {u"ما اشترى شي بعد"_s});
}

OnlineTab::OnlineTab(QString shopId, Source buyers, QWidget *parent)
    : LoadingTab(parent), m_shopId(std::move(shopId)), m_buyers(std::move(buyers))
{
}

void OnlineTab::setClient(const Client &client)
{
    // Despite its name this is also true for the first client and for a change of id, since the
    // linked chip depends on the id as well as the list on the phone.
    const bool phoneChanged = !m_client || m_client->phoneNumber != client.phoneNumber || m_client->id != client.id;
    // The client must be stored before reload(), because load() reads the phone from m_client as
    // soon as it starts. A hidden tab just keeps the new client; its next showing loads with it.
    m_client = client;
    if (phoneChanged && isVisible())
        reload();
}

// Brings a phone number to a form that can be compared. The canonical form is used when PhoneUtils
// finds one; otherwise the digits 0 to 9 are kept and the rest dropped, so 12-34 x becomes 1234.
// Text without such digits gives an empty key.
QString OnlineTab::phoneKey(const QString &phone)
{
    if (const std::optional<QString> canonical = PhoneUtils::canonical(phone))
        return *canonical;
    QString digits;
    for (const QChar ch : phone) {
        if (ch >= u'0' && ch <= u'9')
            digits.append(ch);
    }
    return digits;
}

// Both sides go through phoneKey(), so the same number matches in different spellings. The result
// keeps the order of the list and can hold several buyers.
QList<BuyerProfile> OnlineTab::_findBuyersByPhone(const QList<BuyerProfile> &buyers, const QString &phone)
{
    const QString target = phoneKey(phone);
    QList<BuyerProfile> found;
    // An empty key must match nobody, or buyers whose phone also gives an empty key would be taken
    // for this client.
    if (target.isEmpty())
        return found;
    for (const BuyerProfile &buyer : buyers) {
        if (phoneKey(buyer.phone) == target)
            found.append(buyer);
    }
    return found;
}

QCoro::Task<QWidget *> OnlineTab::load()
{
    const QString phone = m_client ? m_client->phoneNumber.value_or(QString()) : QString();
    if (phone.isEmpty())
        co_return new EmptyTab(u"📵"_s, {u"ما تقدر تربطه بحساب أونلاين بدون رقم هاتف. حدّث بياناته أول."_s});
    // m_client is known to be set here, as a phone was found in it. The id is copied before the
    // wait, like the phone, because setClient() may replace the client while the buyers are being
    // read.
    const QString clientId = m_client->id.value_or(QString());
    // The source gives the buyers of the whole shop, and the match by phone is made here.
    const QList<BuyerProfile> buyers = _findBuyersByPhone(co_await m_buyers(m_shopId), phone);
    if (buyers.isEmpty())
        co_return new EmptyTab(u"🌐"_s, {u"ما عنده حساب مشتري أونلاين بهذا الرقم"_s});
    QList<QWidget *> cards;
    for (const BuyerProfile &buyer : buyers) {
        auto *card = new QWidget;
        card->setObjectName(u"buyerCard"_s);
        auto *outer = new QVBoxLayout(card);
        outer->setContentsMargins(0, 0, 0, 0);
        QFrame *frame = whiteCard(card);
        outer->addWidget(frame);
        auto *row = new QHBoxLayout(frame);
        row->addWidget(new QLabel(u"🌐"_s, frame));
        auto *text = new QVBoxLayout;
        text->addWidget(boldLabel(buyer.name.isEmpty() ? u"مشتري أونلاين"_s : buyer.name, frame));
        text->addWidget(new QLabel(buyer.phone, frame));
        if (!buyer.defaultAddress.isEmpty())
            text->addWidget(new QLabel(buyer.defaultAddress, frame));
        row->addLayout(text, 1);
        // Linked means linked to this very client. A buyer tied to another client's id gets the
        // same chip as one with no link, even though the phone matches.
        const bool linked = buyer.linkedClientId && *buyer.linkedClientId == clientId;
        auto *chip = new QLabel(linked ? u"مرتبط"_s : u"غير مرتبط"_s, frame);
        chip->setStyleSheet(linked ? u"color: #388E3C; border: 1px solid #388E3C; border-radius: 10px; padding: 2px 8px;"_s
                                   : u"color: #F57C00; border: 1px solid #F57C00; border-radius: 10px; padding: 2px 8px;"_s);
        row->addWidget(chip);
        cards.append(card);
    }
    co_return scrollingColumn(cards, 10);
}

QWidget *OnlineTab::failure(const std::exception &error)
{
    const auto *app = dynamic_cast<const AppError *>(&error);
    // A denied permission gets its own page, which points to the store settings. Other errors,
    // whether an AppError with another code or a different exception, share the retry message
    // below.
    if (app && app->code() == u"permission-denied"_s)
        return new EmptyTab(u"🔒"_s, {u"المتجر الأونلاين غير مفعّل أو الصلاحيات غير كافية."_s, u"تحقق من إعدادات المتجر."_s});
    return new EmptyTab(u"⚠️"_s, {u"تعذّر تحميل بيانات الأونلاين، حاول مجدداً"_s});
}

LoyaltyTab::LoyaltyTab(QString clientId, QString shopId, Source account, QWidget *parent)
    : LoadingTab(parent), m_clientId(std::move(clientId)), m_shopId(std::move(shopId)), m_account(std::move(account))
{
}

QCoro::Task<QWidget *> LoyaltyTab::load()
{
    if (m_clientId.isEmpty())
        co_return new EmptyTab(u"ℹ️"_s, {kNoClientId});
    // No value means that the client has no loyalty account, which is different from an account
    // with zero points: that one still gets the card with its three figures.
    const std::optional<LoyaltyAccount> account = co_await m_account(m_shopId, m_clientId);
    if (!account)
        co_return new EmptyTab(u"🎁"_s, {u"ما عنده حساب ولاء"_s});
    auto *card = new SectionCard(u"نقاط الولاء"_s);
    card->addRow(_kv(u"النقاط الحالية"_s, QString::number(account->currentPoints)));
    card->addRow(_kv(u"النقاط المتراكمة"_s, QString::number(account->lifetimePoints)));
    card->addRow(_kv(u"النقاط المستبدلة"_s, QString::number(account->redeemedPoints)));
    co_return scrollingColumn({card}, 12);
}

QWidget *LoyaltyTab::failure(const std::exception &)
{
    return new EmptyTab(u"🎁"_s, {u"ما عنده حساب ولاء"_s});
}

} // namespace norvale
