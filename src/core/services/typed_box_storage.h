#pragma once

#include "core/services/local_store_attachment.h"
#include "core/services/record_rules.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

// A small store bound to one box whose records are keyed <shop id>_<record id>: saves rethrow
// the store's error, gets answer none on any error, listings leave out entries they can't read.
// The box comes from a source rather than a fixed handle, so a box closed under the store is
// reopened on its next use instead of failing every later call.
template<typename Record>
class TypedBoxStorage : public LocalStoreAttachment {
public:
    using BoxSource = std::function<std::shared_ptr<Box>()>;

    // `convertOnThreads`: the codec's reading is a plain function of the stored value, so a long
    // listing may convert on several threads.
    TypedBoxStorage(BoxSource box, const RecordCodec<Record> &codec, records::CopyForm copy,
                    bool (*keep)(const Record &, const QString &, const QString &) = nullptr,
                    bool convertOnThreads = false)
        : m_box(std::move(box)), m_codec(codec),
          m_get{{}, records::Access::reopen, records::KeyRule::shopAndId, copy, records::IdSource::argument,
                codec.fromStored, records::Failure::none},
          m_list{{}, records::Access::reopen, records::Selection::shopPrefix, copy, records::IdSource::restOfKey,
                 codec.fromStored, keep, nullptr, true, records::Failure::raise, {}, false, convertOnThreads}
    {
    }
    ~TypedBoxStorage() override = default;

    void save(const QString &shopId, const Record &record)
    {
        m_box()->put(records::buildKey(records::KeyRule::shopAndId, shopId, m_codec.idOf(record)),
                     m_codec.toStored(record));
    }

    // All of them in one commit (the last of two records under one key wins, as one save after
    // the other would leave it); the store refusing it writes none of them.
    void saveAll(const QString &shopId, const QList<Record> &records)
    {
        QMap<QString, QVariant> entries;
        for (const Record &record : records)
            entries.insert(records::buildKey(records::KeyRule::shopAndId, shopId, m_codec.idOf(record)),
                           m_codec.toStored(record));
        m_box()->putAll(entries);
    }

    std::optional<Record> get(const QString &shopId, const QString &id) const
    {
        try {
            return records::readOne(*m_box(), records::buildKey(records::KeyRule::shopAndId, shopId, id), m_get, id);
        } catch (const std::exception &e) {
            qCWarning(lcLocalRecords) << "read of" << id << "failed:" << e.what();
            return std::nullopt;
        }
    }

    QList<Record> getAll(const QString &shopId) const { return records::scan(*m_box(), m_list, shopId, {}); }

    // The name `delete` is taken by the language.
    void remove(const QString &shopId, const QString &id)
    {
        m_box()->remove(records::buildKey(records::KeyRule::shopAndId, shopId, id));
    }

    std::shared_ptr<Box> box() const { return m_box(); }

private:
    BoxSource m_box;
    RecordCodec<Record> m_codec;
    records::GetRule<Record> m_get;
    records::ListRule<Record> m_list;
};

} // namespace norvale
