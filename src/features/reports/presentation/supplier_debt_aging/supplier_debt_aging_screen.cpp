/*
 * Lists the suppliers a shop owes money to, largest debt first, with a total, a count and each
 * debt's share. Loading starts from a zero-delay timer or from the shop source's change signal,
 * whichever first finds the shop resolved, and m_loaded keeps the two from both reading. load()
 * checks the shop and hands its id to the run() coroutine, which fetches the suppliers, turns them
 * into rows, sums them and has fillRows() rebuild the cards. The pages are built once and
 * showContent() switches between them. m_run numbers the reads so that only the latest one may
 * touch the page.
 */
#include "features/reports/presentation/supplier_debt_aging/supplier_debt_aging_screen.h"

#include "core/base/async.h"
#include "core/providers/provider_container.h"
#include "features/reports/presentation/report_title_bar.h"
#include "features/suppliers/data/supplier_repository.h"
#include "shared/features/access_sources.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/utils/currency_formatter.h"
#include "shared/utils/error_mapper.h"
#include "shared/utils/number_text.h"
#include "shared/utils/phone_utils.h"
#include "shared/widgets/friendly_empty_state.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Falls back to the stored text when PhoneUtils finds no canonical form, so an oddly typed number
// still shows instead of vanishing.
QString shownPhone(const QString &stored)
{
    if (const std::optional<QString> canonical = PhoneUtils::canonical(stored); canonical && !canonical->isEmpty())
        return PhoneUtils::display(*canonical);
    return stored;
}

// The value label is handed back through the reference with no text yet; fillRows() sets it after
// each read. Qt's parent chain owns the frame and both labels.
QFrame *tile(const QString &label, QLabel *&value, const QString &colour, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(u"debtTile"_s);
    // The #debtTile selector keeps the border on the frame. Without a selector the rule would
    // cascade to the labels inside and box them too.
    frame->setStyleSheet(u"#debtTile { background: white; border: 1px solid #E0E0E0; border-radius: 10px; }"_s);
    auto *column = new QVBoxLayout(frame);
    auto *caption = new QLabel(label, frame);
    caption->setStyleSheet(u"color: #757575; font-size: 13px;"_s);
    caption->setAlignment(Qt::AlignCenter);
    caption->setWordWrap(true);
    value = new QLabel(frame);
    value->setStyleSheet(u"color: %1; font-size: 18px; font-weight: bold;"_s.arg(colour));
    value->setAlignment(Qt::AlignCenter);
    column->addWidget(caption);
    column->addWidget(value);
    return frame;
}

} // namespace

// Takes a fraction, not a percentage: 0.375 becomes 37.5 and prints with one decimal as "37.5%".
QString SupplierDebtRow::shareText(double share) { return number_text::fixed(share * 100, 1) + u'%'; }

// Filters first and sorts afterwards, so the comparison never meets a not-a-number amount, which
// would break the ordering std::stable_sort needs. Since each kept amount is above 0, a non-empty
// list also has a total above 0 and shareOf() can divide by it.
QList<SupplierDebtRow> SupplierDebtRow::rowsOf(const QList<Supplier> &suppliers)
{
    QList<SupplierDebtRow> rows;
    for (const Supplier &s : suppliers) {
        // Zero, negative and not-a-number balances owe nothing.
        if (!(s.debtInPrimaryCurrency > 0))
            continue;
        rows.append({s.name, s.phoneNumber.value_or(QString()), s.debtInPrimaryCurrency});
    }
    // Suppliers with equal debts keep the order they were read in: debts of 200, 500 and 200 for
    // A, B and C come out as B, A, C.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const SupplierDebtRow &a, const SupplierDebtRow &b) { return a.amount > b.amount; });
    return rows;
}

SupplierDebtAgingScreen::SupplierDebtAgingScreen(Services services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services))
{
    // The widgets must exist before either trigger below fires, because load() switches pages
    // right away.
    build();
    if (m_services.shop) {
        connect(m_services.shop, &CurrentShopSource::shopStateChanged, this, [this] {
            // The page reads once per opening: the shop arriving after the page opened starts it.
            if (!m_loaded && m_services.shop->shopState().status != LoadStatus::loading)
                load();
        });
    }
    // Waits for the event loop, so this read starts after construction is over. If the shop is
    // still loading at that moment, load() leaves m_loaded false and the signal handler above
    // takes over. With the screen as context object, the timer does nothing once the screen is
    // gone.
    QTimer::singleShot(0, this, [this] {
        if (!m_loaded)
            load();
    });
}

// Services holds the shop source as a raw pointer, so the source has to outlive the screen. The
// repository is read from the container once and then kept by the lambda.
SupplierDebtAgingScreen::SupplierDebtAgingScreen(ProviderContainer &container, QWidget *parent)
    : SupplierDebtAgingScreen(
          Services{container.read(currentShopSourceProvider).get(),
                   [repository = container.read(supplierRepositoryProvider)](QString shopId) {
                       return repository->readAllSuppliers(std::move(shopId));
                   }},
          parent)
{
}

SupplierDebtAgingScreen::~SupplierDebtAgingScreen() = default;

void SupplierDebtAgingScreen::build()
{
    setObjectName(u"supplierDebtAgingScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    setAutoFillBackground(true);
    setStyleSheet(u"#supplierDebtAgingScreen { background: #F5F5F5; }"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new ReportTitleBar(kTitle, QColor(0xFF, 0x6F, 0x00), this));
    m_pages = new QStackedLayout();
    column->addLayout(m_pages, 1);

    m_loadingPage = new QWidget(this);
    auto *loading = new QVBoxLayout(m_loadingPage);
    auto *spinner = new QProgressBar(m_loadingPage);
    // A minimum and maximum of 0 put a QProgressBar in its busy state, with no percentage.
    spinner->setRange(0, 0);
    spinner->setMaximumWidth(200);
    loading->addStretch();
    loading->addWidget(spinner, 0, Qt::AlignCenter);
    loading->addStretch();
    m_pages->addWidget(m_loadingPage);

    m_errorPage = new QWidget(this);
    auto *error = new QVBoxLayout(m_errorPage);
    auto *icon = new QLabel(u"⚠️"_s, m_errorPage);
    icon->setStyleSheet(u"color: #D32F2F; font-size: 40px;"_s);
    m_errorText = new QLabel(m_errorPage);
    m_errorText->setWordWrap(true);
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setStyleSheet(u"color: #424242; font-size: 15px;"_s);
    m_retry = new QPushButton(kRetry, m_errorPage);
    m_retry->setObjectName(u"debtRetry"_s);
    // Retry goes straight to load(), which doesn't look at m_loaded, so a press can read again
    // after the first load.
    connect(m_retry, &QPushButton::clicked, this, [this] { load(); });
    error->addStretch();
    error->addWidget(icon, 0, Qt::AlignCenter);
    error->addWidget(m_errorText);
    error->addWidget(m_retry, 0, Qt::AlignCenter);
    error->addStretch();
    m_pages->addWidget(m_errorPage);

    m_noShopPage = new QWidget(this);
    auto *noShop = new QVBoxLayout(m_noShopPage);
    auto *noShopText = new QLabel(kNoShop, m_noShopPage);
    noShopText->setAlignment(Qt::AlignCenter);
    noShopText->setStyleSheet(u"color: #616161; font-size: 16px;"_s);
    noShop->addWidget(noShopText);
    m_pages->addWidget(m_noShopPage);

    m_rowsPage = new QScrollArea(this);
    // m_rowsPage is declared as a plain QWidget, so the cast is needed to reach the scroll area's
    // own methods.
    auto *scroll = static_cast<QScrollArea *>(m_rowsPage);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *rowsColumn = new QVBoxLayout(content);
    rowsColumn->setContentsMargins(12, 12, 12, 12);
    rowsColumn->setSpacing(10);
    auto *tiles = new QHBoxLayout();
    tiles->addWidget(tile(u"إجمالي الديون المستحقة"_s, m_totalValue, u"#D32F2F"_s, content), 1);
    tiles->addWidget(tile(u"عدد الموردين المديونين"_s, m_countValue, u"#FF6F00"_s, content), 1);
    rowsColumn->addLayout(tiles);
    // fillRows() empties this inner column on each read. The tiles and the trailing stretch sit in
    // the outer column, so they survive the refill.
    m_rowsColumn = new QVBoxLayout();
    m_rowsColumn->setSpacing(8);
    rowsColumn->addLayout(m_rowsColumn);
    rowsColumn->addStretch();
    scroll->setWidget(content);
    m_pages->addWidget(m_rowsPage);

    m_emptyPage = new FriendlyEmptyState({u"✅"_s, u"ما في ديون للموردين"_s, u"جميع المدفوعات محسومة"_s, {}, {}, false}, this);
    m_pages->addWidget(m_emptyPage);
    // m_content starts as empty in the header, which would read as nothing owed before any
    // supplier was fetched; this sets it to loading.
    showContent(Content::loading);
}

// Records the state for content() and switches the page in one step, so the two can't disagree.
void SupplierDebtAgingScreen::showContent(Content content)
{
    m_content = content;
    switch (content) {
    case Content::loading:
        m_pages->setCurrentWidget(m_loadingPage);
        break;
    case Content::error:
        m_pages->setCurrentWidget(m_errorPage);
        break;
    case Content::noShop:
        m_pages->setCurrentWidget(m_noShopPage);
        break;
    case Content::rows:
        m_pages->setCurrentWidget(m_rowsPage);
        break;
    case Content::empty:
        m_pages->setCurrentWidget(m_emptyPage);
        break;
    }
}

// Starts a read for the current shop. While the shop is loading it returns before setting
// m_loaded, which leaves the signal handler free to try again. A null shop source is treated as
// having no shop.
void SupplierDebtAgingScreen::load()
{
    const ShopState shop = m_services.shop ? m_services.shop->shopState() : ShopState::none();
    if (shop.status == LoadStatus::loading) {
        showContent(Content::loading);
        return;
    }
    // Set before the read finishes, so a shop change during the wait doesn't start a second one.
    m_loaded = true;
    if (!shop.shop || shop.shop->id.isEmpty()) {
        showContent(Content::noShop);
        return;
    }
    showContent(Content::loading);
    startDetached(run(QPointer(this), shop.shop->id), u"supplier debts"_s);
}

// This is a member coroutine, yet the screen can be destroyed while it waits. After the co_await
// it therefore checks self before it touches a member, and shopId is taken by value so it lives in
// the coroutine frame.
QCoro::Task<void> SupplierDebtAgingScreen::run(QPointer<SupplierDebtAgingScreen> self, QString shopId)
{
    // Each read takes the next number. If read 1 is still waiting when a retry starts read 2, read
    // 1 later compares its 1 with an m_run of 2 and drops its result.
    const int run = ++m_run;
    // Stays unset when the read fails. A successful read of no suppliers gives an empty list
    // instead, which keeps the error page apart from the empty page.
    std::optional<QList<Supplier>> suppliers;
    QString failure;
    try {
        suppliers = co_await m_services.suppliers(shopId);
    } catch (const std::exception &e) {
        failure = ErrorMapper::getFriendlyMessage(e);
    }
    // The null check comes first, because m_run can't be read once the screen is gone. The catch
    // block above touches only locals for the same reason.
    if (!self || run != self->m_run)
        co_return;
    if (!suppliers) {
        m_errorText->setText(failure);
        showContent(Content::error);
        co_return;
    }
    m_rows = SupplierDebtRow::rowsOf(*suppliers);
    // Summed from the filtered rows, so a negative balance doesn't lower the total. Balances of
    // 300, -50 and 500 give 800, and the supplier owed 300 has a share of 300 / 800 = 0.375.
    m_total = 0.0;
    for (const SupplierDebtRow &r : m_rows)
        m_total += r.amount;
    fillRows();
    showContent(m_rows.isEmpty() ? Content::empty : Content::rows);
}

// Rebuilds the list from m_rows and m_total, so both must be set first. Pointers taken earlier
// from cards() are dead after this call, because the old labels are deleted with their cards.
void SupplierDebtAgingScreen::fillRows()
{
    // takeAt() gives up the layout item without deleting anything, and the item doesn't own its
    // widget, so both are deleted by hand. Deleting a card also deletes its child labels and bar.
    while (QLayoutItem *item = m_rowsColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_cards.clear();
    m_totalValue->setText(formatAmount(m_total, u"IQD"));
    m_countValue->setText(QString::number(m_rows.size()));
    // The column is nested in another layout, so parentWidget() climbs to the scroll area's
    // content widget.
    QWidget *parent = m_rowsColumn->parentWidget();
    for (int i = 0; i < m_rows.size(); ++i) {
        const SupplierDebtRow &row = m_rows.at(i);
        auto *card = new QFrame(parent);
        card->setObjectName(u"debtCard"_s);
        card->setStyleSheet(u"#debtCard { background: white; border: 1px solid #E0E0E0; border-radius: 10px; }"_s);
        auto *cardColumn = new QVBoxLayout(card);
        auto *top = new QHBoxLayout();
        auto *position = new QLabel(QString::number(i + 1), card);
        position->setFixedSize(30, 30);
        position->setAlignment(Qt::AlignCenter);
        position->setStyleSheet(u"background: #FFE0B2; color: #E65100; border-radius: 15px; font-weight: bold;"_s);
        top->addWidget(position);
        auto *names = new QVBoxLayout();
        auto *name = new QLabel(row.name, card);
        name->setStyleSheet(u"font-size: 15px; font-weight: bold; color: #212121;"_s);
        names->addWidget(name);
        auto *phone = new QLabel(row.phone.isEmpty() ? QString() : shownPhone(row.phone), card);
        phone->setStyleSheet(u"color: #757575; font-size: 12px;"_s);
        // A hidden label takes no room in the layout, so a supplier without a phone gets no blank
        // line.
        phone->setVisible(!row.phone.isEmpty());
        names->addWidget(phone);
        top->addLayout(names, 1);
        auto *amounts = new QVBoxLayout();
        auto *amount = new QLabel(formatAmount(row.amount, u"IQD"), card);
        amount->setStyleSheet(u"color: #D32F2F; font-size: 15px; font-weight: bold;"_s);
        amount->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        const double share = row.shareOf(m_total);
        auto *shareLabel = new QLabel(SupplierDebtRow::shareText(share), card);
        shareLabel->setStyleSheet(u"color: #616161; font-size: 12px;"_s);
        shareLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        amounts->addWidget(amount);
        amounts->addWidget(shareLabel);
        top->addLayout(amounts);
        cardColumn->addLayout(top);
        auto *bar = new QProgressBar(card);
        // Steps of a tenth of a percent match the one decimal in the label: a share of 0.375 sets
        // 375 of 1000 beside "37.5%".
        bar->setRange(0, 1000);
        bar->setValue(static_cast<int>(std::lround(share * 1000)));
        bar->setTextVisible(false);
        bar->setFixedHeight(6);
        bar->setStyleSheet(u"QProgressBar { background: #EEEEEE; border: none; border-radius: 3px; }"
                           u"QProgressBar::chunk { background: #FF6F00; border-radius: 3px; }"_s);
        cardColumn->addWidget(bar);
        m_rowsColumn->addWidget(card);
        m_cards.append({name, phone, amount, shareLabel, bar});
    }
}

} // namespace norvale
