/*
 * Shows the state of syncing and lets the owner act on it: metrics, waiting transactions, failed
 * ones and failed sale rollbacks. _loadTransactions() reads the queue, the store and the service
 * into member lists, and rebuild() turns those lists into cards whose buttons call the action
 * methods. An action changes the store or the service first and then loads again, so cards are
 * replaced rather than edited. The two coroutines may resume after the screen is gone, so they
 * check a shared m_alive flag before touching a member.
 */
#include "features/sync/presentation/sync_management_screen.h"

#include "core/base/async.h"
#include "core/data/delta_stream_config.h"
#include "core/providers/provider_container.h"
#include "core/services/local_storage_service_provider.h"
#include "core/sync/dead_letter_store.h"
#include "core/sync/sync_components.h"
#include "core/sync/sync_queue.h"
#include "core/sync/sync_service.h"
#include "shared/widgets/chip_flow_layout.h"
#include "features/sync/presentation/dead_letter_delete_dialog.h"
#include "features/sync/presentation/sync_pass_message.h"
#include "features/sync/presentation/sync_record_card.h"
#include "shared/theme/material_icons.h"
#include "shared/theme/unified_responsive.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/icon_label.h"
#include "shared/widgets/loading_spinner.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcSyncScreen, "norvale.sync_management_screen")

namespace norvale {

namespace {

// Colours carry meaning across the screen: green for success and empty sections, orange for
// waiting and retrying, red for failures and deletion, blue for ordinary pending and processed
// records, deep orange for records that need attention.
const QColor kGreen(0x2E, 0x7D, 0x32);
const QColor kOrange(0xEF, 0x6C, 0x00);
const QColor kRed(0xC6, 0x28, 0x28);
const QColor kBlue(0x15, 0x65, 0xC0);
const QColor kDeepOrange(0xE6, 0x4A, 0x19);
constexpr std::chrono::milliseconds kMessageDuration{4000};

QString errorText()
{
    return u"صار خطأ — حاول مرة ثانية"_s;
}

// The fallback covers a missing key, a null value and a value whose text is empty, so a card line
// never ends in a blank after its label.
QString textOr(const QVariantMap &map, const QString &key, const QString &fallback)
{
    const QVariant v = map.value(key);
    if (!v.isValid() || v.isNull())
        return fallback;
    const QString text = v.toString();
    return text.isEmpty() ? fallback : text;
}

// Looks at the stored type, not at whether the value could be converted: a double, a bool or the
// text "123" is refused although toLongLong() would accept it.
bool isIntegerValue(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// Style sheets take the alpha as a fraction here: kGreen with 0.1 gives "rgba(46,125,50,0.1)".
QString colourCss(const QColor &c, double alpha)
{
    return u"rgba(%1,%2,%3,%4)"_s.arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

// This helper and the two after it return widgets without a parent. The layout they are added to
// hands them to its widget, which then deletes them; a result that is never placed must be freed
// by the caller.
QLabel *boldLabel(const QString &text, double size)
{
    auto *label = new QLabel(text);
    label->setStyleSheet(u"font-weight:bold; font-size:%1px;"_s.arg(size));
    return label;
}

QWidget *greyBox(const QStringList &lines)
{
    auto *box = new QLabel(lines.join(u'\n'));
    box->setObjectName(u"detailsBox"_s);
    box->setStyleSheet(u"background:#F5F5F5; border-radius:8px; padding:8px;"_s);
    return box;
}

QPushButton *actionButton(const QString &text, const QString &icon, const QColor &color, const QString &name)
{
    auto *button = new QPushButton(MaterialIcons::icon(icon, Qt::white, 18), text);
    button->setObjectName(name);
    button->setStyleSheet(u"background:%1; color:white; padding:6px 12px; border-radius:6px;"_s.arg(color.name()));
    return button;
}

} // namespace

// Takes the three services from the container and leaves the building to the shared_ptr
// constructor. The count source is set afterwards because only this constructor has the local
// storage at hand.
SyncManagementScreen::SyncManagementScreen(ProviderContainer &container, QWidget *parent)
    : SyncManagementScreen(container.read(syncServiceProvider), container.read(syncQueueProvider),
                           container.read(deadLetterStoreProvider), parent)
{
    // The lambda below holds its own reference, so the storage lives at least as long as the count
    // source that reads it.
    std::shared_ptr<LocalStorageService> localStore = container.read(localStorageServiceProvider);
    // Cloud documents a reader left out are as unreadable to the owner as damaged local entries.
    setSetAsideCountSource([localStore] {
        return localStore->setAsideEntryCount() + delta_streams::unreadableDocumentCount(*localStore);
    });
}

// Wraps the references in shared pointers with empty deleters, so the screen owns none of the
// three. The caller must keep them alive longer than the screen and longer than any sync or retry
// still running from it.
SyncManagementScreen::SyncManagementScreen(SyncService &service, SyncQueue &queue, DeadLetterStore &deadLetters,
                                           QWidget *parent)
    : SyncManagementScreen(std::shared_ptr<SyncService>(&service, [](SyncService *) {}),
                           std::shared_ptr<SyncQueue>(&queue, [](SyncQueue *) {}),
                           std::shared_ptr<DeadLetterStore>(&deadLetters, [](DeadLetterStore *) {}), parent)
{
}

// The constructor the other two end in. It builds the fixed frame, app bar and two-page stack, and
// fills the scroll page once from empty lists; stored data is first read when the screen is shown.
SyncManagementScreen::SyncManagementScreen(std::shared_ptr<SyncService> service, std::shared_ptr<SyncQueue> queue,
                                           std::shared_ptr<DeadLetterStore> deadLetters, QWidget *parent)
    : QWidget(parent), m_service(std::move(service)), m_queue(std::move(queue)), m_store(std::move(deadLetters)),
      m_syncButton(new QToolButton), m_refreshButton(new QToolButton), m_stack(new QStackedWidget),
      m_scroll(new QScrollArea)
{
    setObjectName(u"syncManagementScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *appBar = new QWidget;
    appBar->setObjectName(u"appBar"_s);
    auto *bar = new QHBoxLayout(appBar);
    bar->addWidget(boldLabel(u"إدارة المزامنة"_s, UnifiedResponsive::fontSize(this, 20)), 1);
    const int icon = static_cast<int>(UnifiedResponsive::iconSize(this, 24));
    m_syncButton->setIcon(MaterialIcons::icon(u"sync"_s, palette().color(QPalette::WindowText), icon));
    m_syncButton->setToolTip(u"مزامنة الآن"_s);
    m_syncButton->setObjectName(u"appBarSyncButton"_s);
    m_refreshButton->setIcon(MaterialIcons::icon(u"refresh"_s, palette().color(QPalette::WindowText), icon));
    m_refreshButton->setToolTip(u"تحديث"_s);
    m_refreshButton->setObjectName(u"appBarRefreshButton"_s);
    bar->addWidget(m_syncButton);
    bar->addWidget(m_refreshButton);
    layout->addWidget(appBar);

    // The order of the two addWidget calls on the stack matters: setLoading() selects by index, 0
    // for the spinner page and 1 for the scroll area.
    auto *spinnerPage = new QWidget;
    auto *spinnerLayout = new QVBoxLayout(spinnerPage);
    auto *spinner = new LoadingSpinner;
    spinner->setObjectName(u"loadingSpinner"_s);
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_stack->addWidget(spinnerPage);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_stack->addWidget(m_scroll);
    layout->addWidget(m_stack, 1);
    // Nothing is loaded yet, so this lays out zero counts and the empty cards. It gives the scroll
    // area content before the first load, and also if that load fails.
    rebuild();
    m_stack->setCurrentWidget(m_scroll);

    connect(m_syncButton, &QToolButton::clicked, this, [this] { startDetached(_syncNow(), u"sync screen: sync now"_s); });
    connect(m_refreshButton, &QToolButton::clicked, this, [this] { _loadTransactions(); });
}

SyncManagementScreen::~SyncManagementScreen()
{
    *m_alive = false;
}

// Passes the clock to the spinner at once and keeps it for toasts, which receive it in
// showMessage(). The pointer is not owned and must stay valid while the screen uses it.
void SyncManagementScreen::setClock(Clock *clock)
{
    m_clock = clock;
    if (auto *spinner = findChild<LoadingSpinner *>())
        spinner->setClock(clock);
}

// The source is called on every load, not here, so a new one shows its count only after the next
// load. Without a source the count is 0 and the warning line stays out of the metrics card.
void SyncManagementScreen::setSetAsideCountSource(std::function<int()> source)
{
    m_setAsideSource = std::move(source);
}

// Only the first show starts a load. Later shows keep what is on screen until the refresh button
// or an action loads again.
void SyncManagementScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_loadedOnce)
        return;
    m_loadedOnce = true;
    // After the first frame: the screen appears at once, its content follows.
    QMetaObject::invokeMethod(this, [this] {
        // This runs from the event loop, by which time the screen may have been hidden again. With
        // this as the context object, Qt drops the call if the screen has been destroyed.
        if (isVisible())
            _loadTransactions();
    }, Qt::QueuedConnection);
}

void SyncManagementScreen::setLoading(bool loading)
{
    m_loading = loading;
    m_stack->setCurrentIndex(loading ? 0 : 1);
}

// Reads everything into locals and moves them into the members only when all reads have succeeded.
// If any of them throws, the lists and the cards on screen stay as they were, consistent with each
// other, and an error toast appears.
void SyncManagementScreen::_loadTransactions()
{
    setLoading(true);
    try {
        QList<QVariantMap> dead = m_store->deadLetters();
        QList<QVariantMap> pending;
        // Records become maps so that pendingCard() can read them by key, the same way the store's
        // entries are read.
        for (const SyncTransaction &t : m_queue->list().records)
            pending.append(t.toMap());
        QList<QVariantMap> sagas = m_store->sagaDeadLetters();
        QVariantMap metrics = m_service->getMetrics();
        // The count source runs inside the try as well, so an exception from it is handled like a
        // failed read of the store.
        const int setAside = m_setAsideSource ? m_setAsideSource() : 0;
        m_deadLetters = std::move(dead);
        m_setAside = setAside;
        m_pending = std::move(pending);
        m_sagaDeadLetters = std::move(sagas);
        m_metrics = std::move(metrics);
        rebuild();
    } catch (const std::exception &e) {
        qCWarning(lcSyncScreen) << "loading the sync state failed:" << e.what();
        showMessage(errorText(), static_cast<int>(ToastKind::error));
    }
    // Reached after success and after a caught exception alike, so a failed load doesn't leave the
    // spinner page up.
    setLoading(false);
}

// The kind is a ToastKind passed as an int. A message for a hidden screen is dropped, not kept for
// later, and so is one for which no toast host is found.
void SyncManagementScreen::showMessage(const QString &text, int kind)
{
    if (!isVisible())
        return;
    if (AppToast *toast = AppToast::of(this)) {
        if (m_clock)
            toast->setClock(m_clock);
        toast->show(text, static_cast<ToastKind>(kind), kMessageDuration);
    }
}

// Runs one sync pass and reports how it went. The lists are reloaded even when the pass threw,
// since it may have changed part of the queue before failing. An empty report is what marks the
// failure.
QCoro::Task<void> SyncManagementScreen::_syncNow()
{
    // Copied into the coroutine frame before the first wait: once the screen is destroyed, m_alive
    // itself can no longer be read, but this copy still can. The destructor sets the shared bool
    // to false.
    const std::shared_ptr<bool> alive = m_alive;
    std::optional<SyncPassReport> report;
    try {
        report = co_await m_service->syncNow();
    } catch (const std::exception &e) {
        qCWarning(lcSyncScreen) << "sync pass from the screen failed:" << e.what();
    }
    // Nothing between the wait and this check may use a member, which is why the catch block above
    // only logs.
    if (!*alive)
        co_return;
    // Loading comes before the message, so the toast appears over lists that already reflect the
    // pass.
    _loadTransactions();
    if (!report) {
        showMessage(errorText(), static_cast<int>(ToastKind::error));
        co_return;
    }
    const SyncPassMessage message = SyncPassMessage::fromReport(*report);
    showMessage(message.text, static_cast<int>(message.kind));
}

// Puts the failed transaction back in the queue, then asks the service to process retries; the
// order lets that processing find the record. The id is taken by value because the coroutine frame
// must own it: the card and button it came from can be deleted during the wait.
QCoro::Task<void> SyncManagementScreen::_retryTransaction(QString id)
{
    const std::shared_ptr<bool> alive = m_alive;
    bool ok = true;
    try {
        m_store->requeueFromDeadLetter(id);
        co_await m_service->triggerRetryProcessing();
    } catch (const std::exception &e) {
        qCWarning(lcSyncScreen) << "requeue of a dead letter failed:" << e.what();
        // Only a flag is set here. The exception may arrive after the screen was destroyed, so the
        // toast has to wait until the alive check has passed.
        ok = false;
    }
    if (!*alive)
        co_return;
    if (!ok) {
        showMessage(errorText(), static_cast<int>(ToastKind::error));
        co_return;
    }
    showMessage(u"✅ انتعادة جدولة المعاملة"_s, static_cast<int>(ToastKind::success));
    _loadTransactions();
}

// open() returns at once, so the answer arrives later through accepted, and the lambda keeps its
// own copy of the id. Rejecting is not connected to anything and leaves the transaction where it
// is. The dialog deletes itself on closing, or goes with the screen as its child.
void SyncManagementScreen::_showDeleteConfirmation(const QString &id)
{
    auto *dialog = new DeadLetterDeleteDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, id] { _removeTransaction(id); });
    dialog->open();
}

// Called once the owner has confirmed. On failure it returns before reloading, so the card stays
// and the deletion can be tried again.
void SyncManagementScreen::_removeTransaction(const QString &id)
{
    try {
        m_store->removeDeadLetter(id);
    } catch (const std::exception &e) {
        qCWarning(lcSyncScreen) << "delete of a dead letter failed:" << e.what();
        showMessage(errorText(), static_cast<int>(ToastKind::error));
        return;
    }
    showMessage(u"🗑️ انمسح المعاملة نهائياً"_s, static_cast<int>(ToastKind::success));
    _loadTransactions();
}

// Unlike _retryTransaction() this starts no processing in the service; it only marks the entry in
// the store. Hence an info toast instead of a success one, telling the owner to check the stock by
// hand and confirm.
void SyncManagementScreen::_retrySagaFailure(const QString &id)
{
    try {
        m_store->requeueSagaDeadLetter(id);
    } catch (const std::exception &e) {
        qCWarning(lcSyncScreen) << "saga retry mark failed:" << e.what();
        showMessage(errorText(), static_cast<int>(ToastKind::error));
        return;
    }
    showMessage(u"🔁 انتأشّر للمعالجة — راجع المخزون يدوياً وأكّد"_s, static_cast<int>(ToastKind::info));
    _loadTransactions();
}

// Takes the entry off the store's list on the owner's word that the matter is settled. It makes no
// call to the service, so it is no substitute for _discardAbandonedBatch() when a batch was left
// open.
void SyncManagementScreen::_resolveSagaFailure(const QString &id)
{
    try {
        m_store->removeSagaDeadLetter(id);
    } catch (const std::exception &e) {
        qCWarning(lcSyncScreen) << "saga resolve failed:" << e.what();
        showMessage(errorText(), static_cast<int>(ToastKind::error));
        return;
    }
    showMessage(u"✅ انعلّم كمحلول"_s, static_cast<int>(ToastKind::success));
    _loadTransactions();
}

// Discarding needs the batch's id and token, which the button doesn't carry, so they are looked up
// in the list from the last load by the entry's id.
void SyncManagementScreen::_discardAbandonedBatch(const QString &id)
{
    const auto entry = std::find_if(m_sagaDeadLetters.cbegin(), m_sagaDeadLetters.cend(),
                                    [&id](const QVariantMap &e) { return e.value(u"id"_s).toString() == id; });
    // An id that is not in the loaded list ends here without a message and without touching the
    // service or the store.
    if (entry == m_sagaDeadLetters.cend())
        return;
    try {
        // The batch goes first and its entry second. If discarding throws, the entry stays with
        // its id and token, and the owner can try again; removing it first would lose both. The
        // iterator is valid only until _loadTransactions() replaces the list.
        m_service->discardBatch(SyncBatch{entry->value(u"batchId"_s).toString(), entry->value(u"batchToken"_s).toString()});
        m_store->removeSagaDeadLetter(id);
    } catch (const std::exception &e) {
        qCWarning(lcSyncScreen) << "discarding a batch left open failed:" << e.what();
        showMessage(errorText(), static_cast<int>(ToastKind::error));
        return;
    }
    showMessage(u"🗑️ انحذفت سجلات الدفعة"_s, static_cast<int>(ToastKind::success));
    _loadTransactions();
}

// Turns milliseconds since the epoch into a readable date and time. A missing or null value reads
// as "not set", while one of the wrong type or out of range reads as "not valid", so the two can
// be told apart on a card.
QString SyncManagementScreen::_formatTimestamp(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return u"غير محدد"_s;
    if (!isIntegerValue(value))
        return u"غير صحيح"_s;
    bool ok = false;
    const qint64 ms = value.toLongLong(&ok);
    // Beyond this QDateTime can no longer show a calendar date.
    constexpr qint64 kLimit = 8'640'000'000'000'000LL;
    if (!ok || ms > kLimit || ms < -kLimit)
        return u"غير صحيح"_s;
    // A shop's times read in Iraq time, whatever zone the machine is set to.
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone(10800));
    if (!t.isValid())
        return u"غير صحيح"_s;
    // Only the minutes are padded to two digits. For example 1700000000000 is 22:13 UTC on 14
    // November 2023; three hours on, it reads "15/11/2023 1:13".
    return u"%1/%2/%3 %4:%5"_s.arg(t.date().day())
        .arg(t.date().month())
        .arg(t.date().year())
        .arg(t.time().hour())
        .arg(t.time().minute(), 2, 10, QChar(u'0'));
}

// The next retry time sits inside the record's "data", which is itself JSON text. Anything that
// stops it being read, such as missing data, broken JSON, a root that is no object or a value that
// is no number, gives none, and the card shows a dash.
std::optional<qint64> SyncManagementScreen::_extractNextRetryAt(const QVariantMap &map)
{
    const QVariant data = map.value(u"data"_s);
    if (data.typeId() != QMetaType::QString || data.toString().isEmpty())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data.toString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonValue next = doc.object().value(u"nextRetryAt"_s);
    if (!next.isDouble())
        return std::nullopt;
    const double d = next.toDouble();
    // Accepts whole numbers only: 1700000000000 passes, 1.5 does not. The bound stays under 2^53
    // (about 9.007e15), up to which a double holds every integer exactly, so the cast below loses
    // nothing.
    if (std::trunc(d) != d || std::abs(d) > 9.0e15)
        return std::nullopt;
    return static_cast<qint64>(d);
}

// Builds the whole content anew from the member lists and swaps it in at the end. Every card,
// label and button of the previous content is deleted then, so no pointer to one may be kept
// across a load.
void SyncManagementScreen::rebuild()
{
    auto *content = new QWidget;
    content->setObjectName(u"syncContent"_s);
    auto *layout = new QVBoxLayout(content);
    const double gap = UnifiedResponsive::spacing(this, 12);
    layout->setSpacing(static_cast<int>(gap));
    layout->setContentsMargins(static_cast<int>(gap), static_cast<int>(gap), static_cast<int>(gap), static_cast<int>(gap));

    layout->addWidget(metricsCard());
    layout->addWidget(sectionHeader(u"المعاملات المعلقة"_s, static_cast<int>(m_pending.size()), u"pending"_s));
    if (m_pending.isEmpty())
        layout->addWidget(emptyCard(u"ما في معاملات معلّقة"_s));
    for (const QVariantMap &record : std::as_const(m_pending))
        layout->addWidget(pendingCard(record));

    layout->addWidget(sectionHeader(u"المعاملات الفاشلة"_s, static_cast<int>(m_deadLetters.size()), u"deadLetters"_s));
    if (m_deadLetters.isEmpty())
        layout->addWidget(emptyCard(u"ما في معاملات فاشلة"_s));
    for (const QVariantMap &record : std::as_const(m_deadLetters))
        layout->addWidget(deadLetterCard(record));

    layout->addWidget(sectionHeader(u"فشل التراجع في البيع (Saga)"_s, static_cast<int>(m_sagaDeadLetters.size()), u"sagas"_s));
    if (m_sagaDeadLetters.isEmpty())
        layout->addWidget(emptyCard(u"ما في فشل تراجع — كل عمليات البيع سليمة"_s));
    for (const QVariantMap &record : std::as_const(m_sagaDeadLetters))
        layout->addWidget(sagaCard(record));
    // Takes up the spare height, so short lists stay at the top instead of spreading over the
    // page.
    layout->addStretch();

    m_scroll->setWidget(content);  // deletes the previous content
}

// Reads m_metrics and m_setAside as the last load left them. Its sync button starts the same
// _syncNow() as the one in the app bar, but is made anew on each rebuild and therefore connected
// here.
QWidget *SyncManagementScreen::metricsCard()
{
    auto *card = new QFrame;
    card->setObjectName(u"metricsCard"_s);
    card->setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(card);
    auto *top = new QHBoxLayout;
    // The title gives way on a narrow screen rather than widening the card.
    auto *title = new ElidedLabel(u"مؤشرات المزامنة"_s);
    title->setObjectName(u"metricsTitle"_s);
    title->setStyleSheet(u"font-weight:bold; font-size:%1px;"_s.arg(UnifiedResponsive::fontSize(this, 16)));
    top->addWidget(title, 1);
    auto *sync = new QPushButton(MaterialIcons::icon(u"sync"_s, palette().color(QPalette::ButtonText), 18), u"مزامنة الآن"_s);
    sync->setObjectName(u"metricsSyncButton"_s);
    connect(sync, &QPushButton::clicked, this, [this] { startDetached(_syncNow(), u"sync screen: sync now"_s); });
    top->addWidget(sync);
    layout->addLayout(top);

    // The chips wrap onto further lines on a narrow screen instead of widening it.
    auto *chips = new ChipFlowLayout(nullptr, static_cast<int>(UnifiedResponsive::spacing(this, 8)),
                                     static_cast<int>(UnifiedResponsive::spacing(this, 8)));
    const struct {
        QString key;
        QString label;
        QColor colour;
    } kinds[] = {{u"queued"_s, u"بالانتظار"_s, kOrange},
                 {u"success"_s, u"ناجحة"_s, kGreen},
                 {u"failed"_s, u"فاشلة"_s, kRed},
                 {u"processed"_s, u"المعالجة"_s, kBlue}};
    // A metric missing from the map converts to 0, so all four chips appear even before the first
    // load. With queued at 3 the first chip ends in ": 3" and is named "metricChip_queued".
    for (const auto &kind : kinds) {
        auto *chip = new QLabel(u"● %1: %2"_s.arg(kind.label).arg(m_metrics.value(kind.key).toLongLong()));
        chip->setObjectName(u"metricChip_"_s + kind.key);
        chip->setStyleSheet(u"color:%1; background:%2; border:1px solid %3; border-radius:12px; padding:4px 10px;"_s
                                .arg(kind.colour.name(), colourCss(kind.colour, 0.1), colourCss(kind.colour, 0.3)));
        chips->addWidget(chip);
    }
    layout->addLayout(chips);

    const QVariant last = m_metrics.value(u"lastSyncAt"_s);
    // The type is checked before formatting so that a time that is absent or not an integer shows
    // a dash here, instead of the wording _formatTimestamp() has for those cases.
    auto *lastLine = new QLabel(u"آخر مزامنة: "_s + (isIntegerValue(last) ? _formatTimestamp(last) : u"—"_s));
    lastLine->setObjectName(u"lastSyncLine"_s);
    layout->addWidget(lastLine);
    if (m_setAside > 0) {
        auto *setAside = new QLabel(u"⚠️ قيم تالفة في التخزين المحلي انحفظت على جنب: %1"_s.arg(m_setAside));
        setAside->setObjectName(u"setAsideLine"_s);
        setAside->setWordWrap(true);
        setAside->setStyleSheet(u"color:%1;"_s.arg(kRed.name()));
        layout->addWidget(setAside);
    }
    return card;
}

// The name is the prefix of the object names: "pending" gives "pendingHeader", "pendingTitle" and
// "pendingCountBadge". Changing it breaks any lookup by those names.
QWidget *SyncManagementScreen::sectionHeader(const QString &title, int count, const QString &name)
{
    auto *card = new QFrame;
    card->setObjectName(name + u"Header"_s);
    card->setFrameShape(QFrame::StyledPanel);
    auto *row = new QHBoxLayout(card);
    // One line; a title longer than the card ends in an ellipsis.
    auto *label = new ElidedLabel(title);
    label->setObjectName(name + u"Title"_s);
    label->setStyleSheet(u"font-weight:bold; font-size:%1px;"_s.arg(UnifiedResponsive::fontSize(this, 16)));
    row->addWidget(label, 1);
    auto *badge = new QLabel(QString::number(count));
    badge->setObjectName(name + u"CountBadge"_s);
    // Green at zero, orange from one upwards. The colour is also kept as a property, so it can be
    // read without parsing the style sheet; both must use the same condition.
    badge->setProperty("badgeColour", (count == 0 ? kGreen : kOrange).name());
    badge->setStyleSheet(u"background:%1; color:white; font-weight:bold; border-radius:10px; padding:2px 10px;"_s
                             .arg((count == 0 ? kGreen : kOrange).name()));
    row->addWidget(badge);
    return card;
}

QWidget *SyncManagementScreen::emptyCard(const QString &text)
{
    auto *card = new QFrame;
    card->setObjectName(u"emptyCard"_s);
    card->setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(card);
    layout->addWidget(new IconLabel(u"check_circle"_s, 48, kGreen), 0, Qt::AlignCenter);
    auto *label = new QLabel(text);
    label->setObjectName(u"emptyText"_s);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout->addWidget(label);
    return card;
}

// Shows one queued transaction. It has no buttons, since a waiting record is left to the sync
// itself. A missing retry count reads as 0.
QWidget *SyncManagementScreen::pendingCard(const QVariantMap &record)
{
    const std::optional<qint64> next = _extractNextRetryAt(record);
    const QString added = _formatTimestamp(record.value(u"timestamp"_s));
    QStringList lines{u"المجموعة: "_s + textOr(record, u"collection"_s, u"غير محدد"_s),
                      u"المحاولات: "_s + QString::number(record.value(u"retryCount"_s).toInt()),
                      u"وقت الإضافة: "_s + added,
                      u"الوقت القادم للمحاولة: "_s + (next ? _formatTimestamp(QVariant::fromValue(*next)) : u"—"_s)};
    // Only a textual batch id adds this line; a record outside a batch has none.
    if (record.value(u"batchId"_s).metaType().id() == QMetaType::QString)
        lines.append(u"الدفعة: "_s + record.value(u"batchId"_s).toString());
    // Once the count of unanswered attempts reaches the service's bound, the card changes icon and
    // colour and gains a warning line. Reaching the bound exactly is enough, and a missing count
    // is 0.
    const bool notSyncing = record.value(u"unansweredCount"_s).toInt() >= SyncService::kUnansweredBound;
    if (notSyncing)
        lines.append(u"⚠️ ما يتزامن — السحابة ما ترد على هذي المعاملة"_s);
    auto *card = new SyncRecordCard(notSyncing ? u"warning"_s : u"pending"_s, notSyncing ? kDeepOrange : kBlue,
                                    textOr(record, u"operation"_s, u"غير محدد"_s), lines);
    card->setObjectName(u"pendingCard"_s);
    card->setProperty("recordId", record.value(u"id"_s));
    card->setTrailingText(added);
    return card;
}

// Shows a failed transaction, with its operation, collection and reason up front and the rest,
// together with the two buttons, in the details part.
QWidget *SyncManagementScreen::deadLetterCard(const QVariantMap &record)
{
    const QString id = record.value(u"id"_s).toString();
    auto *card = new SyncRecordCard(u"error"_s, kRed, textOr(record, u"operation"_s, u"غير محدد"_s),
                                    {u"المجموعة: "_s + textOr(record, u"collection"_s, u"غير محدد"_s),
                                     u"السبب: "_s + textOr(record, u"failureReason"_s, u"غير محدد"_s)});
    card->setObjectName(u"deadLetterCard"_s);
    card->setProperty("recordId", id);

    auto *details = new QWidget;
    auto *layout = new QVBoxLayout(details);
    layout->addWidget(boldLabel(u"تفاصيل المعاملة:"_s, UnifiedResponsive::fontSize(this, 14)));
    layout->addWidget(greyBox({u"الهوية: "_s + textOr(record, u"id"_s, u"غير محدد"_s),
                               u"المتجر: "_s + textOr(record, u"shopId"_s, u"غير محدد"_s),
                               u"الوقت الأصلي: "_s + _formatTimestamp(record.value(u"timestamp"_s)),
                               u"وقت النقل: "_s + _formatTimestamp(record.value(u"movedToDeadLetterAt"_s))}));
    auto *buttons = new QHBoxLayout;
    auto *retry = actionButton(u"إعادة المحاولة"_s, u"replay"_s, kOrange, u"retryDeadLetterButton"_s);
    auto *remove = actionButton(u"حذف نهائي"_s, u"delete_forever"_s, kRed, u"deleteDeadLetterButton"_s);
    // The lambdas copy the id and not the record: the record belongs to m_deadLetters, which the
    // next load replaces.
    connect(retry, &QPushButton::clicked, this, [this, id] { startDetached(_retryTransaction(id), u"sync screen: requeue"_s); });
    connect(remove, &QPushButton::clicked, this, [this, id] { _showDeleteConfirmation(id); });
    buttons->addWidget(retry);
    buttons->addWidget(remove);
    layout->addLayout(buttons);
    card->setDetails(details);
    return card;
}

// Serves two kinds of entry from one list: a failed sale rollback, described by its product, and a
// batch left open, described by its members. The type decides the second subtitle line and whether
// the discard button is offered.
QWidget *SyncManagementScreen::sagaCard(const QVariantMap &record)
{
    const QString id = record.value(u"id"_s).toString();
    const bool abandonedBatch = record.value(u"type"_s).toString() == SyncService::kAbandonedBatchType;
    QStringList subtitle{u"البيع: "_s + textOr(record, u"saleId"_s, u"غير محدد"_s),
                         abandonedBatch ? u"السجلات: "_s + textOr(record, u"members"_s, u"—"_s)
                                        : u"المنتج: "_s + textOr(record, u"productId"_s, u"—"_s)};
    // The subtype line is left out when there is none, where other fields show a fallback text.
    if (record.contains(u"subtype"_s) && !record.value(u"subtype"_s).isNull())
        subtitle.append(u"النوع: "_s + record.value(u"subtype"_s).toString());
    auto *card = new SyncRecordCard(u"warning"_s, kDeepOrange, textOr(record, u"type"_s, u"saga_failure"_s), subtitle);
    card->setObjectName(u"sagaCard"_s);
    card->setProperty("recordId", id);

    auto *details = new QWidget;
    auto *layout = new QVBoxLayout(details);
    layout->addWidget(greyBox({u"المتجر: "_s + textOr(record, u"shopId"_s, u"غير محدد"_s),
                               u"الكمية: "_s + textOr(record, u"qty"_s, u"—"_s),
                               u"المحاولات: "_s + QString::number(record.value(u"retryCount"_s).toInt()),
                               u"وقت الفشل: "_s + _formatTimestamp(record.value(u"movedToDeadLetterAt"_s)),
                               u"الخطأ: "_s + textOr(record, u"error"_s, u"غير محدد"_s)}));
    auto *buttons = new QHBoxLayout;
    if (abandonedBatch) {
        // The batch's records are still queued, held for good: only discarding them ends that.
        auto *discard = actionButton(u"تجاهل الدفعة"_s, u"delete"_s, kRed, u"discardBatchButton"_s);
        connect(discard, &QPushButton::clicked, this, [this, id] { _discardAbandonedBatch(id); });
        buttons->addWidget(discard);
    }
    // Both kinds of entry get these two buttons; for an open batch they stand beside the discard
    // button and do not replace it.
    auto *retry = actionButton(u"إعادة المحاولة"_s, u"replay"_s, kOrange, u"retrySagaButton"_s);
    auto *resolve = actionButton(u"علّمه كمحلول"_s, u"check"_s, kGreen, u"resolveSagaButton"_s);
    connect(retry, &QPushButton::clicked, this, [this, id] { _retrySagaFailure(id); });
    connect(resolve, &QPushButton::clicked, this, [this, id] { _resolveSagaFailure(id); });
    buttons->addWidget(retry);
    buttons->addWidget(resolve);
    layout->addLayout(buttons);
    card->setDetails(details);
    return card;
}

} // namespace norvale
