/*
 * Shows one supplier's cash movements, newest first, under a card with his debt, and lets the user
 * pay him. The feed reads the movements from the cash journal's box, collects the box's change
 * notices and, after a short quiet time, patches or rereads its list; the screen redraws at each
 * changed() signal. A separate stream keeps the supplier's own record fresh, and a new name there
 * replaces the feed. A payment goes from the dialog into a coroutine that runs the drawer's
 * prompt; that code never touches the list, which learns of new movements through the box.
 */
#include "features/suppliers/presentation/supplier_transaction_records_screen.h"

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/parallel_slices.h"
#include "core/data/stored_text_search.h"
#include "core/services/box_watch.h"
#include "core/services/local_storage_service.h"
#include "core/storage/box_store.h"
#include "features/cash_drawer/data/cash_movement_repository.h"
#include "features/suppliers/application/supplier_account_rules.h"
#include "features/suppliers/data/supplier_repository.h"
#include "features/suppliers/presentation/supplier_payment_dialogs.h"
#include "shared/features/role_guard.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/currency_formatter.h"
#include "shared/utils/error_mapper.h"
#include "shared/utils/number_text.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/record_list_model.h"
#include "shared/widgets/tavo_control_panel.h"
#include "shared/widgets/unified_loading.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcSupplierRecords, "norvale.suppliers.records")

namespace norvale {

// ---- the feed ----

SupplierTransactionsFeed::SupplierTransactionsFeed(std::shared_ptr<CashMovementRepository> movements,
                                                   LocalStorageService *store, Clock &clock, Key key, QObject *parent)
    : QObject(parent), m_repository(std::move(movements)), m_clock(clock), m_key(std::move(key))
{
    // The first read runs inside the constructor, so the feed already holds its list or its error
    // when the constructor returns.
    loadNow(true);
    // Without a store nothing is watched, and the list is read again only through retry().
    if (store) {
        m_watch = store->watchBox(CashMovementRepository::kBox);
        // An entry's notice only notes its key; the reading waits for the box's changed() notice
        // and the delay after it. Once the set holds kMostChangesApplied keys, the next notice
        // asks for a whole reload instead of growing the set.
        connect(m_watch.get(), &BoxWatch::entryChanged, this, [this](const QString &entry) {
            if (m_changed.size() < kMostChangesApplied)
                m_changed.insert(entry);
            else
                m_wholeReload = true;
        });
        connect(m_watch.get(), &BoxWatch::changed, this, &SupplierTransactionsFeed::scheduleReload);
    }
}

// A reload still waiting must not run on a destroyed feed.
SupplierTransactionsFeed::~SupplierTransactionsFeed()
{
    m_pending.cancel();
}

namespace {

// The whole load and the patches share this test, so a movement can't be in the list by one path
// and out by the other.
bool isShown(const CashMovement &movement, const SupplierTransactionsFeed::Key &key)
{
    return movement.shopId == key.shopId && isSupplierMovement(movement, key.supplierId, key.supplierName);
}

// Newest first, equal times by id from the last: the reverse of the journal's order.
bool shownBefore(const CashMovement &a, const CashMovement &b)
{
    if (a.createdAt != b.createdAt)
        return b.createdAt < a.createdAt;
    // A missing id counts as empty text and so comes last among equal times; with ids "a" and "b"
    // at one time, "b" is shown first.
    return b.id.value_or(QString()) < a.id.value_or(QString());
}

// One movement of the journal as the repository's reader makes it from its stored value; none
// (logged) when the value is no movement, as the journal's listings leave such an entry out.
std::optional<CashMovement> readMovement(const CashMovementRepository &movements, const QString &key,
                                         const QVariant &stored)
{
    try {
        // Thrown only to reach the handler below, so a value that is no map is logged and dropped
        // just like a map that does not parse.
        if (stored.typeId() != QMetaType::QVariantMap)
            throw FormatError(u"not a map"_s);
        return CashMovement::fromMap(*static_cast<const QVariantMap *>(stored.constData()), key, movements.clock());
    } catch (const std::exception &e) {
        qCWarning(lcSupplierRecords) << "left out unreadable movement" << key << ":" << e.what();
    }
    return std::nullopt;
}

} // namespace

// Works in three steps: a snapshot of the box, a filter run on several threads that marks
// candidates, and a pass on the calling thread that parses, checks and sorts them. One unreadable
// entry is logged and left out; it does not fail the load.
QList<CashMovement> SupplierTransactionsFeed::load(const CashMovementRepository &movements, const Key &key)
{
    QList<CashMovement> mine;
    // Without a shop or a supplier id nothing can belong to the supplier, so the answer is an
    // empty list and not an error.
    if (key.shopId.isEmpty() || key.supplierId.isEmpty())
        return mine;
    // After a start the journal's entries are still bytes: an entry whose bytes can name neither
    // the supplier's id nor his payment reason is passed over unread, the others are judged by
    // their stored fields, and only the supplier's few among hundreds of thousands are read whole.
    const SupplierMovementRule rule(key.supplierId, key.supplierName);
    const StoredTextSearch byId(key.supplierId);
    // With no name there is no prefix to search for, and the byte test below then goes by the id
    // alone.
    const QString prefix = key.supplierName.isEmpty() ? QString() : supplierPaymentReasonPrefix(key.supplierName);
    const StoredTextSearch byReason(prefix);
    const QString shopKey = u"shopId"_s;
    const QString relatedKey = u"relatedDocumentId"_s;
    const QString reasonKey = u"reason"_s;
    const QStringList fieldNames{shopKey, relatedKey, reasonKey};
    // Whether the stored fields (the whole value, or those three) are of the supplier's.
    const auto selected = [&](const QVariant &stored) {
        if (stored.typeId() != QMetaType::QVariantMap)
            return false;
        // One pass over the stored fields, names told apart by their length first.
        const QVariantMap &fields = *static_cast<const QVariantMap *>(stored.constData());
        // Stays false when the shop field is absent, so an entry without a shop is refused. The
        // two views below point into the stored map and are used up before this call returns,
        // while the map is still alive.
        bool ofShop = false;
        std::optional<QStringView> related;
        std::optional<QStringView> reason;
        for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
            const QString &name = it.key();
            // Absent, null or anything but text is no text, as the movement's reader has it.
            const bool isText = it->typeId() == QMetaType::QString;
            // Only names of 6 or 17 letters are compared as text; a 9-letter name costs three
            // comparisons of numbers and nothing more.
            if (name.size() == shopKey.size() && name == shopKey)
                ofShop = isText && *static_cast<const QString *>(it->constData()) == key.shopId;
            else if (name.size() == reasonKey.size() && name == reasonKey && isText)
                reason = *static_cast<const QString *>(it->constData());
            else if (name.size() == relatedKey.size() && name == relatedKey && isText)
                related = *static_cast<const QString *>(it->constData());
        }
        return ofShop && rule.matches(related, reason);
    };

    const std::shared_ptr<Box> box = movements.localStorage().box(CashMovementRepository::kBox);
    // The mirror as it is now, held for the walk: the slots point into it rather than copy it.
    const Box::Snapshot mirror = box->snapshot();
    // One entry of the box, with either `value` or `encoded` set and the other null. The pointers
    // lead into `mirror`, which must outlive the slots; the last three fields are what the worker
    // threads write.
    struct Slot {
        const QString *key;
        const QVariant *value;        // an entry the box has decoded
        const QByteArray *encoded;    // the bytes of one it has not
        QVariant stored;              // the whole value of a taken entry
        bool taken = false;
        QString error;
    };
    std::vector<Slot> slots;
    // Reserving for both maps at once avoids moving the slots while the loops below fill them.
    slots.reserve(static_cast<std::size_t>(mirror.entries.size() + mirror.undecoded.size()));
    for (auto it = mirror.entries.cbegin(); it != mirror.entries.cend(); ++it)
        slots.push_back({&it.key(), &it.value(), nullptr, QVariant(), false, QString()});
    for (auto it = mirror.undecoded.cbegin(); it != mirror.undecoded.cend(); ++it)
        slots.push_back({&it.key(), nullptr, &it.value(), QVariant(), false, QString()});
    // Each slot reads only itself, so the journal is judged on several threads.
    forEachSlice(slots.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            Slot &slot = slots[i];
            // An error is kept as text in its own slot, so one bad entry does not end its slice,
            // and the logging is left to the calling thread.
            try {
                if (slot.value) {
                    if (selected(*slot.value)) {
                        slot.stored = *slot.value;
                        slot.taken = true;
                    }
                    continue;
                }
                const QByteArray &encoded = *slot.encoded;
                // An entry is passed over when its bytes can't hold the id and also can't hold the
                // reason's beginning. A hit only means "may hold", so the fields are still decoded
                // and compared after it.
                if (!byId.mayHoldText(encoded) && (prefix.isEmpty() || !byReason.mayHoldPart(encoded)))
                    continue;
                const std::optional<QVariantMap> fields = box->decodeStoredFields(encoded, fieldNames);
                // A value that is no map is no movement; the whole read below says so.
                if (fields && !selected(QVariant(*fields)))
                    continue;
                // Whole decoding is the costly step, so it comes last, for entries that passed
                // both the byte test and the field test or whose fields could not be given.
                slot.stored = box->decodeStored(encoded);
                slot.taken = true;
            } catch (const std::exception &e) {
                slot.error = QString::fromUtf8(e.what());
            }
        }
    });

    // The journal's window over every time a movement can carry, oldest first (equal times by
    // key); the page shows the newest first.
    const Timestamp from(0, 0);
    // The lower end is included and the upper end is not: a movement exactly at `from` is kept,
    // one exactly at `until` is left out.
    const Timestamp until(253'402'300'799, 0);
    std::vector<std::pair<std::pair<Timestamp, QString>, CashMovement>> found;
    for (const Slot &slot : slots) {
        if (!slot.error.isEmpty()) {
            qCWarning(lcSupplierRecords) << "left out unreadable movement" << *slot.key << ":" << slot.error;
            continue;
        }
        if (!slot.taken)
            continue;
        // The same reader as for single changes, so an entry gives the same movement whether it
        // comes with a whole load or a patch.
        std::optional<CashMovement> movement = readMovement(movements, *slot.key, slot.stored);
        // The threads only picked candidates from stored fields; isShown() decides on the parsed
        // movement.
        if (!movement || movement->createdAt < from || !(movement->createdAt < until) || !isShown(*movement, key))
            continue;
        // The time and the key are copied into a pair of their own, so sorting does not need to
        // look into the movements.
        found.push_back({{movement->createdAt, *slot.key}, std::move(*movement)});
    }
    // Sorted oldest first and then walked backwards. Entries "a" and "b" at time 5 and "c" at time
    // 9 sort as a, b, c and are shown as c, b, a. applyChanges() relies on this order for its
    // binary search.
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    mine.reserve(static_cast<qsizetype>(found.size()));
    for (auto it = found.rbegin(); it != found.rend(); ++it)
        mine.append(std::move(it->second));
    return mine;
}

// Patches the shown list with the entries noted since the last reload. False means it did nothing,
// because there is no list yet or a whole reload is asked for, and loadNow() then reads
// everything.
bool SupplierTransactionsFeed::applyChanges()
{
    if (!m_movements || m_wholeReload)
        return false;
    // The set is emptied before the work, so these keys are lost if a step below throws; that is
    // why loadNow() asks for a whole reload after a failure.
    const QSet<QString> changed = std::exchange(m_changed, {});
    // The work is done on a copy, so a failure halfway leaves the shown list as it was.
    QList<CashMovement> next = *m_movements;
    // Each changed entry is first taken out and then put back below if it still belongs.
    // Additions, edits and deletions thus share one path, and an edited movement can't appear
    // twice. This depends on a movement's id being its entry's key.
    next.removeIf([&changed](const CashMovement &m) { return changed.contains(m.id.value_or(QString())); });
    const std::shared_ptr<Box> box = m_repository->localStorage().box(CashMovementRepository::kBox);
    for (const QString &entry : changed) {
        const QVariant stored = box->get(entry);
        // Gone, unreadable or no longer the supplier's: it stays out.
        if (!stored.isValid())
            continue;
        const std::optional<CashMovement> movement = readMovement(*m_repository, entry, stored);
        if (!movement || !isShown(*movement, m_key))
            continue;
        // A binary search finds the place, so the list needs no new sort: with times 9, 5 and 2
        // shown, a movement of time 7 goes between 9 and 5.
        next.insert(std::upper_bound(next.begin(), next.end(), *movement, shownBefore), *movement);
    }
    m_movements = std::move(next);
    return true;
}

// Runs every read, the first one, reloads and retries alike. `first` forces a whole read and lets
// a failure replace the list with an error; other calls try the cheap patch first.
void SupplierTransactionsFeed::loadNow(bool first)
{
    // Counts tries, including those that fail or only patch the list.
    ++m_loads;
    try {
        // A missing repository takes the same path as a failed read, so the page shows its error
        // state.
        if (!m_repository)
            throw AppError(u"no cash movements to read"_s);
        // A reload after a few changes applies them to the list shown; a first load, a retry or
        // a burst too large to follow one by one reads the supplier's movements again.
        if (first || !applyChanges()) {
            // A whole read already covers the noted changes, so their keys are dropped and not
            // applied a second time.
            m_changed.clear();
            m_wholeReload = false;
            m_movements = load(*m_repository, m_key);
        }
        m_error.clear();
    } catch (const std::exception &e) {
        qCWarning(lcSupplierRecords) << "the supplier's movements could not be read:" << e.what();
        // A reload that fails keeps the list shown; only a first load shows the error. The next
        // reload reads the whole list again.
        m_wholeReload = true;
        // Resetting the list is what tells showFeed() to show the error, since it goes by the
        // missing list and not by the text.
        if (first || !m_movements) {
            m_movements.reset();
            m_error = ErrorMapper::getMessageAsShown(e, SupplierTransactionRecordsScreen::kFailed);
        }
    }
    // Sent after failures too, so that the screen can move to its error state.
    Q_EMIT changed();
}

// Each notice starts the wait again: with the delay of 150 ms, notices at 0, 100 and 200 ms lead
// to a single reload at 350 ms.
void SupplierTransactionsFeed::scheduleReload()
{
    // Only the last notice of a burst reloads, 150 ms after it.
    m_pending.cancel();
    m_pending = m_clock.callAfter(kDebounce, this, [this] { loadNow(false); });
}

// The old list is dropped first, so a retry that fails shows the error again and not old
// movements. A waiting reload is cancelled because this read covers it.
void SupplierTransactionsFeed::retry()
{
    m_pending.cancel();
    m_movements.reset();
    m_error.clear();
    loadNow(true);
}

// ---- the cards ----

class SupplierTransactionsModel : public RecordListModel<CashMovement> {
public:
    explicit SupplierTransactionsModel(QObject *parent)
        : RecordListModel(&SupplierTransactionRecordsScreen::cardTitle, parent)
    {
    }
};

namespace {

const QColor kOrange(0xE65100);
const QColor kPurple(0x6A1B9A);

// An absent reason and an empty one count alike. Both sizeHint() and paint() ask here, so a row
// has room for the note exactly when one is drawn.
bool hasReason(const CashMovement &m)
{
    return m.reason && !m.reason->isEmpty();
}

// Takes the movements from the model by row number instead of through item roles, so it only works
// for a view showing this same model.
class TransactionCardDelegate : public QStyledItemDelegate {
public:
    TransactionCardDelegate(SupplierTransactionsModel *model, QObject *parent) : QStyledItemDelegate(parent), m_model(model)
    {
    }

    // These heights must agree with the offsets in paint(). The card is 10 px lower than its row,
    // so 118 gives a card of 108: the note starts at 62, is 36 high and ends at 98, leaving 10
    // below it. Without a note the card is 68 high.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool note = index.row() < m_model->records().size() && hasReason(m_model->records().at(index.row()));
        return {option.rect.width(), note ? 118 : 78};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // A row the model no longer has is left unpainted instead of reading past the end of the
        // records.
        if (index.row() >= m_model->records().size())
            return;
        const CashMovement &m = m_model->records().at(index.row());
        const bool payment = m.type == CashMovementType::purchasePayment;
        const QColor accent = payment ? kOrange : kPurple;
        const bool rtl = option.direction == Qt::RightToLeft;
        // The view uses one painter for all rows, so the fonts, pens and brushes set here must not
        // reach the next card.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect card = option.rect.adjusted(12, 5, -12, -5);
        QPainterPath path;
        path.addRoundedRect(card, 10, 10);
        painter->fillPath(path, option.palette.base());
        QColor border = accent;
        border.setAlpha(110);
        painter->setPen(QPen(border, 1));
        painter->drawPath(path);

        // Rectangles given to a painter are not mirrored for a right-to-left window, so each
        // placement below is worked out for both directions.
        const QRect tile = rtl ? QRect(card.right() - 12 - 40, card.top() + 12, 40, 40)
                               : QRect(card.left() + 12, card.top() + 12, 40, 40);
        QColor tint = accent;
        tint.setAlpha(32);
        painter->setPen(Qt::NoPen);
        painter->setBrush(tint);
        painter->drawEllipse(tile);
        // A payment gets the arrow. Of the others, one whose reason holds the Arabic or the
        // English word for purchase gets the cart, and the rest, including those with no reason,
        // get the receipt.
        const QString icon = payment ? u"arrow_upward"_s
                                     : (hasReason(m) && (m.reason->contains(u"شراء"_s) || m.reason->contains(u"purchase"_s))
                                            ? u"shopping_cart"_s
                                            : u"receipt"_s);
        painter->setFont(AppFonts::iconFont(22));
        painter->setPen(accent);
        painter->drawText(tile, Qt::AlignCenter, MaterialIcons::glyph(icon));

        const Qt::Alignment start = Qt::AlignVCenter | (rtl ? Qt::AlignRight | Qt::AlignAbsolute : Qt::AlignLeft);
        const Qt::Alignment end = Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight | Qt::AlignAbsolute);
        const QFont base = option.font;
        QFont bold = base;
        bold.setBold(true);
        const QString amount = SupplierTransactionRecordsScreen::cardAmount(m);
        // Measured in the bold font because it is drawn in bold; the plain font would give too
        // narrow a box.
        const int amountWidth = QFontMetrics(bold).horizontalAdvance(amount) + 8;
        const QRect amountRect = rtl ? QRect(card.left() + 12, card.top() + 12, amountWidth, 40)
                                     : QRect(card.right() - 12 - amountWidth, card.top() + 12, amountWidth, 40);
        painter->setFont(bold);
        painter->setPen(accent.darker(115));
        painter->drawText(amountRect, end, amount);

        // The title takes what the icon and the amount leave. Left to right on a card 400 px wide
        // from 0, with an amount width of 92, the icon ends at 51 and the amount starts at 295, so
        // the title starts at 61 and is 226 wide.
        const QRect text = rtl ? QRect(amountRect.right() + 8, card.top() + 10, tile.left() - 10 - amountRect.right() - 8, 22)
                               : QRect(tile.right() + 10, card.top() + 10, amountRect.left() - 8 - tile.right() - 10, 22);
        painter->setPen(option.palette.text().color());
        painter->drawText(text, start, SupplierTransactionRecordsScreen::cardTitle(m));
        painter->setFont(base);
        painter->setPen(option.palette.placeholderText().color().darker(150));
        painter->drawText(text.translated(0, 22), start, SupplierTransactionRecordsScreen::cardTime(m));

        if (hasReason(m)) {
            // The offset of 62 is the icon's 12 from the top, its height of 40 and a gap of 10.
            const QRect note = QRect(card.left() + 12, card.top() + 62, card.width() - 24, 36);
            QPainterPath notePath;
            notePath.addRoundedRect(note, 6, 6);
            painter->fillPath(notePath, QColor(0xF5F5F5));
            painter->setPen(QColor(0x424242));
            // The 28 px on each side hold the 20 px icon, which stands 4 px from the edge, and a
            // gap of 4 px. Keeping both sides equal lets one rectangle serve both directions.
            const QRect noteText = note.adjusted(28, 0, -28, 0);
            const QRect noteIcon = rtl ? QRect(note.right() - 24, note.top(), 20, note.height())
                                       : QRect(note.left() + 4, note.top(), 20, note.height());
            painter->setFont(AppFonts::iconFont(16));
            painter->drawText(noteIcon, Qt::AlignCenter, MaterialIcons::glyph(u"notes"_s));
            painter->setFont(base);
            // The note has one line of room, so a longer reason is cut to this width and ends in
            // an ellipsis.
            painter->drawText(noteText, start, QFontMetrics(base).elidedText(*m.reason, Qt::ElideRight, noteText.width()));
        }
        painter->restore();
    }

private:
    SupplierTransactionsModel *m_model;
};

} // namespace

// ---- the screen ----

SupplierTransactionRecordsScreen::SupplierTransactionRecordsScreen(SupplierScreensServices services, Supplier supplier,
                                                                   QWidget *parent)
    : QWidget(parent), m_services(std::move(services)), m_current(std::move(supplier))
{
    setObjectName(u"SupplierTransactionRecordsScreen"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The guard is given buildPage() as a factory and not a finished page, so the page and its
    // widgets can be absent while this screen exists. That is why the methods below test their
    // pointers first.
    m_guard = new RoleGuard(m_services.employee, m_services.account, m_services.shop,
                            {EmployeeRole::owner, EmployeeRole::manager},
                            [this](QWidget *p) { return buildPage(p); }, this);
    connect(m_guard, &RoleGuard::backRequested, this, [this] { leaveSupplierPage(this); });
    layout->addWidget(m_guard);
}

// A payment may still be waiting for its answer. Its coroutine shares the flag behind m_alive and
// looks at it before touching the screen again, so the flag must turn false here.
SupplierTransactionRecordsScreen::~SupplierTransactionRecordsScreen()
{
    *m_alive = false;
    m_subscription.cancel();
}

QString SupplierTransactionRecordsScreen::cardTitle(const CashMovement &movement)
{
    return movement.type == CashMovementType::purchasePayment ? u"دفعة مورد"_s : u"معاملة مورد"_s;
}

// Dinars win when they are above 0; otherwise the dollar amount is shown with two decimals. A
// movement of 0 dinars and 12.5 dollars reads "12.50 $", and one with neither shows zero dollars.
QString SupplierTransactionRecordsScreen::cardAmount(const CashMovement &movement)
{
    if (movement.amountIqd > 0)
        return number_text::fixed(movement.amountIqd, 0) + u" د.ع"_s;
    return number_text::fixed(movement.amountUsd, 2) + u" $"_s;
}

QString SupplierTransactionRecordsScreen::cardTime(const CashMovement &movement)
{
    return ShopDateUtils::toIraqTime(movement.createdAt.toDateTime()).toString(u"dd/MM/yyyy - HH:mm"_s);
}

// The widgets are made first and the two data sources started last, because showFeed() and
// updateCard() write into those widgets.
QWidget *SupplierTransactionRecordsScreen::buildPage(QWidget *parent)
{
    auto *page = new QWidget(parent);
    m_page = page;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QWidget *back = TavoControlPanel::actionButton(u"arrow_forward"_s, u"رجوع"_s, [this] { leaveSupplierPage(this); });
    back->setObjectName(u"supplierRecordsBack"_s);
    TavoControlPanel::Settings header;
    header.title = u"سجل المعاملات - "_s + m_current.name;
    header.icon = u"receipt_long"_s;
    header.leading = back;
    header.background = QColor(0xE65100);
    auto *bar = new TavoControlPanel(header, page);
    m_title = bar->titleLabel();
    layout->addWidget(bar);
    layout->addWidget(_buildSupplierInfoCard(page));
    // Room under the list for the floating button, so it never hides the last card.
    auto *listHolder = new QWidget(page);
    auto *listLayout = new QVBoxLayout(listHolder);
    listLayout->setContentsMargins(0, 0, 0, 68);
    listLayout->addWidget(_buildTransactionsList(listHolder));
    layout->addWidget(listHolder, 1);

    // The button is a child of the page but in no layout, so it can float over the list;
    // placeButton() has to position it by hand.
    m_add = new QPushButton(MaterialIcons::icon(u"add"_s, Qt::white, 20), u"إضافة دفعة"_s, page);
    m_add->setObjectName(u"supplierAddPayment"_s);
    m_add->setStyleSheet(u"QPushButton { background: #BF360C; color: white; border-radius: 22px; padding: 10px 20px; font-weight: bold; }"
                         u"QPushButton:disabled { background: rgba(191,54,12,150); }"_s);
    m_add->setFixedHeight(44);
    m_add->raise();
    connect(m_add, &QPushButton::clicked, this, [this] { _showAddPaymentDialog(); });

    // The page can go before the screen does. Its child widgets die with it, so the pointers to
    // them are cleared for the null tests elsewhere. The feed belongs to the screen and not to the
    // page, so it has to be deleted here.
    connect(page, &QObject::destroyed, this, [this] {
        m_subscription.cancel();
        m_title = m_name = m_phone = m_debt = nullptr;
        m_body = nullptr;
        m_view = nullptr;
        m_model = nullptr;
        m_add = nullptr;
        m_retry = nullptr;
        m_errorText = nullptr;
        delete m_feed;
        m_feed = nullptr;
    });
    _supplierDocStreamProvider();
    _supplierTransactionsStreamProvider();
    // The page has not been laid out yet at this point, so the button is placed once control is
    // back in the event loop. With the page as context, the call is dropped if the page is
    // destroyed first.
    QTimer::singleShot(0, page, [this] { placeButton(); });
    return page;
}

void SupplierTransactionRecordsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeButton();
}

// Works in the page's own coordinates, since the button is its child. On a page 400 px wide, a
// button of 120 px stands at 260 in a right-to-left window and at 20 in the other direction, 20 px
// from the edge either way.
void SupplierTransactionRecordsScreen::placeButton()
{
    if (!m_add || !m_page)
        return;
    m_add->adjustSize();
    const QSize size = m_add->sizeHint();
    const int y = m_page->height() - size.height() - 20;
    // The start side of the bottom: the right in a right-to-left window.
    const int x = m_page->layoutDirection() == Qt::RightToLeft ? m_page->width() - size.width() - 20 : 20;
    m_add->setGeometry(x, y, size.width(), size.height());
    m_add->raise();
}

QWidget *SupplierTransactionRecordsScreen::_buildSupplierInfoCard(QWidget *parent)
{
    auto *holder = new QWidget(parent);
    auto *outer = new QVBoxLayout(holder);
    outer->setContentsMargins(12, 12, 12, 4);
    auto *box = new QFrame(holder);
    box->setObjectName(u"supplierRecordsCard"_s);
    box->setStyleSheet(u"QFrame#supplierRecordsCard { background: palette(base); border: 1px solid palette(mid); border-radius: 12px; }"
                       u"QFrame#supplierRecordsCard QLabel { border: none; }"_s);
    auto *line = new QHBoxLayout(box);
    auto *icon = new QLabel(box);
    icon->setPixmap(MaterialIcons::icon(u"business"_s, kOrange, 28).pixmap(28, 28));
    line->addWidget(icon);
    auto *column = new QVBoxLayout;
    m_name = new QLabel(box);
    m_name->setObjectName(u"supplierRecordsName"_s);
    QFont bold = m_name->font();
    bold.setBold(true);
    m_name->setFont(bold);
    column->addWidget(m_name);
    m_phone = new QLabel(box);
    m_phone->setObjectName(u"supplierRecordsPhone"_s);
    m_phone->setStyleSheet(u"QLabel { color: #555555; border: none; }"_s);
    column->addWidget(m_phone);
    line->addLayout(column, 1);
    auto *debtColumn = new QVBoxLayout;
    auto *caption = new QLabel(u"رصيد الدين"_s, box);
    caption->setStyleSheet(u"QLabel { color: #555555; border: none; }"_s);
    debtColumn->addWidget(caption, 0, Qt::AlignTrailing);
    m_debt = new QLabel(box);
    m_debt->setObjectName(u"supplierRecordsDebt"_s);
    debtColumn->addWidget(m_debt, 0, Qt::AlignTrailing);
    line->addLayout(debtColumn);
    outer->addWidget(box);
    // The labels were made without text; filling them through updateCard() keeps the first showing
    // and later updates the same. The header's title label already exists by now.
    updateCard();
    return holder;
}

void SupplierTransactionRecordsScreen::updateCard()
{
    // The card's labels are set and cleared together, so testing one of them is enough.
    if (!m_name)
        return;
    m_name->setText(m_current.name);
    const QString phone = m_current.phoneNumber.value_or(QString());
    m_phone->setText(phone);
    m_phone->setVisible(!phone.isEmpty());
    // A missing callback and a callback with no answer both give no currency, and the formatter is
    // left to handle that.
    const std::optional<QString> currency = m_services.primaryCurrency ? m_services.primaryCurrency() : std::nullopt;
    m_debt->setText(formatPrimaryCurrency(m_current.debtInPrimaryCurrency, currency));
    // Red only for a debt above 0; a settled account or a negative balance is green.
    const QColor colour = m_current.debtInPrimaryCurrency > 0 ? QColor(0xC62828) : QColor(0x2E7D32);
    // The colour is also kept as a property, where it can be read without taking the style sheet
    // apart.
    m_debt->setProperty("debtColour", colour.name());
    m_debt->setStyleSheet(u"QLabel { color: %1; font-weight: bold; border: none; }"_s.arg(colour.name()));
    if (m_title)
        m_title->setText(u"سجل المعاملات - "_s + m_current.name);
}

// Makes the four panes of the body: empty, loading, error and list. showFeed() switches between
// them by widget and not by index, so their order matters only for the first: a stacked widget
// shows the first one added until told otherwise.
QWidget *SupplierTransactionRecordsScreen::_buildTransactionsList(QWidget *parent)
{
    m_body = new QStackedWidget(parent);
    m_empty = _buildEmptyState(m_body);
    m_body->addWidget(m_empty);
    m_loading = new UnifiedLoading(m_body);
    m_body->addWidget(m_loading);

    m_error = new QWidget(m_body);
    auto *errorLayout = new QVBoxLayout(m_error);
    errorLayout->addStretch();
    auto *errorIcon = new QLabel(m_error);
    errorIcon->setPixmap(MaterialIcons::icon(u"error_outline"_s, QColor(0xC62828), 48).pixmap(48, 48));
    errorLayout->addWidget(errorIcon, 0, Qt::AlignHCenter);
    auto *errorTitle = new QLabel(kLoadError, m_error);
    errorTitle->setProperty("kitRole", u"sectionTitle"_s);
    errorLayout->addWidget(errorTitle, 0, Qt::AlignHCenter);
    m_errorText = new QLabel(m_error);
    m_errorText->setObjectName(u"supplierRecordsErrorText"_s);
    m_errorText->setWordWrap(true);
    m_errorText->setAlignment(Qt::AlignCenter);
    errorLayout->addWidget(m_errorText);
    m_retry = new QPushButton(u"إعادة المحاولة"_s, m_error);
    m_retry->setObjectName(u"supplierRecordsRetry"_s);
    // The feed is looked up at the click and not captured, because a rename replaces it while this
    // button stays.
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_feed)
            m_feed->retry();
    });
    errorLayout->addWidget(m_retry, 0, Qt::AlignHCenter);
    errorLayout->addStretch();
    m_body->addWidget(m_error);

    m_view = new QListView(m_body);
    m_view->setObjectName(u"supplierRecordsList"_s);
    m_view->setFrameShape(QFrame::NoFrame);
    // Cards are 78 or 118 px high, so scrolling by whole items would jump too far.
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_model = new SupplierTransactionsModel(m_view);
    m_view->setModel(m_model);
    // A view does not take ownership of its delegate; the parent given here is what frees it.
    m_view->setItemDelegate(new TransactionCardDelegate(m_model, m_view));
    m_body->addWidget(m_view);
    return m_body;
}

QWidget *SupplierTransactionRecordsScreen::_buildEmptyState(QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(u"supplierRecordsEmpty"_s);
    auto *layout = new QVBoxLayout(box);
    layout->addStretch();
    auto *icon = new QLabel(box);
    // The style's corner radius of 44 px is half this size, which makes the square a circle.
    icon->setFixedSize(88, 88);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(u"QLabel { background: rgba(230,81,0,30); border-radius: 44px; }"_s);
    icon->setPixmap(MaterialIcons::icon(u"receipt_long"_s, kOrange, 44).pixmap(44, 44));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    auto *title = new QLabel(kEmptyTitle, box);
    title->setObjectName(u"supplierRecordsEmptyTitle"_s);
    title->setProperty("kitRole", u"sectionTitle"_s);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    auto *line = new QLabel(u"سيظهر سجل معاملات المورد هنا عند تسجيل دفعات أو طلبات شراء"_s, box);
    line->setWordWrap(true);
    line->setAlignment(Qt::AlignCenter);
    line->setStyleSheet(u"QLabel { color: #555555; }"_s);
    layout->addWidget(line);
    layout->addStretch();
    return box;
}

// Follows the shop's suppliers and takes over changes to this one. If it can't start or later
// fails, that is only logged, and the card goes on with the supplier it has.
void SupplierTransactionRecordsScreen::_supplierDocStreamProvider()
{
    const std::optional<QString> shopId = m_services.shopId();
    if (!shopId || !m_current.id || !m_services.suppliers || !m_page)
        return;
    try {
        m_stream = m_services.suppliers->streamSuppliers(*shopId);
        m_subscription = m_stream->listen(
            m_page,
            [this](const QList<Supplier> &suppliers) {
                // The stream delivers the whole list. If the supplier is no longer in it, the loop
                // ends without a match and the card keeps its last data.
                for (const Supplier &s : suppliers) {
                    if (s.id != m_current.id)
                        continue;
                    // updatedAt stands for the whole record: a delivery with the same time is
                    // ignored, so changes to other suppliers don't redraw this card.
                    if (s.updatedAt != m_current.updatedAt) {
                        // Compared before m_current is overwritten; afterwards the two names would
                        // be equal.
                        const bool renamed = s.name != m_current.name;
                        m_current = s;
                        updateCard();
                        // The list is keyed by the name too: a renamed supplier gets a fresh one.
                        if (renamed)
                            _supplierTransactionsStreamProvider();
                    }
                    return;
                }
            },
            [](std::exception_ptr) { qCWarning(lcSupplierRecords) << "the supplier stream failed"; });
    } catch (const std::exception &e) {
        qCWarning(lcSupplierRecords) << "the supplier stream could not start:" << e.what();
    }
}

// Replaces the feed, both at the first building and after a rename. The key is fixed when a feed
// is made, so a new name needs a new feed.
void SupplierTransactionRecordsScreen::_supplierTransactionsStreamProvider()
{
    // Deleting the old feed also cancels its waiting reload, so it can't report movements found
    // under the old name.
    delete m_feed;
    m_feed = nullptr;
    const std::optional<QString> shopId = m_services.shopId();
    // With no shop or no supplier id there is nothing to read; showFeed() finds no feed and shows
    // the empty pane.
    if (!shopId || !m_current.id || m_current.id->isEmpty()) {
        showFeed();
        return;
    }
    Clock &clock = m_services.clock ? *m_services.clock : Clock::system();
    m_feed = new SupplierTransactionsFeed(m_services.movements, m_services.store, clock,
                                          {*shopId, *m_current.id, m_current.name}, this);
    connect(m_feed, &SupplierTransactionsFeed::changed, this, &SupplierTransactionRecordsScreen::showFeed);
    // The feed sent its first changed() from its constructor, before the connection above existed,
    // so the first result has to be shown by hand.
    showFeed();
}

// Picks the pane from the feed's state, and the order of the tests matters: no feed, then loading,
// then failed, then the list. An empty list is a successful read and gets the empty pane, not the
// error.
void SupplierTransactionRecordsScreen::showFeed()
{
    if (!m_body)
        return;
    if (!m_feed) {
        m_model->setRecords({});
        m_body->setCurrentWidget(m_empty);
        return;
    }
    if (m_feed->isLoading()) {
        m_body->setCurrentWidget(m_loading);
        return;
    }
    // Not loading and still without a list means the read failed, and the feed then holds the text
    // to show.
    if (!m_feed->movements()) {
        m_errorText->setText(m_feed->errorText());
        m_body->setCurrentWidget(m_error);
        return;
    }
    m_model->setRecords(*m_feed->movements());
    m_body->setCurrentWidget(m_feed->movements()->isEmpty() ? m_empty : static_cast<QWidget *>(m_view));
}

// The model can still hold records while another pane is in front, as when a retry fails, so they
// count only while the list itself is shown.
QList<CashMovement> SupplierTransactionRecordsScreen::shownMovements() const
{
    return m_model && m_body && m_body->currentWidget() == m_view ? m_model->records() : QList<CashMovement>();
}

// Empty text means there is no page at all, which is not the same as "empty", the pane without
// movements.
QString SupplierTransactionRecordsScreen::bodyState() const
{
    if (!m_body)
        return QString();
    if (m_body->currentWidget() == m_view)
        return u"list"_s;
    if (m_body->currentWidget() == m_loading)
        return u"loading"_s;
    if (m_body->currentWidget() == m_error)
        return u"error"_s;
    return u"empty"_s;
}

// Gives null while a payment is running. The dialog deletes itself on closing, so the returned
// pointer must not be kept beyond that.
SupplierPaymentDialog *SupplierTransactionRecordsScreen::_showAddPaymentDialog()
{
    if (m_paying)
        return nullptr;
    auto *dialog = new SupplierPaymentDialog(m_current, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &SupplierPaymentDialog::confirmed, this,
            [this](const QString &notes, double amount) { _processPayment(notes, amount); });
    // Unlike exec(), open() returns at once; the outcome arrives later through confirmed().
    dialog->open();
    return dialog;
}

void SupplierTransactionRecordsScreen::_processPayment(QString notes, double amount)
{
    // Tested again here because a dialog opened before a payment started can still be confirmed
    // while it runs; without the test the drawer would be asked to pay twice at once.
    if (m_paying)
        return;
    m_paying = true;
    if (m_add)
        m_add->setEnabled(false);
    // Nobody waits for the coroutine, so pay() must catch its own failures and reset m_paying
    // itself.
    startDetached(pay(std::move(notes), amount), u"supplier payment"_s);
}

// The notes are taken by value because a coroutine goes on after its caller has returned, when a
// reference could point to nothing.
QCoro::Task<void> SupplierTransactionRecordsScreen::pay(QString notes, double amount)
{
    // A copy of the shared pointer lives in the coroutine, so the flag can still be read after the
    // screen is destroyed.
    std::shared_ptr<bool> alive = m_alive;
    bool paid = false;
    QString failure;
    try {
        const std::optional<QString> shopId = m_services.shopId();
        if (!shopId)
            throw AppError(u"ما في محل محدد"_s);
        // Only an empty field gets the standard sentence with the supplier's name; any typed text,
        // even spaces, is kept as it is.
        const QString text = notes.isEmpty() ? u"دفعة للمورد "_s + m_current.name : notes;
        std::shared_ptr<SupplierRepository> suppliers = m_services.suppliers;
        // Everything is captured by value and `this` is left out, because the payment may run a
        // second time after a session is opened and may outlive the screen. The captures live in
        // the function object, which must therefore exist until the task it started has ended.
        std::function<QCoro::Task<void>()> action = [suppliers, text, shop = *shopId,
                                                     id = m_current.id.value_or(QString()), amount]() -> QCoro::Task<void> {
            co_await suppliers->recordPayment(text, shop, id, amount);
        };
        if (!m_services.payWithPrompt)
            throw AppError(u"no drawer payment runner"_s);
        QCoro::Task<bool> prompted = m_services.payWithPrompt(this, std::move(action));
        paid = co_await std::move(prompted);
    } catch (const SupplierRefusal &refusal) {
        // A refusal brings its own wording for the person, so it is handled before the general
        // case, where the details go to the log and a fixed message is shown.
        failure = refusal.message();
    } catch (const std::exception &e) {
        qCWarning(lcSupplierRecords) << "the supplier payment failed:" << e.what();
        failure = kFailed;
    }
    // The screen may have been closed during the wait. No member of it may be read or written
    // between the await and this test.
    if (!*alive)
        co_return;
    // Reset after success, refusal and failure alike; otherwise one failed payment would block all
    // later ones.
    m_paying = false;
    if (m_add)
        m_add->setEnabled(true);
    // There are three outcomes: paid shows the amount, a failure shows its message, and a prompt
    // the person declined leaves both unset and shows nothing.
    if (paid)
        showSnackBar(this, u"✅ انتسجّلت الدفعة: "_s + number_text::fixed(amount, 0) + u" د.ع"_s, ToastKind::success,
                     std::chrono::seconds(4));
    else if (!failure.isEmpty())
        showSnackBar(this, failure, ToastKind::error, std::chrono::seconds(4));
    // Sent last, when the button works again and the message is up. False stands for a declined
    // prompt as well as for a failure.
    Q_EMIT paymentFinished(paid);
}

} // namespace norvale
