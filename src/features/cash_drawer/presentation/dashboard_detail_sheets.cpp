// The details sheets of the dashboard's cards: bottom sheets listing a card's movements one by one.

#include "features/cash_drawer/presentation/dashboard_summary_tab.h"
#include "features/cash_drawer/presentation/dashboard_widgets.h"

#include "core/base/async.h"
#include "core/routing/navigator.h"
#include "features/cash_drawer/application/cash_period_movements.h"
#include "features/cash_drawer/application/cash_session_streams.h"
#include "features/clients/presentation/professional_client_management_screen.h"
#include "features/sales/data/sales_repository.h"
#include "features/suppliers/presentation/supplier_screens_wiring.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/error_mapper.h"
#include "shared/widgets/form_bottom_sheet.h"
#include "shared/widgets/loading_spinner.h"
#include "shared/widgets/plain_text_label.h"

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QLoggingCategory>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {


// Every details sheet opens at 70 % of the window; the sales sheet can be dragged from 50 % to 90 %.
const SheetHeights kFixedSheet{0.7, 0.7, 0.7};
// The three numbers are the opening height and the lower and upper drag limits, as fractions of
// the window. In a window 1000 px high the sheet opens at 700 and can be dragged between 500 and
// 900; equal values, as in kFixedSheet, leave no room to drag.
const SheetHeights kDraggableSheet{0.7, 0.5, 0.9};

// The arguments are taken by value because the coroutine stays suspended while the sheet is open,
// long after the caller's temporaries are gone. The sheet's result is dropped: these sheets only
// display.
QCoro::Task<void> runSheet(QPointer<QWidget> context, SheetHeights heights,
                           std::function<QWidget *(FormBottomSheet *)> builder)
{
    if (!context)
        co_return;
    (void)co_await showFormBottomSheet(context, heights, std::move(builder));
}

// The sheet's frame: the header with the icon, the title and a close button, then `content`.
QWidget *sheetFrame(FormBottomSheet *sheet, const QString &objectName, const QString &icon, const QString &title,
                    QWidget *content)
{
    auto *frame = new QWidget;
    frame->setObjectName(objectName);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *header = new QHBoxLayout;
    auto *iconLabel = new QLabel(frame);
    iconLabel->setPixmap(MaterialIcons::icon(icon, QColor(0x19, 0x76, 0xD2), 22).pixmap(22, 22));
    header->addWidget(iconLabel);
    QLabel *titleLabel = plainTextLabel(title, frame);
    titleLabel->setObjectName(u"sheetTitle"_s);
    titleLabel->setStyleSheet(u"font-size: 17px; font-weight: 700;"_s);
    // The stretch gives the title the spare width and so pushes the close button to the far edge.
    header->addWidget(titleLabel, 1);
    auto *close = new QToolButton(frame);
    close->setObjectName(u"sheetClose"_s);
    close->setToolTip(u"إغلاق"_s);
    close->setIcon(MaterialIcons::icon(u"close"_s, QColor(0x61, 0x61, 0x61), 20));
    close->setAutoRaise(true);
    // Closing goes through QDialog::reject, the same call pushScreen uses, so the awaited sheet
    // ends the same way in both cases.
    QObject::connect(close, &QToolButton::clicked, sheet, &QDialog::reject);
    header->addWidget(close);
    layout->addLayout(header);
    // The frame takes ownership of the content, and the stretch of 1 gives it the height left
    // under the header. The frame itself has no parent yet; the builder returns it to the sheet.
    content->setParent(frame);
    layout->addWidget(content, 1);
    return frame;
}

// The radius of 18 is half the 36 px side, which turns the square label into a circle. The
// background is the icon's own colour at alpha 30 of 255, about 12 %.
QWidget *roundIcon(const QString &icon, const QColor &color)
{
    auto *label = new QLabel;
    label->setFixedSize(36, 36);
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(MaterialIcons::icon(icon, color, 20).pixmap(20, 20));
    // HexArgb is needed to keep the alpha: #1976D2 at alpha 30 becomes "#1e1976d2". The default
    // name() would leave the alpha out and paint a solid disc in the icon's colour, hiding the
    // icon.
    label->setStyleSheet(u"background: %1; border-radius: 18px;"_s.arg(
        QColor(color.red(), color.green(), color.blue(), 30).name(QColor::HexArgb)));
    return label;
}

} // namespace

// Builds the row shared by the movement sheets. Two callers reach into its layout afterwards, the
// client sheet to add a tag and the returns sheet to add an icon, so the row must keep a
// QHBoxLayout with the text column as its first item.
QWidget *DashboardSummaryTab::movementRow(const QString &title, const QColor &titleColor, const QStringList &subtitles,
                                          QWidget *trailing) const
{
    auto *row = new QFrame;
    row->setObjectName(u"movementRow"_s);
    row->setStyleSheet(u"QFrame#movementRow { background: #FAFAFA; border: 1px solid #EEEEEE; border-radius: 10px; }"_s);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 8, 12, 8);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *titleLabel = plainTextLabel(title, row);
    titleLabel->setObjectName(u"rowTitle"_s);
    titleLabel->setStyleSheet(u"font-weight: 700; color: %1; border: none;"_s.arg(titleColor.name()));
    texts->addWidget(titleLabel);
    for (qsizetype i = 0; i < subtitles.size(); ++i) {
        QLabel *line = plainTextLabel(subtitles.at(i), row);
        // Names go by position, not by content: the first subtitle is "rowSubtitle" and later ones
        // are "rowReason". A supplier row, which passes its reason as the single subtitle,
        // therefore has it under "rowSubtitle".
        line->setObjectName(i == 0 ? u"rowSubtitle"_s : u"rowReason"_s);
        line->setWordWrap(true);
        line->setStyleSheet(u"color: #757575; font-size: 12px; border: none;"_s);
        texts->addWidget(line);
    }
    // Must stay ahead of the trailing widget: _showClientPaymentDetails takes item 0 and casts it
    // to a QVBoxLayout without checking.
    layout->addLayout(texts, 1);
    if (trailing) {
        trailing->setParent(row);
        layout->addWidget(trailing);
    }
    return row;
}

// Opens a fixed-height sheet whose rows are made by `row`. `initial` is the list the card was
// built from, `current` reads the newest one, and `source` is the object whose change signal
// triggers a refill. Callers pass the same provider as source and behind current, so that a signal
// and the list read after it belong together.
void DashboardSummaryTab::showMovementSheet(const QString &objectName, const QString &icon, const QString &title,
                                            QList<CashMovement> initial, QObject *source,
                                            std::function<std::optional<QList<CashMovement>>()> current, RowBuilder row)
{
    // Guards against the source being destroyed before the builder runs; the sheet then shows its
    // list once and follows nothing.
    QPointer<QObject> watched(source);
    startDetached(runSheet(this, kFixedSheet,
                           [=, this](FormBottomSheet *sheet) -> QWidget * {
                               auto *scroll = new QScrollArea;
                               scroll->setObjectName(u"sheetList"_s);
                               scroll->setWidgetResizable(true);
                               scroll->setFrameShape(QFrame::NoFrame);
                               // The list follows its source while the sheet is open.
                               const auto fill = [=, this] {
                                   // nullopt means there is no current list, and the card's
                                   // snapshot is used. An empty list is a value and is shown as
                                   // such: if five expenses were on the card and the loaded list
                                   // is now empty, the sheet shows no rows, not the old five.
                                   std::optional<QList<CashMovement>> now = current ? current() : std::nullopt;
                                   const QList<CashMovement> list = now.value_or(initial);
                                   auto *column = new QWidget;
                                   auto *layout = new QVBoxLayout(column);
                                   layout->setSpacing(8);
                                   for (const CashMovement &m : list)
                                       layout->addWidget(row(m));
                                   // Takes up the spare height so that a few rows stay at the top
                                   // instead of spreading over the sheet.
                                   layout->addStretch();
                                   // QScrollArea deletes its previous widget here, so a refill
                                   // replaces the whole column and the old rows need no cleanup.
                                   // Pointers to rows must not be kept across a refill.
                                   scroll->setWidget(column);
                               };
                               fill();
                               if (watched) {
                                   // `changed` is declared separately by the two source types, so
                                   // each needs its own cast; a source of another type would leave
                                   // the sheet static until it gets a branch here. With scroll as
                                   // the receiver, the connection ends when the list is deleted,
                                   // and a later change can't refill a dead widget.
                                   if (auto *list = qobject_cast<CashPeriodMovements *>(watched.data()))
                                       connect(list, &CashPeriodMovements::changed, scroll, fill);
                                   else if (auto *journal = qobject_cast<SessionMovementsStream *>(watched.data()))
                                       connect(journal, &SessionMovementsStream::changed, scroll, fill);
                               }
                               return sheetFrame(sheet, objectName, icon, title, scroll);
                           }),
                  u"dashboard details sheet"_s);
}

// Makes the icon button at the end of a row, which leaves the sheet for another screen. `build`
// runs at the click, so a sheet full of rows doesn't create a screen for each one.
QWidget *DashboardSummaryTab::screenButton(const QString &objectName, const QString &tooltip, const QString &icon,
                                           std::function<QWidget *(QWidget *)> build)
{
    auto *button = new QToolButton;
    button->setObjectName(objectName);
    button->setToolTip(tooltip);
    button->setIcon(MaterialIcons::icon(icon, QColor(0x19, 0x76, 0xD2), 20));
    button->setAutoRaise(true);
    // The window is looked up at the click because the button has no parent when it is made and
    // would be its own window; by then it sits in the sheet, and window() finds the dialog to
    // close.
    connect(button, &QToolButton::clicked, this, [this, button, build] { pushScreen(button->window(), build); });
    return button;
}

// Closes the sheet first, so the new screen isn't opened beneath it, and then shows the screen.
// `build` is taken by value, since closing the sheet may delete the button whose handler holds the
// original.
void DashboardSummaryTab::pushScreen(QWidget *sheet, std::function<QWidget *(QWidget *)> build)
{
    // For a window that is not a dialog, or for null, the cast gives null and nothing is closed.
    if (auto *s = qobject_cast<QDialog *>(sheet))
        s->reject();
    // The search starts from the tab, not from the sheet, which is a window of its own. The
    // navigator is also passed to `build` as the screen's parent.
    if (Navigator *navigator = Navigator::enclosing(this)) {
        navigator->push(build(navigator));
        return;
    }
    // Outside the application's navigator (a test window), the screen opens as a window.
    QWidget *screen = build(nullptr);
    // Without this a closed screen would be merely hidden and stay in memory until the window that
    // owns it goes.
    screen->setAttribute(Qt::WA_DeleteOnClose);
    // The Qt::Window flag keeps the screen a separate window although it gets a parent; without it
    // the screen would be drawn inside the parent. setParent also hides a widget, so show() has to
    // come after it.
    screen->setParent(window(), Qt::Window);
    screen->show();
}

namespace {

// Turns a provider into the `current` function of showMovementSheet. It holds a weak pointer so an
// open sheet doesn't keep the provider alive. A null provider, a destroyed one and one still
// loading all give nullopt, and the sheet falls back to the card's list.
std::function<std::optional<QList<CashMovement>>()> listOf(std::shared_ptr<CashPeriodMovements> list)
{
    std::weak_ptr<CashPeriodMovements> weak = list;
    return [weak]() -> std::optional<QList<CashMovement>> {
        auto l = weak.lock();
        if (!l || !l->hasValue())
            return std::nullopt;
        return l->movements();
    };
}

} // namespace

// m_expenses is handed over twice: as a raw pointer whose signal is watched, and through listOf to
// read the list after that signal.
void DashboardSummaryTab::_showExpenseDetails(const QList<CashMovement> &movements)
{
    showMovementSheet(u"expenseDetailsSheet"_s, u"money_off"_s, u"تفاصيل المصروفات"_s, movements, m_expenses.get(),
                      listOf(m_expenses), [this](const CashMovement &m) {
                          QStringList lines{_formatDate(m.createdAt)};
                          // An empty reason is treated like a missing one, so the row has no blank
                          // second line.
                          if (m.reason && !m.reason->isEmpty())
                              lines.append(*m.reason);
                          // The sign is dropped because the red colour and the badge already tell
                          // the direction: -15000 and 15000 both read as 15000.
                          return movementRow(money(std::abs(m.amountInPrimaryCurrency)), kRed, lines,
                                             pill(u"خروج نقدي"_s, kRed));
                      });
}

void DashboardSummaryTab::_showSupplierPaymentDetails(const QList<CashMovement> &movements)
{
    showMovementSheet(u"supplierDetailsSheet"_s, u"local_shipping"_s, u"تفاصيل مدفوعات الموردين"_s, movements,
                      m_suppliers.get(), listOf(m_suppliers), [this](const CashMovement &m) {
                          QWidget *trailing = nullptr;
                          // The related document decides whether the row gets a button, but its id
                          // isn't passed on: the click opens the supplier list, not one supplier.
                          if (m.relatedDocumentId && !m.relatedDocumentId->isEmpty())
                              trailing = screenButton(u"supplierButton"_s, u"شحن"_s, u"local_shipping"_s,
                                                      [this](QWidget *p) { return supplierListPage(m_container, AppAccess{}, p); });
                          // The reason is this row's single subtitle, so a fixed text stands in
                          // for a missing or empty one and the row keeps its second line.
                          const QString reason = m.reason && !m.reason->isEmpty() ? *m.reason : u"دفعة مورد"_s;
                          return movementRow(money(m.amountInPrimaryCurrency), kRed, {reason}, trailing);
                      });
}

// Rows are made by movementRow and then extended with the client's name as a tag, which has no
// slot of its own in that method. As with suppliers, the button depends on a related document and
// opens the general client screen.
void DashboardSummaryTab::_showClientPaymentDetails(const QList<CashMovement> &movements)
{
    showMovementSheet(u"clientDetailsSheet"_s, u"payments"_s, u"تفاصيل مدفوعات الزبائن"_s, movements,
                      m_clients.get(), listOf(m_clients), [this](const CashMovement &m) {
                          QWidget *trailing = nullptr;
                          if (m.relatedDocumentId && !m.relatedDocumentId->isEmpty())
                              trailing = screenButton(u"clientButton"_s, u"المستخدم"_s, u"person"_s,
                                                      [this](QWidget *p) { return new ProfessionalClientManagementScreen(m_container, p); });
                          QStringList lines{_formatDate(m.createdAt)};
                          if (m.reason && !m.reason->isEmpty())
                              lines.append(*m.reason);
                          QWidget *row = movementRow(money(m.amountInPrimaryCurrency), kGreen, lines, trailing);
                          const QString label = clientLabel(m);
                          // The label for an unknown client is recognised by its exact text. If
                          // clientLabel words it differently, this comparison has to change with
                          // it, or rows without a client get a tag saying so.
                          if (label != u"عميل غير محدد"_s) {
                              QWidget *tag = pill(label, QColor(0x19, 0x76, 0xD2));
                              tag->setObjectName(u"clientLabel"_s);
                              tag->setParent(row);
                              // The unchecked casts rely on movementRow's structure: a horizontal
                              // layout whose item 0 is the vertical text column.
                              auto *texts = static_cast<QVBoxLayout *>(static_cast<QHBoxLayout *>(row->layout())->itemAt(0)->layout());
                              // Index 1 is the place right under the title, so the order becomes
                              // amount, client, date, reason. AlignLeading keeps the tag at its
                              // own width instead of stretching it across the column.
                              texts->insertWidget(1, tag, 0, Qt::AlignLeading);
                          }
                          return row;
                      });
}

// Unlike the other sheets this one has no list of its own to follow: it watches the session's
// journal and filters it again at each refill. The journal is held weakly, as in listOf.
void DashboardSummaryTab::_showOwnerTransactionDetails(const QList<CashMovement> &movements)
{
    std::weak_ptr<SessionMovementsStream> weak = m_movements;
    showMovementSheet(u"ownerDetailsSheet"_s, u"person"_s, u"تفاصيل معاملات المالك"_s, movements, m_movements.get(),
                      [weak]() -> std::optional<QList<CashMovement>> {
                          auto journal = weak.lock();
                          if (!journal)
                              return std::nullopt;
                          // A living journal gives a list even when nothing matches, so the card's
                          // snapshot is used only once the journal is gone.
                          QList<CashMovement> owner;
                          for (const CashMovement &m : journal->movements()) {
                              // Should match the selection behind the list passed in, otherwise
                              // rows would appear or vanish at the first refill.
                              if (isOwnerMovement(m.type))
                                  owner.append(m);
                          }
                          return owner;
                      },
                      [this](const CashMovement &m) {
                          // Deposits and cashIn count as money coming in; whatever else passes the
                          // owner filter is shown as going out.
                          const bool in = m.type == CashMovementType::ownerDeposit || m.type == CashMovementType::cashIn;
                          QStringList lines{_formatDate(m.createdAt)};
                          if (m.reason && !m.reason->isEmpty())
                              lines.append(*m.reason);
                          // The sign is written from the type and the amount made absolute, so a
                          // withdrawal stored as -20000 reads "- 20000" and not "- -20000",
                          // whichever sign the movement carries.
                          return movementRow((in ? u"+ "_s : u"- "_s) + money(std::abs(m.amountInPrimaryCurrency)),
                                             in ? kGreen : kRed, lines,
                                             pill(in ? u"دخول نقدي"_s : u"خروج نقدي"_s, in ? kGreen : kRed));
                      });
}

void DashboardSummaryTab::_showReturnDetails(const QList<CashMovement> &movements)
{
    showMovementSheet(u"returnDetailsSheet"_s, u"assignment_return"_s, u"تفاصيل المرتجعات"_s, movements,
                      m_refunds.get(), listOf(m_refunds), [this](const CashMovement &m) {
                          QStringList lines{_formatDate(m.createdAt)};
                          if (m.reason && !m.reason->isEmpty())
                              lines.append(*m.reason);
                          QWidget *row = movementRow(money(std::abs(m.amountInPrimaryCurrency)), kDeepOrange, lines,
                                                     pill(u"خروج نقدي"_s, kDeepOrange));
                          // Inserting at 0 moves the text column to item 1, so code that expects
                          // it at item 0, as the client sheet does, would not work on this row
                          // after this step.
                          static_cast<QHBoxLayout *>(row->layout())->insertWidget(0, roundIcon(u"assignment_return"_s, kDeepOrange));
                          return row;
                      });
}

// ---- sales details ----

QCoro::Task<QList<DashboardSummaryTab::SaleDetailEntry>> DashboardSummaryTab::_fetchSalesDetails(
    QList<CashMovement> movements)
{
    // The container is read before the first co_await, and the repository is held by the coroutine
    // itself. After that nothing here touches the tab's members, which matters because the tab can
    // be destroyed while a sale is being read.
    std::shared_ptr<SalesRepository> sales = m_container.read(salesRepositoryProvider);
    QList<SaleDetailEntry> entries;
    // Sales are read one after another, so the entries keep the order of the movements, and the
    // waiting time grows with their number.
    for (const CashMovement &movement : movements) {
        std::optional<Sale> sale;
        if (movement.relatedDocumentId && !movement.relatedDocumentId->isEmpty()) {
            try {
                // The handler below takes std::exception, so one failed read costs one sale and
                // the loop goes on. Anything thrown that isn't derived from it leaves this method
                // and becomes the sheet's error.
                sale = co_await sales->getSaleById(movement.shopId, *movement.relatedDocumentId);
            } catch (const std::exception &) {
                // One sale that can't be read shows its movement alone.
                sale = std::nullopt;
            }
        }
        // Appended whether or not a sale was found, so there is one entry per movement and the
        // result is empty only for an empty input.
        entries.append({movement, sale});
    }
    co_return entries;
}

// Without a sale the card ends after the title, the date and the amount, which come from the
// movement or can do without the sale.
QWidget *DashboardSummaryTab::_buildSaleDetailCard(const CashMovement &movement, const std::optional<Sale> &sale) const
{
    auto *card = new QFrame;
    card->setObjectName(u"saleDetailCard"_s);
    card->setStyleSheet(u"QFrame#saleDetailCard { background: #FAFAFA; border: 1px solid #EEEEEE; border-radius: 10px; }"_s);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 10, 12, 10);
    auto *top = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    QLabel *title = plainTextLabel(saleDetailTitle(movement, sale), card);
    title->setObjectName(u"saleTitle"_s);
    title->setStyleSheet(u"font-weight: 700; border: none;"_s);
    texts->addWidget(title);
    QLabel *date = plainTextLabel(_formatDate(movement.createdAt), card);
    date->setStyleSheet(u"color: #757575; font-size: 12px; border: none;"_s);
    texts->addWidget(date);
    top->addLayout(texts, 1);
    // This is the amount of the movement, not of the sale: a payment of 60000 on a sale of 100000
    // shows 60000 here and 100000 in the total row below.
    QLabel *amount = plainTextLabel(money(movement.amountInPrimaryCurrency), card);
    amount->setObjectName(u"saleAmount"_s);
    amount->setStyleSheet(u"font-weight: 700; color: #2E7D32; border: none;"_s);
    top->addWidget(amount);
    layout->addLayout(top);
    if (sale) {
        layout->addWidget(divider());
        layout->addWidget(_buildSaleDetailRow(u"المبلغ الإجمالي"_s, money(sale->totalInPrimaryCurrency)));
        layout->addWidget(_buildSaleDetailRow(u"المبلغ المدفوع"_s, money(sale->paidInPrimaryCurrency)));
        // Shown only while something is still owed, so a fully paid sale has no row with a zero.
        if (sale->dueInPrimaryCurrency > 0)
            layout->addWidget(_buildSaleDetailRow(u"المبلغ المستحق"_s, money(sale->dueInPrimaryCurrency)));
        if (!sale->paymentMethods.isEmpty())
            layout->addWidget(_buildSaleDetailRow(u"طرق الدفع"_s, _getPaymentMethodsText(sale->paymentMethods)));
    }
    return card;
}

// Opens at once with a spinner and loads the sales behind it. Unlike the other sheets it works on
// the list it was given and doesn't follow a source, so movements added while it is open aren't
// shown. The sheet can be closed at any time during the load.
void DashboardSummaryTab::_showSalesDetails(const QList<CashMovement> &movements)
{
    // The builder and the load outlast this call, so they hold the tab through a QPointer and not
    // as a bare `this`.
    QPointer<DashboardSummaryTab> self(this);
    startDetached(
        runSheet(this, kDraggableSheet,
                 [self, movements](FormBottomSheet *sheet) -> QWidget * {
                     auto *scroll = new QScrollArea;
                     scroll->setObjectName(u"sheetList"_s);
                     scroll->setWidgetResizable(true);
                     scroll->setFrameShape(QFrame::NoFrame);
                     auto *waiting = new LoadingSpinner;
                     waiting->setObjectName(u"salesDetailsSpinner"_s);
                     scroll->setWidget(waiting);
                     QWidget *frame = sheetFrame(sheet, u"salesDetailsSheet"_s, u"point_of_sale"_s, u"تفاصيل المبيعات"_s, scroll);
                     QPointer<QScrollArea> target(scroll);
                     // The lambda captures nothing on purpose. Its coroutine keeps copies of the
                     // parameters, but captures would live in the lambda object, which is gone
                     // once the builder returns, while the load may still be suspended.
                     const auto load = [](QPointer<DashboardSummaryTab> tab, QPointer<QScrollArea> area,
                                          QList<CashMovement> list) -> QCoro::Task<void> {
                         QList<SaleDetailEntry> entries;
                         // The exception is kept so that the check for a closed sheet below comes
                         // first for success and failure alike, and so that ErrorMapper can word
                         // it afterwards.
                         std::exception_ptr failure;
                         try {
                             if (tab)
                                 entries = co_await tab->_fetchSalesDetails(list);
                         } catch (...) {
                             failure = std::current_exception();
                         }
                         // Both can have been deleted during the await: the area with the sheet,
                         // the tab with its window. This must stay ahead of the first use of
                         // either, and ahead of creating the column, which would otherwise have no
                         // owner.
                         if (!tab || !area)
                             co_return;
                         auto *column = new QWidget;
                         auto *layout = new QVBoxLayout(column);
                         layout->setSpacing(8);
                         if (failure) {
                             QLabel *title = plainTextLabel(u"ما انتحمّلت تفاصيل المبيعات"_s, column);
                             title->setObjectName(u"salesDetailsError"_s);
                             title->setStyleSheet(u"font-weight: 700;"_s);
                             title->setAlignment(Qt::AlignHCenter);
                             layout->addWidget(title);
                             QLabel *why = plainTextLabel(ErrorMapper::getFriendlyMessage(failure), column);
                             why->setAlignment(Qt::AlignHCenter);
                             why->setStyleSheet(u"color: #757575;"_s);
                             layout->addWidget(why);
                         } else if (entries.isEmpty()) {
                             // Reached only when the list passed in was empty, since failed reads
                             // still produce entries.
                             layout->addWidget(emptyText(u"receipt"_s, u"ما في مبيعات في هذي الجلسة"_s));
                         } else {
                             for (const SaleDetailEntry &e : entries)
                                 layout->addWidget(tab->_buildSaleDetailCard(e.movement, e.sale));
                         }
                         layout->addStretch();
                         // Replaces the spinner, which the scroll area deletes.
                         area->setWidget(column);
                     };
                     // The scroll area and the frame must exist before this line, because the load
                     // runs straight away up to its first suspension and may even finish before
                     // the sheet is shown.
                     startDetached(load(self, target, movements), u"sales details"_s);
                     return frame;
                 }),
        u"sales details sheet"_s);
}

} // namespace norvale
