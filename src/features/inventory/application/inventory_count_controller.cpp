/*
 * Runs a stock count from its first listing of products to the application of the differences.
 * Starting a count turns products and variants into lines with their system stock; entries then
 * set counted quantities, which are written locally after a delay and queued on saving or leaving.
 * Completing applies the lines in steps from the front, and the applied line count marks how far
 * it got. The active session is paired with a line index, figures and search texts that share the
 * positions of its lines, so a session must be put in place through activate.
 */
#include "features/inventory/application/inventory_count_controller.h"

#include "core/base/variant_numbers.h"
#include "core/cloud/document_snapshot.h"
#include "core/providers/clock_provider.h"
#include "core/validators/data_validator.h"
#include "features/inventory/data/inventory_count_repository.h"
#include "shared/utils/error_mapper.h"

#include <QLoggingCategory>
#include <QUuid>

#include <cmath>
#include <numeric>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcCountController, "norvale.inventory.count_controller")

namespace norvale {

namespace {

// A value of another type is treated like a missing one, here and in the helpers below, so a
// malformed document field does not get converted into text or a number.
QString textOf(const QVariantMap &data, const QString &key)
{
    const QVariant value = data.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// An empty string still counts as present, which matters where a variant's field falls back to the
// product's.
std::optional<QString> optionalTextOf(const QVariantMap &data, const QString &key)
{
    const QVariant value = data.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

double numberOf(const QVariantMap &data, const QString &key)
{
    const QVariant value = data.value(key);
    return holdsNumber(value) ? value.toDouble() : 0.0;
}

// Not the opposite of isTrue: for a missing or non-boolean field both return false. A product
// without the isActive field therefore counts as active.
bool isFalse(const QVariantMap &data, const QString &key)
{
    const QVariant value = data.value(key);
    return value.typeId() == QMetaType::Bool && !value.toBool();
}

bool isTrue(const QVariantMap &data, const QString &key)
{
    const QVariant value = data.value(key);
    return value.typeId() == QMetaType::Bool && value.toBool();
}

// The finiteness check is needed because infinity equals its own floor and would otherwise pass.
bool isWholeQuantity(double quantity)
{
    return std::isfinite(quantity) && quantity >= 0 && std::floor(quantity) == quantity;
}

QString searchTextOf(const InventoryCountItem &item)
{
    // Fields joined by a character no query holds, so one text serves the four fields.
    constexpr QChar separator = u'\u0001';
    return (item.productName + separator + item.barcode.value_or(QString()) + separator + item.sku.value_or(QString()) +
            separator + item.variantName.value_or(QString()))
        .toLower();
}

} // namespace

// The clock's initialiser reads m_services, so m_services has to be declared ahead of m_clock in
// the class.
InventoryCountController::InventoryCountController(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services)),
      m_clock(m_services.clock ? *m_services.clock : Clock::system()), m_state(build())
{
}

// Entries not yet queued are handed to the repository here, since the pending local write can no
// longer run once the controller is gone.
InventoryCountController::~InventoryCountController()
{
    m_localWrite.cancel();
    leaveActive();
}

SyncService &InventoryCountController::_syncService() const
{
    return m_services.repository->syncService();
}

// ---- state ----

void InventoryCountController::setLoading(bool loading)
{
    m_state.isLoading = loading;
    if (loading)
        m_state.error.reset();
    Q_EMIT stateChanged();
}

void InventoryCountController::fail(const QString &message)
{
    m_state.error = message;
    Q_EMIT stateChanged();
}

// Clears the loading flag directly and lets fail send the signal, so listeners see the end of
// loading and the message in one change.
void InventoryCountController::failWith(const std::exception &error, const char *what)
{
    qCWarning(lcCountController) << what << "failed:" << error.what();
    m_state.isLoading = false;
    fail(ErrorMapper::getFriendlyMessage(error));
}

QString InventoryCountController::lineKey(const QString &productId, const std::optional<QString> &variantId)
{
    // A product line and a variant line never share a key: absent is not the empty variant id.
    return variantId ? productId + u'\u0001' + *variantId : productId;
}

// Replaces the active session and rebuilds the lookups from its lines; an empty session just
// clears them. A key maps to a list of positions because several lines may share it. Figures and
// search texts are addressed by position, so lines must not be added, removed or reordered without
// coming back here. The session is moved only after its lines have been read. Unsent entries of
// the previous session are not saved here, so callers deal with them first.
void InventoryCountController::activate(std::optional<InventoryCountSession> session)
{
    m_lineIndex.clear();
    m_figures.clear();
    m_searchText.clear();
    if (session) {
        m_lineIndex.reserve(session->items.size());
        m_figures.reserve(session->items.size());
        m_searchText.reserve(session->items.size());
        for (qsizetype i = 0; i < session->items.size(); ++i) {
            const InventoryCountItem &item = session->items[i];
            m_lineIndex[lineKey(item.productId, item.variantId)].append(i);
            m_figures.append({item.variance, item.varianceValue, item.isCounted()});
            m_searchText.append(searchTextOf(item));
        }
    }
    m_state.activeSession = std::move(session);
}

// The active count's unsent entries are queued (and so kept) before it is put aside.
void InventoryCountController::leaveActive()
{
    m_localWrite.cancel();
    if (!m_state.activeSession || !m_state.activeSession->hasUnsentEntries)
        return;
    try {
        if (m_state.activeSession->isClosed())
            m_services.repository->keepLocally(*m_state.activeSession);
        else
            m_services.repository->queueProgress(*m_state.activeSession);
        m_state.activeSession->hasUnsentEntries = false;
    } catch (const std::exception &e) {
        qCWarning(lcCountController) << "the entries of count" << m_state.activeSession->id << "were not queued:" << e.what();
        try {
            m_services.repository->keepLocally(*m_state.activeSession);
        } catch (const std::exception &again) {
            qCCritical(lcCountController) << "the entries of count" << m_state.activeSession->id
                                          << "were not kept either:" << again.what();
        }
    }
}

// Runs when the delayed write comes due. It leaves the unsent flag set, because a local copy is
// not yet queued and saving or leaving still has to do that.
void InventoryCountController::flushLocalCopy()
{
    m_localWrite.cancel();
    if (!m_state.activeSession || !m_state.activeSession->hasUnsentEntries)
        return;
    try {
        m_services.repository->keepLocally(*m_state.activeSession);
    } catch (const std::exception &e) {
        qCWarning(lcCountController) << "the entries of count" << m_state.activeSession->id << "were not kept:" << e.what();
        fail(ErrorMapper::getFriendlyMessage(e));
    }
}

// ---- reads ----

QCoro::Task<void> InventoryCountController::loadSessions(QString shopId)
{
    setLoading(true);
    try {
        QList<InventoryCountSession> sessions = co_await m_services.repository->fetchSessions(shopId);
        m_state.sessions = std::move(sessions);
        setLoading(false);
    } catch (const std::exception &e) {
        failWith(e, "loading the counts");
    }
}

// The current count's entries are handed over before the fetch begins. When no session is found,
// the current one stays active and loading ends without an error.
QCoro::Task<void> InventoryCountController::loadSession(QString shopId, QString sessionId)
{
    setLoading(true);
    leaveActive();
    try {
        std::optional<InventoryCountSession> session = co_await m_services.repository->fetchSession(shopId, sessionId);
        if (session)
            activate(std::move(session));
        setLoading(false);
    } catch (const std::exception &e) {
        failWith(e, "opening the count");
    }
}

// ---- starting ----

QList<InventoryCountItem> InventoryCountController::linesOf(const DocumentSnapshot &product,
                                                            const QList<DocumentSnapshot> &variants) const
{
    const QVariantMap data = product.data().value_or(QVariantMap{});
    QList<InventoryCountItem> lines;
    const auto base = [&] {
        InventoryCountItem line;
        line.productId = product.id();
        line.productName = textOf(data, u"name"_s);
        return line;
    };
    // A product without variants gives exactly one line. One marked as having variants gives a
    // line per variant and none for itself, so with no variant documents it gives no lines at all.
    if (!isTrue(data, u"hasVariants"_s)) {
        InventoryCountItem line = base();
        line.barcode = optionalTextOf(data, u"barcode"_s);
        line.sku = optionalTextOf(data, u"sku"_s);
        line.systemStock = numberOf(data, u"stock"_s);
        line.unitCost = numberOf(data, u"costPriceInPrimaryCurrency"_s);
        lines.append(std::move(line));
        return lines;
    }
    for (const DocumentSnapshot &variant : variants) {
        const QVariantMap v = variant.data().value_or(QVariantMap{});
        InventoryCountItem line = base();
        // Barcode and SKU fall back to the product's when the variant has none. Stock and cost do
        // not: a variant without them gets 0, since the product's figures are not that variant's.
        line.barcode = optionalTextOf(v, u"barcode"_s);
        if (!line.barcode)
            line.barcode = optionalTextOf(data, u"barcode"_s);
        line.sku = optionalTextOf(v, u"sku"_s);
        if (!line.sku)
            line.sku = optionalTextOf(data, u"sku"_s);
        line.systemStock = numberOf(v, u"stock"_s);
        line.unitCost = numberOf(v, u"costPriceInPrimaryCurrency"_s);
        line.variantId = variant.id();
        line.variantName = textOf(v, u"name"_s);
        lines.append(std::move(line));
    }
    return lines;
}

QCoro::Task<std::optional<QString>> InventoryCountController::startNewSession(QString name, QString shopId)
{
    setLoading(true);
    leaveActive();
    try {
        // A count is started during an outage too: from this machine's catalogue when the cloud's
        // can't be read.
        QList<DocumentSnapshot> products;
        bool fromHere = false;
        try {
            products = co_await m_services.repository->productDocuments(shopId);
        } catch (const std::exception &e) {
            qCWarning(lcCountController) << "the cloud's products were not read; the count starts from this machine's:"
                                         << e.what();
            products = m_services.repository->localProductDocuments(shopId);
            fromHere = true;
        }
        QList<DocumentSnapshot> ghosts;
        QList<InventoryCountItem> items;
        for (const DocumentSnapshot &product : products) {
            // Products whose id has the UUID format are kept out of the count and collected for
            // deletion, whatever their other fields say.
            if (DataValidator::isUuidFormat(product.id())) {
                ghosts.append(product);
                continue;
            }
            const QVariantMap data = product.data().value_or(QVariantMap{});
            // A deleted product has no stock to count, and applying a count to it would give it some.
            if (isFalse(data, u"isActive"_s) || isTrue(data, u"isDeleted"_s))
                continue;
            QList<DocumentSnapshot> variants;
            // Variants come from the same source as the products, so one count does not mix cloud
            // and local stock figures. A failed variant read ends the start instead of leaving
            // lines out.
            if (isTrue(data, u"hasVariants"_s)) {
                if (fromHere)
                    variants = m_services.repository->localVariantDocuments(shopId, product.id());
                else
                    variants = co_await m_services.repository->variantDocuments(shopId, product.id());
            }
            items += linesOf(product, variants);
        }
        if (!ghosts.isEmpty())
            co_await _purgeGhostProducts(shopId, ghosts);

        InventoryCountSession session;
        session.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        session.shopId = shopId;
        session.name = name;
        session.startedAt = m_clock.now();
        session.status = InventoryCountSession::kInProgress;
        InventoryCountSummary summary;
        // This counts lines, not products: two plain products and one with three variants give 5.
        summary.totalProducts = static_cast<int>(items.size());
        session.summary = summary;
        session.items = std::move(items);
        // Queued before it is activated, so if queueing throws, no session without a stored
        // counterpart becomes active.
        m_services.repository->queueNewSession(session);

        activate(std::move(session));
        setLoading(false);
        // A copy: QCoro moves from what co_return is given.
        QString id = m_state.activeSession->id;
        co_return id;
    } catch (const std::exception &e) {
        failWith(e, "starting a count");
    }
    co_return std::nullopt;
}

// Deletions are only queued, one by one. A failure is logged and the next product is tried, so
// cleaning up cannot stop a count from starting.
QCoro::Task<void> InventoryCountController::_purgeGhostProducts(QString shopId, QList<DocumentSnapshot> ghostDocuments)
{
    for (const DocumentSnapshot &ghost : std::as_const(ghostDocuments)) {
        try {
            m_services.repository->queueGhostDelete(shopId, ghost.id());
        } catch (const std::exception &e) {
            qCWarning(lcCountController) << "the stray product" << ghost.id() << "was not queued for deletion:" << e.what();
        }
    }
    co_return;
}

// ---- counting ----

void InventoryCountController::updateItemCount(const QString &productId, const std::optional<QString> &variantId,
                                               double countedStock)
{
    if (!m_state.activeSession)
        return;
    InventoryCountSession &session = *m_state.activeSession;
    if (session.isClosed())
        return fail(kClosedCount);
    if (!isWholeQuantity(countedStock))
        return fail(kWholeQuantity);
    const QList<qsizetype> lines = m_lineIndex.value(lineKey(productId, variantId));
    // All matching lines are checked before any is changed, so a refusal leaves the count as it
    // was. Lines are applied from the front, hence a position below the applied count is already
    // done.
    for (const qsizetype at : lines) {
        if (at < session.appliedLineCount)
            return fail(kLineApplied);
    }
    const Timestamp now = m_clock.now();
    for (const qsizetype at : lines) {
        InventoryCountItem &item = session.items[at];
        // With a system stock of 10, a count of 7 and a unit cost of 2.5, the variance is -3 and
        // its value -7.5. The figures entry must follow the line, because the summary below is
        // rebuilt from the figures alone.
        const double variance = countedStock - item.systemStock;
        item = item.copyWith(countedStock, variance, item.unitCost * variance, now);
        m_figures[at] = {item.variance, item.varianceValue, true};
    }
    InventoryCountSummary summary;
    for (const LineFigures &f : std::as_const(m_figures))
        summary.addLine(f.counted, f.variance, f.varianceValue);
    session.summary = summary;
    session.hasUnsentEntries = true;
    m_state.error.reset();
    // A pending write is not restarted by further entries. Steady counting therefore cannot keep
    // pushing it back, and one write takes in everything entered during the delay.
    if (!m_localWrite.isActive())
        m_localWrite = m_clock.callAfter(kLocalWriteDelay, this, [this] { flushLocalCopy(); });
    Q_EMIT stateChanged();
}

void InventoryCountController::setSearchQuery(const std::optional<QString> &query)
{
    m_state.searchQuery = query;
    Q_EMIT stateChanged();
}

QList<InventoryCountItem> InventoryCountController::filteredItems() const
{
    if (!m_state.activeSession)
        return {};
    const QList<InventoryCountItem> &items = m_state.activeSession->items;
    if (!m_state.searchQuery || m_state.searchQuery->isEmpty())
        return items;
    QList<InventoryCountItem> out;
    for (const qsizetype at : filteredLines())
        out.append(items[at]);
    return out;
}

// Returns positions in the session's full line list, in order; without a query that is every
// position from 0 up. The query is lowercased to match the search texts, which were lowercased
// when they were built.
QList<qsizetype> InventoryCountController::filteredLines() const
{
    QList<qsizetype> out;
    if (!m_state.activeSession)
        return out;
    const qsizetype count = m_state.activeSession->items.size();
    if (!m_state.searchQuery || m_state.searchQuery->isEmpty()) {
        out.resize(count);
        std::iota(out.begin(), out.end(), qsizetype(0));
        return out;
    }
    const QString query = m_state.searchQuery->toLower();
    for (qsizetype i = 0; i < count; ++i) {
        if (m_searchText[i].contains(query))
            out.append(i);
    }
    return out;
}

// ---- saving, completing, cancelling ----

QCoro::Task<void> InventoryCountController::saveProgress(QString shopId)
{
    Q_UNUSED(shopId)
    if (!m_state.activeSession)
        co_return;
    if (m_state.activeSession->isClosed())
        co_return fail(kClosedCount);
    // The pending local write is dropped because the queued progress takes its place. Should
    // queueing fail, the unsent flag stays set, so leaving the count tries again.
    m_localWrite.cancel();
    try {
        m_services.repository->queueProgress(*m_state.activeSession);
        m_state.activeSession->hasUnsentEntries = false;
        m_state.error.reset();
        Q_EMIT stateChanged();
    } catch (const std::exception &e) {
        qCWarning(lcCountController) << "saving count" << m_state.activeSession->id << "failed:" << e.what();
        fail(ErrorMapper::getFriendlyMessage(e));
    }
}

// Returns true only when the count ended up closed by this call. A second call while one is
// running returns false without a message. After a failure the applied line count keeps the last
// finished step, so calling again resumes from there.
QCoro::Task<bool> InventoryCountController::completeAndApplyAdjustments(QString shopId)
{
    Q_UNUSED(shopId)
    if (!m_state.activeSession || m_completing)
        co_return false;
    // The stored copy may be further along than this one (another visit of the screen).
    if (const auto stored = m_services.repository->localCopy(m_state.activeSession->shopId, m_state.activeSession->id)) {
        // Taking over the stored progress keeps lines that were already applied from being applied
        // a second time. Only status, completion time and applied count are taken; the lines
        // themselves stay as they are here.
        if (stored->isClosed() || stored->appliedLineCount > m_state.activeSession->appliedLineCount) {
            m_state.activeSession->status = stored->status;
            m_state.activeSession->completedAt = stored->completedAt;
            m_state.activeSession->appliedLineCount = stored->appliedLineCount;
        }
    }
    if (m_state.activeSession->isClosed()) {
        fail(kClosedCount);
        co_return false;
    }
    m_completing = true;
    setLoading(true);
    m_localWrite.cancel();
    bool applied = false;
    try {
        InventoryCountSession &session = *m_state.activeSession;
        // The cloud's copy of the lines is the one applied.
        if (session.hasUnsentEntries) {
            m_services.repository->queueProgress(session);
            session.hasUnsentEntries = false;
        }
        // Each pass applies the lines from the applied count up to the end the repository chooses.
        // For 1000 lines and ends of 400, 800 and 1000, only the third pass is marked last. The
        // loop stops on the status returned by the repository, not on the line count, and the
        // signal after each pass lets listeners show progress.
        while (!m_state.activeSession->isClosed()) {
            const qsizetype from = m_state.activeSession->appliedLineCount;
            const qsizetype end =
                m_services.repository->nextStepEnd(m_state.activeSession->shopId, m_state.activeSession->items, from);
            const bool last = end >= m_state.activeSession->items.size();
            const InventoryCountSession after = co_await m_services.repository->applyStep(*m_state.activeSession, end, last);
            m_state.activeSession->appliedLineCount = after.appliedLineCount;
            m_state.activeSession->status = after.status;
            m_state.activeSession->completedAt = after.completedAt;
            Q_EMIT stateChanged();
        }
        applied = true;
        setLoading(false);
    } catch (const std::exception &e) {
        failWith(e, "completing the count");
    }
    m_completing = false;
    co_return applied;
}

QCoro::Task<void> InventoryCountController::cancelSession(QString shopId, QString sessionId)
{
    try {
        std::optional<InventoryCountSession> target;
        // The active session is used as it stands, including entries not yet sent; any other count
        // has to be fetched first. One that is not found ends the call quietly.
        if (m_state.activeSession && m_state.activeSession->id == sessionId)
            target = m_state.activeSession;
        else
            target = co_await m_services.repository->fetchSession(shopId, sessionId);
        if (!target)
            co_return;
        // Refusing during completion also keeps the active session from being cleared while the
        // steps are still reading and updating it.
        if (target->isClosed() || m_completing)
            co_return fail(kClosedCount);
        m_services.repository->queueCancellation(*target);
        // Checked again because the active session may have changed while the other one was being
        // fetched. The session is dropped without queueing its progress, as the cancellation was
        // queued with this copy.
        if (m_state.activeSession && m_state.activeSession->id == sessionId) {
            m_localWrite.cancel();
            activate(std::nullopt);
        }
        Q_EMIT stateChanged();
    } catch (const std::exception &e) {
        qCWarning(lcCountController) << "cancelling count" << sessionId << "failed:" << e.what();
        fail(ErrorMapper::getFriendlyMessage(e));
        co_return;
    }
    // Reached only after a queued cancellation. The reload refreshes the list and reports its own
    // failure separately.
    co_await loadSessions(shopId);
}

const Provider<InventoryCountController> inventoryCountControllerProvider{
    "inventoryCountControllerProvider", [](ProviderContainer &c) {
        // Only a bare pointer to the clock is handed over, so the clock must live as long as the
        // controller.
        InventoryCountController::Services services{c.read(inventoryCountRepositoryProvider), c.read(clockProvider).get()};
        return std::make_shared<InventoryCountController>(std::move(services));
    }};

} // namespace norvale
