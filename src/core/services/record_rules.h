#pragma once

#include "core/base/app_error.h"
#include "core/base/timestamp.h"
#include "core/services/local_records.h"
#include "core/storage/box_store.h"

#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QStringView>

#include "core/base/parallel_slices.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcLocalRecords)

namespace norvale {

// The local store's record operations are rows of data: which box, how the key is built, how the
// stored map is copied and converted, which keys a listing selects, how it filters and orders, and
// what an error does. Each named operation of LocalStorageService is one use of a row.
namespace records {

// What an error does to the operation.
enum class Failure {
    raise,        // the error reaches the caller
    quiet,        // logged and swallowed: the operation did nothing, or less than asked
    none,         // a read answers none
    empty,        // a listing answers an empty list
    partial,      // a listing answers what it collected before the error
    answerFalse,  // a yes/no question answers false
};

// How the operation reaches its box.
enum class Access {
    reopen,      // through the service's handle, reopened when it was closed
    handleAsIs,  // the handle as it stands: a closed box fails the operation
};

enum class KeyRule {
    shopAndId,       // <shop id>_<record id>
    asGiven,         // the argument itself: a shop id, a movement id, the caller's key
    onlineOrder,     // order_<shop id>_<order id>
    currentSession,  // <shop id>_current_session
};

enum class Selection {
    shopPrefix,         // keys beginning with <shop id>_
    allKeys,            // every key of the box, all shops
    onlineOrderPrefix,  // keys beginning with order_<shop id>_
};

// Which id the reading conversion receives.
enum class IdSource {
    none,       // the stored map carries its own
    argument,   // the id the caller asked for
    restOfKey,  // the key after the selected prefix
    wholeKey,   // the key itself
};

enum class CopyForm {
    shallow,      // a text-keyed copy of the top level
    deepCast,     // HiveStorageBase::deepCastMap
    deepConvert,  // HiveMapConverter::deepConvert
};

enum class Notice { none, products, purchaseOrders, suppliers };

template<typename Record>
struct SaveRule {
    QStringView box;
    Access access;
    KeyRule key;
    QVariantMap (*toStored)(const Record &);
    Failure failure;  // raise or quiet
    Notice notice;
};

struct DeleteRule {
    QStringView box;
    Access access;
    KeyRule key;
    Failure failure;  // raise or quiet
    Notice notice;
};

template<typename Record>
struct GetRule {
    QStringView box;
    Access access;
    KeyRule key;
    CopyForm copy;
    IdSource id;  // none or argument
    Record (*fromStored)(QVariantMap, const std::optional<QString> &);
    Failure failure;                       // none or raise
    bool noneWhenConversionFails = false;  // an unreadable entry answers none even when failure raises
};

template<typename Record>
struct ListRule {
    QStringView box;
    Access access;
    Selection selection;
    CopyForm copy;
    IdSource id;
    Record (*fromStored)(QVariantMap, const std::optional<QString> &);
    // Keeps a converted record; null keeps all. `argument` is the operation's extra argument
    // (a product id, a purchase order id, a session id).
    bool (*keep)(const Record &, const QString &shopId, const QString &argument) = nullptr;
    // Orders the list (stable); null keeps the box's ascending key order.
    bool (*before)(const Record &, const Record &) = nullptr;
    bool skipBadEntries = false;  // an entry the conversion rejects is left out
    Failure failure = Failure::raise;  // raise, partial or empty
    QStringView excludeKeySuffix = {};
    bool skipNonMaps = false;  // values that are not maps are passed over before conversion
    // The conversion is a plain function of the stored value: a long listing converts its entries
    // on several threads, which a box of hundreds of thousands of records needs.
    bool convertOnThreads = false;
    // Orders the list newest first by this date (stable), read once per record rather than at
    // every comparison; a record without a readable date goes last.
    std::optional<Timestamp> (*newestFirstBy)(const Record &) = nullptr;
};

QString buildKey(KeyRule rule, const QString &shopId, const QString &id);
QString selectionPrefix(Selection selection, const QString &shopId);
// The copy a conversion reads; throws FormatError when the stored value is not a map.
QVariantMap copyOf(const QVariant &stored, CopyForm form);

// Reads one entry; none when absent. Conversion errors propagate unless the rule answers none
// for them; the caller applies the rule's failure code to every other error.
template<typename Record>
std::optional<Record> readOne(const Box &box, const QString &key, const GetRule<Record> &rule, const QString &id)
{
    const QVariant stored = box.get(key);
    if (!stored.isValid())
        return std::nullopt;
    try {
        const std::optional<QString> givenId = rule.id == IdSource::argument ? std::optional<QString>(id) : std::nullopt;
        return rule.fromStored(copyOf(stored, rule.copy), givenId);
    } catch (const std::exception &e) {
        if (!rule.noneWhenConversionFails)
            throw;
        qCWarning(lcLocalRecords) << "unreadable entry" << key << "in" << box.name() << ":" << e.what();
        return std::nullopt;
    }
}

// The entries a listing converts on several threads: fewer are converted here.
constexpr std::size_t kThreadedConversionFrom = 2048;

// scan's conversion of the selected entries on several threads; what fails is settled afterwards,
// in key order, as the one-thread pass settles it.
template<typename Record>
void convertOnThreads(const Box &box, const ListRule<Record> &rule, const QString &shopId, const QString &argument,
                      const std::vector<std::pair<QMap<QString, QVariant>::const_iterator, std::optional<QString>>> &selected,
                      QList<Record> &out)
{
    std::vector<std::optional<Record>> converted(selected.size());
    std::vector<std::exception_ptr> errors(selected.size());
    forEachSlice(selected.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            try {
                converted[i].emplace(rule.fromStored(copyOf(selected[i].first.value(), rule.copy), selected[i].second));
            } catch (...) {
                errors[i] = std::current_exception();
            }
        }
    }, 512);
    out.reserve(static_cast<qsizetype>(selected.size()));
    for (std::size_t i = 0; i < selected.size(); ++i) {
        if (errors[i]) {
            try {
                std::rethrow_exception(errors[i]);
            } catch (const std::exception &e) {
                if (!rule.skipBadEntries)
                    throw;
                qCWarning(lcLocalRecords) << "left out unreadable entry" << selected[i].first.key() << "of" << box.name()
                                          << ":" << e.what();
                continue;
            }
        }
        if (rule.keep && !rule.keep(*converted[i], shopId, argument))
            continue;
        out.append(std::move(*converted[i]));
        converted[i].reset();
    }
}

template<typename Record>
void sortNewestFirst(QList<Record> &records, std::optional<Timestamp> (*dateOf)(const Record &))
{
    std::vector<std::pair<std::optional<Timestamp>, qsizetype>> order;
    order.reserve(records.size());
    for (qsizetype i = 0; i < records.size(); ++i)
        order.emplace_back(dateOf(records[i]), i);
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) {
        if (!a.first || !b.first)
            return a.first.has_value() && !b.first.has_value();
        return *a.first > *b.first;
    });
    QList<Record> sorted;
    sorted.reserve(records.size());
    for (const auto &entry : order)
        sorted.append(std::move(records[entry.second]));
    records = std::move(sorted);
}

// One pass over the box's keys in ascending order, applying the rule's selection, conversion,
// filter and order, and its failure code.
template<typename Record>
QList<Record> scan(const Box &box, const ListRule<Record> &rule, const QString &shopId, const QString &argument)
{
    QList<Record> out;
    std::vector<std::pair<QMap<QString, QVariant>::const_iterator, std::optional<QString>>> selected;
    try {
        const QString prefix = selectionPrefix(rule.selection, shopId);
        // The record id is the key after the shop's prefix, also where the listing reads every key.
        const QString idPrefix = rule.selection == Selection::allKeys ? selectionPrefix(Selection::shopPrefix, shopId) : prefix;
        const QMap<QString, QVariant> &entries = box.entries();
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            const QString &key = it.key();
            if (!key.startsWith(prefix))
                continue;
            if (!rule.excludeKeySuffix.isEmpty() && key.endsWith(rule.excludeKeySuffix))
                continue;
            const QVariant &stored = it.value();
            if (!stored.isValid())
                continue;
            if (rule.skipNonMaps && stored.typeId() != QMetaType::QVariantMap)
                continue;
            std::optional<QString> id;
            if (rule.id == IdSource::restOfKey)
                id = key.startsWith(idPrefix) ? key.mid(idPrefix.size()) : key;
            else if (rule.id == IdSource::wholeKey)
                id = key;
            selected.emplace_back(it, std::move(id));
        }
        if (rule.convertOnThreads && selected.size() >= kThreadedConversionFrom) {
            convertOnThreads(box, rule, shopId, argument, selected, out);
        } else {
            for (const auto &[it, id] : selected) {
                std::optional<Record> record;
                try {
                    record.emplace(rule.fromStored(copyOf(it.value(), rule.copy), id));
                } catch (const std::exception &e) {
                    if (!rule.skipBadEntries)
                        throw;
                    qCWarning(lcLocalRecords) << "left out unreadable entry" << it.key() << "of" << box.name() << ":"
                                              << e.what();
                    continue;
                }
                if (rule.keep && !rule.keep(*record, shopId, argument))
                    continue;
                out.append(std::move(*record));
            }
        }
        if (rule.before)
            std::stable_sort(out.begin(), out.end(), rule.before);
        if (rule.newestFirstBy)
            sortNewestFirst(out, rule.newestFirstBy);
    } catch (const std::exception &e) {
        switch (rule.failure) {
        case Failure::partial:
            qCWarning(lcLocalRecords) << "listing of" << box.name() << "stopped early:" << e.what();
            return out;
        case Failure::empty:
            qCWarning(lcLocalRecords) << "listing of" << box.name() << "failed:" << e.what();
            return {};
        default:
            throw;
        }
    }
    return out;
}

// ---- building rules ----
// A feature's operations are rows made with these: `Form` is the record's form (its `Record` and
// its `codec`, see RecordCodec).

template<typename Form>
constexpr SaveRule<typename Form::Record> saveRule(QStringView box, Failure failure = Failure::raise,
                                                   Notice notice = Notice::none, Access access = Access::reopen,
                                                   KeyRule key = KeyRule::shopAndId)
{
    return {box, access, key, Form::codec.toStored, failure, notice};
}

constexpr DeleteRule deleteRule(QStringView box, Failure failure = Failure::raise, Notice notice = Notice::none,
                                Access access = Access::reopen, KeyRule key = KeyRule::shopAndId)
{
    return {box, access, key, failure, notice};
}

template<typename Form>
GetRule<typename Form::Record> getRule(QStringView box, Failure failure, IdSource id = IdSource::argument,
                                       KeyRule key = KeyRule::shopAndId, CopyForm copy = CopyForm::shallow)
{
    return {box, Access::reopen, key, copy, id, Form::codec.fromStored, failure};
}

// A listing of the shop's keys in ascending order, every entry kept.
template<typename Form>
ListRule<typename Form::Record> listRule(QStringView box, Failure failure, IdSource id = IdSource::restOfKey)
{
    ListRule<typename Form::Record> rule{box, Access::reopen, Selection::shopPrefix, CopyForm::shallow, id,
                                         Form::codec.fromStored};
    rule.failure = failure;
    return rule;
}

// The listing with an unreadable entry left out (logged) instead of failing it.
template<typename Rule>
Rule skipping(Rule rule)
{
    rule.skipBadEntries = true;
    return rule;
}

// The listing keeping only the records `keep` accepts, among the keys `selection` selects.
template<typename Rule, typename Keep>
Rule keeping(Rule rule, Keep keep, Selection selection = Selection::shopPrefix)
{
    rule.keep = keep;
    rule.selection = selection;
    return rule;
}

// `id`; throws FormatError ("<what> has no id") when it is empty.
inline QString requiredId(const QString &id, const char *what)
{
    if (id.isEmpty())
        throw FormatError(QString::fromLatin1(what) + QStringLiteral(" has no id"));
    return id;
}

} // namespace records
} // namespace norvale
