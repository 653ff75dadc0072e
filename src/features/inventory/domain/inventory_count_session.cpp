/*
 * Converts a stock count between its record, its cloud document (with its lines inside or in
 * pages) and its local row. The writers build on toFirestore, and the readers end in fromMap,
 * which joins the document's own lines with those of the pages. Line order must survive each trip,
 * because appliedLineCount is a position in that order. A paged count is written by taking its
 * number of pages from pageCountFor, naming it through toPagedFirestore and taking each page from
 * pageMap.
 */
#include "features/inventory/domain/inventory_count_session.h"

#include "core/base/app_error.h"
#include "core/base/clock.h"
#include "core/base/variant_numbers.h"
#include "core/cloud/document_snapshot.h"
#include "features/inventory/domain/inventory_count_fields.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QString kItems = u"items"_s;
const QString kAppliedLineCount = u"appliedLineCount"_s;
const QString kItemPageCount = u"itemPageCount"_s;

using count_fields::isAbsent;
using count_fields::nullable;

constexpr const char *kRecord = "stock count";

[[noreturn]] void wrongKind(const QString &key, const char *kind)
{
    count_fields::wrongKind(kRecord, key, kind);
}

std::optional<QString> optionalText(const QVariantMap &map, const QString &key)
{
    return count_fields::optionalText(map, key, kRecord);
}

std::optional<Timestamp> optionalTime(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (value.metaType() != QMetaType::fromType<Timestamp>())
        wrongKind(key, "a timestamp");
    return value.value<Timestamp>();
}

// Absent reads as 0, a fraction is cut off and a negative number is raised to 0: 2.9 gives 2 and
// -3 gives 0.
int count(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (isAbsent(value))
        return 0;
    if (!holdsNumber(value))
        wrongKind(key, "a number");
    return std::max(0, static_cast<int>(std::trunc(value.toDouble())));
}

// A nested map of the document: text keys only.
QVariantMap requireMap(const QVariant &value, const QString &what)
{
    // toMap() gives an empty map for a value it can't convert, and that would read as a line or
    // summary full of defaults, so the type is checked first.
    if (value.typeId() != QMetaType::QVariantMap)
        wrongKind(what, "a map");
    return value.toMap();
}

// Adds to the list instead of replacing it, so fromMap can call it for the document and then for
// each page. An absent value adds nothing; one bad element fails the whole read.
void appendItems(QList<InventoryCountItem> &items, const QVariant &value, const QString &what)
{
    if (isAbsent(value))
        return;
    if (value.typeId() != QMetaType::QVariantList)
        wrongKind(what, "a list");
    const QVariantList list = value.toList();
    items.reserve(items.size() + list.size());
    for (const QVariant &element : list)
        items.append(InventoryCountItem::fromMap(requireMap(element, what + u" element"_s)));
}

// Takes the lines from `from` up to but not including `to`. The range is not checked here, so
// callers keep it within the list.
QVariantList itemMaps(const QList<InventoryCountItem> &items, qsizetype from, qsizetype to)
{
    QVariantList out;
    out.reserve(to - from);
    for (qsizetype i = from; i < to; ++i)
        out.append(items[i].toMap());
    return out;
}

} // namespace

QVariantMap InventoryCountSession::toFirestore() const
{
    QVariantMap map{{u"shopId"_s, shopId},
                    {u"name"_s, name},
                    {u"startedAt"_s, QVariant::fromValue(startedAt)},
                    {u"completedAt"_s, completedAt ? QVariant::fromValue(*completedAt) : QVariant::fromValue(nullptr)},
                    {u"status"_s, status},
                    {u"notes"_s, nullable(notes)},
                    {u"createdBy"_s, nullable(createdBy)},
                    {kItems, itemMaps(items, 0, items.size())},
                    {u"summary"_s, summary ? QVariant(summary->toMap()) : QVariant::fromValue(nullptr)}};
    // Left out at 0; an absent key reads back as 0 through count().
    if (appliedLineCount > 0)
        map.insert(kAppliedLineCount, appliedLineCount);
    return map;
}

QVariantMap InventoryCountSession::toPagedFirestore(int pageCount) const
{
    InventoryCountSession header = *this;
    // fromMap appends the page lines after those in "items", so lines left in the header would be
    // read twice.
    header.items.clear();
    QVariantMap map = header.toFirestore();
    map.insert(kItemPageCount, pageCount);
    return map;
}

QVariantMap InventoryCountSession::pageMap(int page) const
{
    const qsizetype from = qsizetype(page) * kLinesPerPage;
    const qsizetype to = std::min<qsizetype>(items.size(), from + kLinesPerPage);
    return {{kItems, from < to ? itemMaps(items, from, to) : QVariantList{}}};
}

// Rounds up: 1000 lines make 1 page, 1001 make 2, and 0 make 0, which reads back as not paged.
int InventoryCountSession::pageCountFor(qsizetype lineCount)
{
    return static_cast<int>((lineCount + kLinesPerPage - 1) / kLinesPerPage);
}

InventoryCountSession InventoryCountSession::fromMap(const QString &id, const QVariantMap &data, const Clock &clock,
                                                     const QList<QVariantMap> &pages)
{
    InventoryCountSession s;
    s.id = id;
    s.shopId = optionalText(data, u"shopId"_s).value_or(QString());
    s.name = optionalText(data, u"name"_s).value_or(QString());
    s.startedAt = optionalTime(data, u"startedAt"_s).value_or(clock.now());
    s.completedAt = optionalTime(data, u"completedAt"_s);
    s.status = optionalText(data, u"status"_s).value_or(kDraft);
    s.notes = optionalText(data, u"notes"_s);
    s.createdBy = optionalText(data, u"createdBy"_s);
    s.items.clear();
    appendItems(s.items, data.value(kItems), kItems);
    s.itemPageCount = count(data, kItemPageCount);
    if (s.itemPageCount > 0) {
        // A missing page would pass for a shorter count, so it is refused before a page is read.
        // Extra pages are ignored: with 3 named and 5 given, the first 3 are used.
        if (pages.size() < s.itemPageCount)
            throw FormatError(u"stock count: "_s + QString::number(s.itemPageCount) + u" pages named, "_s +
                              QString::number(pages.size()) + u" given"_s);
        for (int p = 0; p < s.itemPageCount; ++p)
            appendItems(s.items, pages[p].value(kItems), kPagesCollection);
    }
    const QVariant summary = data.value(u"summary"_s);
    if (!isAbsent(summary))
        s.summary = InventoryCountSummary::fromMap(requireMap(summary, u"summary"_s));
    s.appliedLineCount = count(data, kAppliedLineCount);
    return s;
}

InventoryCountSession InventoryCountSession::fromFirestore(const DocumentSnapshot &document, const Clock &clock,
                                                           const QList<QVariantMap> &pages)
{
    // fromMap would turn an empty map into a draft without lines, so a document without data is
    // refused here.
    if (!document.data())
        throw FormatError(u"stock count: the document "_s + document.id() + u" has no data"_s);
    return fromMap(document.id(), *document.data(), clock, pages);
}

QVariantMap InventoryCountSession::toLocalMap() const
{
    // itemPageCount is not carried over, so the row reads back with 0 and fromLocalMap needs no
    // pages.
    QVariantMap map = toFirestore();
    map.insert(u"id"_s, id);
    map.insert(u"hasUnsentEntries"_s, hasUnsentEntries);
    map.insert(u"pendingWriteId"_s, nullable(pendingWriteId));
    return map;
}

InventoryCountSession InventoryCountSession::fromLocalMap(const QVariantMap &map, const std::optional<QString> &id,
                                                          const Clock &clock)
{
    // The id stored in the row wins; the argument serves rows without one.
    const QString ownId = optionalText(map, u"id"_s).value_or(id.value_or(QString()));
    InventoryCountSession s = fromMap(ownId, map, clock);
    s.hasUnsentEntries = map.value(u"hasUnsentEntries"_s).toBool();
    s.pendingWriteId = optionalText(map, u"pendingWriteId"_s);
    return s;
}

// For completedAt and summary, an empty outer optional keeps the field and a set one holding none
// clears it. A plain std::nullopt is the outer one and keeps the field; an empty
// std::optional<Timestamp> clears completedAt. New items leave appliedLineCount as it was, so
// lines already applied must keep their places.
InventoryCountSession InventoryCountSession::copyWith(std::optional<std::optional<Timestamp>> newCompletedAt,
                                                      std::optional<QList<InventoryCountItem>> newItems,
                                                      std::optional<QString> newStatus,
                                                      std::optional<std::optional<InventoryCountSummary>> newSummary) const
{
    InventoryCountSession copy = *this;
    if (newCompletedAt)
        copy.completedAt = *newCompletedAt;
    if (newItems)
        copy.items = std::move(*newItems);
    if (newStatus)
        copy.status = *newStatus;
    if (newSummary)
        copy.summary = *newSummary;
    return copy;
}

} // namespace norvale
