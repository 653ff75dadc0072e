/*
 * Shows a shop's installment plans behind a feature gate, with statistics, an alert for late
 * plans, filters, cards made in batches and an Excel export. Two sources drive it, the plans and
 * their remaining amounts: a change in either runs redraw(), which picks the loading, error or
 * content page and, for content, ends in redrawList(). The filters run redrawList() alone. A
 * tapped card opens the details sheet, whose signals open the payment, cancel and default dialogs.
 * Accepting one of the last two starts runPlanAction(), which calls the service and reports by
 * toast and signal.
 */
#include "features/installments/presentation/installment_dashboard_screen.h"

#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "features/installments/application/installment_dashboard_providers.h"
#include "features/installments/application/installment_service.h"
#include "features/installments/presentation/installment_dashboard_views.h"
#include "features/installments/presentation/plan_decision_dialog.h"
#include "features/installments/presentation/plan_details_sheet.h"
#include "features/installments/presentation/record_installment_payment_dialog.h"
#include "shared/features/access_sources.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/features/feature_gate.h"
#include "shared/services/file_export_service_provider.h"
#include "shared/services/unified_excel_export_service.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/error_mapper.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/error_message_widget.h"
#include "shared/widgets/form_bottom_sheet.h"
#include "shared/widgets/loading_spinner.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcInstallmentScreen, "norvale.installments.screen")

namespace norvale {

namespace {

constexpr std::chrono::milliseconds kMessageTime{4000};
const QColor kAppBar(0x19, 0x76, 0xD2);

// Used by both the gate's fallback and the real content, each with a bar of its own. The content
// adds its export button afterwards through the bar's layout.
QFrame *appBar(const QString &title, QWidget *parent)
{
    auto *bar = new QFrame(parent);
    bar->setObjectName(u"installmentsAppBar"_s);
    bar->setStyleSheet(u"#installmentsAppBar { background:#1976D2; }"_s);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 10, 16, 10);
    auto *label = new QLabel(title, bar);
    label->setObjectName(u"installmentsTitle"_s);
    label->setStyleSheet(u"color:white; font-size:20px; font-weight:bold;"_s);
    // The title takes the spare width, so a button added later lands at the far end, which is the
    // left in this right-to-left screen.
    row->addWidget(label, 1);
    return bar;
}

// The order of the entries in the status box, below the one for all plans.
const InstallmentStatus kStatuses[] = {InstallmentStatus::active, InstallmentStatus::overdue,
                                       InstallmentStatus::completed, InstallmentStatus::cancelled,
                                       InstallmentStatus::defaulted};

} // namespace

InstallmentDashboardScreen::InstallmentDashboardScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), m_container(container), m_shop(container.read(currentShopSourceProvider)),
      m_clock(container.read(clockProvider)), m_plans(container.read(installmentDashboardPlansProvider)),
      m_effective(container.read(effectiveRemainingMapProvider))
{
    setObjectName(u"installmentDashboardScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    // Has to come before the connections and the first redraw(), which work on the pages and
    // columns made here.
    build();
    connect(m_plans.get(), &InstallmentDashboardPlans::changed, this, &InstallmentDashboardScreen::redraw);
    connect(m_effective.get(), &EffectiveRemainingMap::changed, this, &InstallmentDashboardScreen::redraw);
    redraw();
}

// The two results read in the constructor are invalidated along with the screen, the remaining
// amounts before the plans.
InstallmentDashboardScreen::~InstallmentDashboardScreen()
{
    m_container.invalidate(effectiveRemainingMapProvider);
    m_container.invalidate(installmentDashboardPlansProvider);
}

void InstallmentDashboardScreen::build()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    auto *fallback = new QWidget(this);
    auto *fallbackColumn = new QVBoxLayout(fallback);
    fallbackColumn->setContentsMargins(0, 0, 0, 0);
    fallbackColumn->addWidget(appBar(kGateTitle, fallback));
    // A shop still loading is not a shop without the feature: it gets the ring, not the notice.
    auto *fallbackPages = new QStackedWidget(fallback);
    m_shopLoading = new QWidget(fallbackPages);
    m_shopLoading->setObjectName(u"installmentsShopLoading"_s);
    auto *ringColumn = new QVBoxLayout(m_shopLoading);
    auto *ring = new LoadingSpinner(m_shopLoading);
    ring->setColor(kAppBar);
    ringColumn->addWidget(ring, 0, Qt::AlignCenter);
    fallbackPages->addWidget(m_shopLoading);
    auto *off = new QLabel(kFeatureOff, fallbackPages);
    off->setObjectName(u"installmentsFeatureOff"_s);
    off->setAlignment(Qt::AlignCenter);
    fallbackPages->addWidget(off);
    fallbackColumn->addWidget(fallbackPages, 1);
    // A missing shop source counts as loading too. Any status other than loading leads to the
    // notice, which is seen only while the gate shows the fallback.
    const auto followShop = [this, fallbackPages, off] {
        const bool loading = !m_shop || m_shop->shopState().status == LoadStatus::loading;
        fallbackPages->setCurrentWidget(loading ? m_shopLoading : static_cast<QWidget *>(off));
    };
    if (m_shop)
        connect(m_shop.get(), &CurrentShopSource::shopStateChanged, this, followShop);
    // The signal reports changes only, so the first page is chosen by a direct call.
    followShop();

    // The content is built whether or not the shop has the feature, so redraw() finds its widgets
    // in either case.
    m_gate = new FeatureGate(m_shop.get(), AppFeature::installments, buildContent(this), fallback, false, this);
    column->addWidget(m_gate);
}

QWidget *InstallmentDashboardScreen::buildContent(QWidget *parent)
{
    auto *content = new QWidget(parent);
    content->setObjectName(u"installmentsBody"_s);
    content->setStyleSheet(u"#installmentsBody { background:#FAFAFA; }"_s);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QFrame *bar = appBar(kTitle, content);
    m_exportButton = new QToolButton(bar);
    m_exportButton->setObjectName(u"installmentsExport"_s);
    m_exportButton->setToolTip(u"تصدير Excel"_s);
    m_exportButton->setAutoRaise(true);
    m_exportButton->setFixedSize(36, 36);
    m_exportButton->setIcon(MaterialIcons::icon(u"file_download"_s, Qt::white, 22));
    bar->layout()->addWidget(m_exportButton);
    connect(m_exportButton, &QToolButton::clicked, this, &InstallmentDashboardScreen::_exportToExcel);
    column->addWidget(bar);

    m_body = new QStackedWidget(content);
    m_loadingPage = new QWidget(m_body);
    m_loadingPage->setObjectName(u"installmentsLoading"_s);
    auto *loadingColumn = new QVBoxLayout(m_loadingPage);
    auto *ring = new LoadingSpinner(m_loadingPage);
    ring->setColor(kAppBar);
    loadingColumn->addWidget(ring, 0, Qt::AlignCenter);
    m_body->addWidget(m_loadingPage);

    m_errorPage = new QWidget(m_body);
    // The page owns this layout; redraw() gets it back through layout() and refills it for each
    // error.
    new QVBoxLayout(m_errorPage);
    m_body->addWidget(m_errorPage);

    m_contentPage = new QScrollArea(m_body);
    m_contentPage->setObjectName(u"installmentsContent"_s);
    m_contentPage->setWidgetResizable(true);
    m_contentPage->setFrameShape(QFrame::NoFrame);
    auto *inner = new QWidget(m_contentPage);
    auto *innerColumn = new QVBoxLayout(inner);
    innerColumn->setContentsMargins(16, 16, 16, 16);
    innerColumn->setSpacing(12);
    // The strip and the alert have a column apart from the cards, with the filter row between the
    // two. Either column can be emptied alone, and the search field is never rebuilt, so it keeps
    // its focus and cursor while the person types.
    m_headColumn = new QVBoxLayout;
    m_headColumn->setSpacing(12);
    innerColumn->addLayout(m_headColumn);

    auto *filters = new QHBoxLayout;
    m_searchField = new QLineEdit(inner);
    m_searchField->setObjectName(u"installmentsSearch"_s);
    m_searchField->setPlaceholderText(u"دور بالاسم..."_s);
    m_searchField->addAction(MaterialIcons::icon(u"search"_s, QColor(0x75, 0x75, 0x75), 18), QLineEdit::LeadingPosition);
    m_searchField->setStyleSheet(u"background:white; padding:6px; border:1px solid #E0E0E0; border-radius:8px;"_s);
    filters->addWidget(m_searchField, 1);
    m_statusBox = new QComboBox(inner);
    m_statusBox->setObjectName(u"installmentsStatus"_s);
    m_statusBox->setPlaceholderText(u"الحالة"_s);
    // -1 stands for every status. The enum's own values start at 0, so the two cannot clash.
    m_statusBox->addItem(u"الكل"_s, -1);
    for (InstallmentStatus status : kStatuses)
        m_statusBox->addItem(installmentStatusLabel(status), static_cast<int>(status));
    // Adding the first entry selected it; -1 takes that back, so the box opens with its hint.
    m_statusBox->setCurrentIndex(-1);
    filters->addWidget(m_statusBox);
    innerColumn->addLayout(filters);
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_search = text;
        redrawList();
    });
    // activated comes only from a choice by the person. With currentIndexChanged, the
    // setCurrentIndex() call in setStatusFilter() would come back here.
    connect(m_statusBox, &QComboBox::activated, this, [this](int index) {
        const int value = m_statusBox->itemData(index).toInt();
        // The entry for all plans gives -1 and so no filter, upon which setStatusFilter() puts the
        // box back to its hint.
        setStatusFilter(value < 0 ? std::nullopt : std::optional<InstallmentStatus>(static_cast<InstallmentStatus>(value)));
    });

    m_cardColumn = new QVBoxLayout;
    m_cardColumn->setSpacing(10);
    innerColumn->addLayout(m_cardColumn);
    m_empty = new QWidget(inner);
    m_empty->setObjectName(u"installmentsEmpty"_s);
    auto *emptyColumn = new QVBoxLayout(m_empty);
    auto *receipt = new QLabel(m_empty);
    receipt->setPixmap(MaterialIcons::icon(u"receipt_long"_s, QColor(0xBD, 0xBD, 0xBD), 64).pixmap(64, 64));
    emptyColumn->addWidget(receipt, 0, Qt::AlignHCenter);
    auto *none = new QLabel(kNoPlans, m_empty);
    none->setObjectName(u"installmentsEmptyText"_s);
    none->setStyleSheet(u"color:#757575; font-size:16px;"_s);
    emptyColumn->addWidget(none, 0, Qt::AlignHCenter);
    innerColumn->addWidget(m_empty);
    innerColumn->addStretch();
    m_contentPage->setWidget(inner);
    m_body->addWidget(m_contentPage);
    // With the bar's maximum at 2000, a value of 1600 or more adds a batch, which in turn raises
    // the maximum. Once each listed plan has its card, appendCards() returns at once.
    connect(m_contentPage->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // The next cards are made as the list nears its end.
        if (value >= m_contentPage->verticalScrollBar()->maximum() - 400)
            appendCards();
    });
    column->addWidget(m_body, 1);

    // The button sits below the stack and not inside it, so it stays within reach on the loading
    // and error pages.
    auto *fabRow = new QHBoxLayout;
    fabRow->setContentsMargins(16, 8, 16, 16);
    fabRow->addStretch();
    m_newPlan = new QPushButton(MaterialIcons::icon(u"add"_s, Qt::white, 20), u"خطة جديدة"_s, content);
    m_newPlan->setObjectName(u"installmentsNewPlan"_s);
    m_newPlan->setStyleSheet(u"background:#1976D2; color:white; padding:10px 18px; border-radius:20px; font-weight:bold;"_s);
    fabRow->addWidget(m_newPlan);
    column->addLayout(fabRow);
    connect(m_newPlan, &QPushButton::clicked, this, &InstallmentDashboardScreen::_showNewPlanSheet);
    return content;
}

QWidget *InstallmentDashboardScreen::currentPage() const
{
    return m_body->currentWidget();
}

// Needs both sources. While the remaining amounts are on their way it answers none, and redraw()
// hands that to the strip instead of holding the page back.
std::optional<InstallmentStats> InstallmentDashboardScreen::_statsFromPlans() const
{
    const std::optional<EffectiveRemainingResult> &effective = m_effective->result();
    if (!m_plans->plans() || !effective)
        return std::nullopt;
    return InstallmentDashboardRules(*m_clock)._statsFromPlans(*m_plans->plans(), effective->remainingByPlanId);
}

QList<InstallmentPlan> InstallmentDashboardScreen::_getOverduePlans() const
{
    if (!m_plans->plans())
        return {};
    return InstallmentDashboardRules(*m_clock)._getOverduePlans(*m_plans->plans());
}

// The search and the status filter apply here only: the statistics and the alert work on all
// plans, so they do not change as the person types.
QList<InstallmentPlan> InstallmentDashboardScreen::_buildPlansList() const
{
    if (!m_plans->plans())
        return {};
    return InstallmentDashboardRules::_buildPlansList(*m_plans->plans(), m_statusFilter, m_search);
}

// Serves the status box and the alert's callback alike, which is why it moves the box itself. For
// overdue, value 1, findData() gives index 2, because the entry for all plans comes first.
void InstallmentDashboardScreen::setStatusFilter(std::optional<InstallmentStatus> status)
{
    m_statusFilter = status;
    const int wanted = status ? static_cast<int>(*status) : -1;
    // No filter shows the hint, as the screen opens.
    m_statusBox->setCurrentIndex(status ? m_statusBox->findData(wanted) : -1);
    redrawList();
}

void InstallmentDashboardScreen::redraw()
{
    // An error of the plans goes first. One of the remaining amounts counts only once there are
    // plans; until then the loading page stays. plansFailed records which source it was, so that
    // the retry button asks that one again.
    std::exception_ptr error = m_plans->error();
    const bool plansFailed = error != nullptr;
    if (!error && m_plans->plans())
        error = m_effective->error();
    if (error) {
        QLayout *layout = m_errorPage->layout();
        // takeAt() hands the item over to the caller, and a layout item does not own its widget,
        // so both have to be deleted.
        while (QLayoutItem *item = layout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        m_errorView = new ErrorMessageWidget(ErrorMapper::getFriendlyMessage(error), [this, plansFailed] {
            if (plansFailed)
                m_plans->retry();
            else
                m_effective->retry();
        }, m_errorPage);
        m_errorView->setObjectName(u"installmentsError"_s);
        layout->addWidget(m_errorView);
        m_body->setCurrentWidget(m_errorPage);
        return;
    }
    // Neither an error nor plans means the first load is still running.
    if (!m_plans->plans()) {
        m_body->setCurrentWidget(m_loadingPage);
        return;
    }
    m_body->setCurrentWidget(m_contentPage);

    // Clears the strip and the alert of the last drawing; without this each change would stack
    // another pair on top of the cards.
    while (QLayoutItem *item = m_headColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const std::optional<EffectiveRemainingResult> &effective = m_effective->result();
    m_strip = installment_views::buildStatsStrip(_statsFromPlans(), effective && effective->isApproximate,
                                                 m_contentPage->widget());
    m_headColumn->addWidget(m_strip);
    // The old alert was deleted with the column above, so the pointer must not keep its address
    // when no plan is late.
    m_alert = nullptr;
    const QList<InstallmentPlan> late = _getOverduePlans();
    if (!late.isEmpty()) {
        const InstallmentDashboardRules rules(*m_clock);
        m_alert = installment_views::buildAlertBox(
            late, rules, [this] { setStatusFilter(InstallmentStatus::active); },
            [this](const InstallmentPlan &plan) { _showPlanDetails(plan); }, m_contentPage->widget());
        m_headColumn->addWidget(m_alert);
    }
    // The cards show remaining amounts as well, so they are rebuilt even when only those have
    // changed.
    redrawList();
}

// Throws the cards away, filters the plans again and makes the first batch. Later batches come
// from scrolling and go on in the list kept in m_listed, so the order holds between them.
void InstallmentDashboardScreen::redrawList()
{
    while (QLayoutItem *item = m_cardColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_listed = _buildPlansList();
    // Has to return to 0 together with the cards, or appendCards() would carry on in the middle of
    // the new list.
    m_builtCards = 0;
    // Shown for a shop without plans and also for filters that match none, but not before the
    // plans have arrived.
    m_empty->setVisible(m_plans->plans() && m_listed.isEmpty());
    appendCards();
}

void InstallmentDashboardScreen::appendCards()
{
    if (m_builtCards >= m_listed.size())
        return;
    const InstallmentDashboardRules rules(*m_clock);
    // The end is capped at the size of the list: with a batch of 20, say, 45 plans would come in
    // as 20, 20 and 5.
    const int end = std::min<int>(m_listed.size(), m_builtCards + kCardBatch);
    for (; m_builtCards < end; ++m_builtCards) {
        const InstallmentPlan &plan = m_listed.at(m_builtCards);
        auto *card = new InstallmentPlanCard(plan, rules, m_effective->remainingFor(plan), m_contentPage->widget());
        // The plan is read from the card and not by its index in m_listed, which redrawList() may
        // since have replaced. The card is the sender, so it exists when the signal arrives.
        connect(card, &InstallmentPlanCard::tapped, this, [this, card] { _showPlanDetails(card->plan()); });
        m_cardColumn->addWidget(card);
    }
}

// Answers the cards made so far, which can be fewer than the plans listed until the person scrolls
// down.
QList<InstallmentPlanCard *> InstallmentDashboardScreen::planCards() const
{
    QList<InstallmentPlanCard *> cards;
    for (int i = 0; i < m_cardColumn->count(); ++i) {
        if (auto *card = qobject_cast<InstallmentPlanCard *>(m_cardColumn->itemAt(i)->widget()))
            cards.append(card);
    }
    return cards;
}

PlanDetailsSheet *InstallmentDashboardScreen::detailsSheet() const
{
    return m_detailsSheet;
}

RecordInstallmentPaymentDialog *InstallmentDashboardScreen::paymentDialog() const
{
    return m_paymentDialog;
}

PlanDecisionDialog *InstallmentDashboardScreen::decisionDialog() const
{
    return m_decisionDialog;
}

FormBottomSheet *InstallmentDashboardScreen::newPlanSheet() const
{
    return m_newPlanSheet;
}

// Sets the flag that blocks a second export together with the look of the button, so the two
// cannot drift apart.
void InstallmentDashboardScreen::showExporting(bool exporting)
{
    m_exporting = exporting;
    LoadingSpinner::showOnButton(*m_exportButton, exporting, MaterialIcons::icon(u"file_download"_s, Qt::white, 22));
}

void InstallmentDashboardScreen::_exportToExcel()
{
    // Events keep running while the save dialog is open, so another click could get here in the
    // middle of an export. With no plans loaded, or an empty list, there is nothing to write.
    if (m_exporting || !m_plans->plans() || m_plans->plans()->isEmpty())
        return;
    showExporting(true);
    QPointer<InstallmentDashboardScreen> self(this);
    bool saved = false;
    try {
        const InstallmentDashboardRules rules(*m_clock);
        QList<QVariantList> rows;
        // Takes all plans, not just those the filters leave on the screen.
        for (const InstallmentPlan &plan : *m_plans->plans())
            rows.append(InstallmentDashboardRules::exportRow(plan));
        // Held here for the whole export, since excel gets the object itself and no share in its
        // ownership.
        std::shared_ptr<FileExportService> files = m_container.read(fileExportServiceProvider);
        UnifiedExcelExportService excel(*files, *m_clock);
        // Captures the guarded pointer and not this, because a message can arrive after the screen
        // has gone.
        const ExportMessenger messenger = [self](const QString &text, bool isError) {
            if (self)
                showSnackBar(self, text, isError ? ToastKind::error : ToastKind::success);
        };
        // The save dialog runs its own event loop: the screen may be gone when it returns.
        saved = excel.exportExcel(rows, kExportFailed, rules.exportFileName(), InstallmentDashboardRules::exportHeaders(),
                                  InstallmentDashboardRules::kExportSheet, kExported, messenger);
    } catch (const std::exception &e) {
        // The exception stops here: saved stays false, and the button is still released below.
        qCWarning(lcInstallmentScreen) << "the plans export failed:" << e.what();
    }
    // No member may be touched before this check, as the screen may have been deleted during the
    // export.
    if (!self)
        return;
    showExporting(false);
    Q_EMIT exportFinished(saved);
}

// open() returns at once, so no answer comes back to this method; what the person picks arrives
// through the three signals. The sheet deletes itself when it closes.
void InstallmentDashboardScreen::_showPlanDetails(const InstallmentPlan &plan)
{
    auto *sheet = new PlanDetailsSheet(plan, m_effective, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &PlanDetailsSheet::recordPaymentRequested, this, &InstallmentDashboardScreen::_showRecordPaymentDialog);
    connect(sheet, &PlanDetailsSheet::cancelPlanRequested, this, &InstallmentDashboardScreen::_showCancelPlanDialog);
    connect(sheet, &PlanDetailsSheet::markDefaultedRequested, this, &InstallmentDashboardScreen::_showMarkDefaultedDialog);
    m_detailsSheet = sheet;
    sheet->open();
}

// No signal is connected here: the dialog gets the container and the remaining amounts, and the
// screen waits for no answer.
void InstallmentDashboardScreen::_showRecordPaymentDialog(const InstallmentPlan &plan)
{
    auto *dialog = new RecordInstallmentPaymentDialog(plan, m_effective, m_container, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_paymentDialog = dialog;
    dialog->open();
}

void InstallmentDashboardScreen::_showCancelPlanDialog(const InstallmentPlan &plan)
{
    PlanDecisionDialog *dialog = PlanDecisionDialog::cancelPlan(plan, m_effective, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The plan is captured by value because open() returns before the person decides, and the
    // reference may be gone by then. Having the screen as context drops the connection if it is
    // destroyed first.
    connect(dialog, &QDialog::accepted, this,
            [this, plan] { startDetached(runPlanAction(true, plan), u"cancel an installment plan"_s); });
    m_decisionDialog = dialog;
    dialog->open();
}

// Works like the cancel dialog, but passes false, which makes runPlanAction() mark the plan
// defaulted instead of cancelling it.
void InstallmentDashboardScreen::_showMarkDefaultedDialog(const InstallmentPlan &plan)
{
    PlanDecisionDialog *dialog = PlanDecisionDialog::markDefaulted(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this,
            [this, plan] { startDetached(runPlanAction(false, plan), u"mark an installment plan defaulted"_s); });
    m_decisionDialog = dialog;
    dialog->open();
}

// The plan is taken by value, since the coroutine goes on after its caller has returned and a
// reference could dangle across the await.
QCoro::Task<void> InstallmentDashboardScreen::runPlanAction(bool cancel, InstallmentPlan plan)
{
    const std::optional<QString> shopId = currentShopId(m_shop.get());
    // Without a current shop or a plan id nothing is sent to the service, and neither a toast nor
    // planActionFinished follows.
    if (!shopId || !plan.id)
        co_return;
    QPointer<InstallmentDashboardScreen> self(this);
    // Kept in the coroutine, so the service lives through the await even if the screen closes
    // meanwhile.
    std::shared_ptr<InstallmentService> service = m_container.read(installmentServiceProvider);
    bool done = false;
    try {
        // Both calls give the same kind of task, so one await and one catch serve either action.
        QCoro::Task<void> action =
            cancel ? service->cancelPlan(*plan.id, *shopId) : service->markPlanDefaulted(*plan.id, *shopId);
        co_await std::move(action);
        done = true;
    } catch (const std::exception &e) {
        // A refusal of the rights included: the person sees the action's failure.
        qCWarning(lcInstallmentScreen) << (cancel ? "cancelling" : "marking defaulted") << "failed:" << e.what();
    }
    // The screen can be closed during the await. The action itself is not undone by that; only the
    // toast and the signal are left out.
    if (!self)
        co_return;
    // Success has two looks: a cancelled plan gets the success toast, a defaulted one the warning
    // toast. Both failures use the error toast.
    if (done)
        showSnackBar(self, cancel ? kCancelled : kDefaulted, cancel ? ToastKind::success : ToastKind::warning,
                     kMessageTime);
    else
        showSnackBar(self, cancel ? kCancelFailed : kDefaultFailed, ToastKind::error, kMessageTime);
    // Sent after a failure too, then with false, so a listener learns of the end in both cases.
    Q_EMIT self->planActionFinished(done);
}

void InstallmentDashboardScreen::_showNewPlanSheet()
{
    auto *sheet = new FormBottomSheet(this);
    sheet->setObjectName(u"newPlanSheet"_s);
    sheet->setWindowTitle(u"إنشاء خطة تقسيط"_s);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // The callback given to the content may run when the sheet has already deleted itself on
    // closing; the guard is null then and nothing happens.
    QPointer<FormBottomSheet> guard(sheet);
    sheet->setContent(installment_views::buildNewPlanContent(
        [guard] {
            if (guard)
                guard->close();
        },
        sheet));
    m_newPlanSheet = sheet;
    sheet->open();
}

} // namespace norvale
