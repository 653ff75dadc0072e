/*
 * Builds document writes and collects them in call order. The make functions check the path and
 * normalise the data before anything is appended, so a call that throws there leaves the batch as
 * it was. A ready-made write given to add() has only its path checked.
 */
#include "core/cloud/write_batch.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_error_codes.h"
#include "core/cloud/cloud_value.h"
#include "core/cloud/field_path.h"

using namespace Qt::StringLiterals;

namespace norvale {

namespace {
void requireDocument(const CloudPath &path)
{
    if (!path.isDocument())
        throw CloudError(cloud_codes::invalidArgument, u"\""_s + path.toString() + u"\" is not a document path"_s);
}
} // namespace

CloudWrite WriteBatch::makeSet(const CloudPath &path, const QVariantMap &data, SetOptions options)
{
    requireDocument(path);
    CloudWrite w;
    w.kind = CloudWrite::Kind::Set;
    w.path = path;
    w.merge = options.isMerge();
    // Merging and replacing have different sentinel rules, so this choice must agree with w.merge.
    w.data = cloud_value::normalizeMap(data, options.isMerge() ? cloud_value::SentinelUse::Merge : cloud_value::SentinelUse::Set);
    return w;
}

CloudWrite WriteBatch::makeUpdate(const CloudPath &path, const QVariantMap &fields)
{
    requireDocument(path);
    CloudWrite w;
    w.kind = CloudWrite::Kind::Update;
    w.path = path;
    // Requires the document to exist, so an update does not create one as a set can.
    w.precondition = Precondition::exists();
    QList<FieldPath> seen;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const FieldPath field = FieldPath::parse(it.key());
        for (const FieldPath &other : seen) {
            // Neither path may contain the other: with "a" and "a.b" the result would depend on
            // which was applied first. Siblings such as "a.b" and "a.c" pass.
            if (other.isPrefixOf(field) || field.isPrefixOf(other))
                throw CloudError(cloud_codes::invalidArgument,
                                 u"Field paths \""_s + other.toString() + u"\" and \""_s + field.toString() + u"\" overlap"_s);
        }
        seen.append(field);
        // The key is the parsed path's own text, and the map stays flat instead of nesting the
        // fields.
        w.data.insert(field.toString(), cloud_value::normalize(it.value(), cloud_value::SentinelUse::UpdateField));
    }
    return w;
}

CloudWrite WriteBatch::makeDelete(const CloudPath &path)
{
    requireDocument(path);
    CloudWrite w;
    w.kind = CloudWrite::Kind::Delete;
    w.path = path;
    return w;
}

WriteBatch &WriteBatch::set(const CloudPath &path, const QVariantMap &data, SetOptions options)
{
    m_writes.append(makeSet(path, data, options));
    return *this;
}

WriteBatch &WriteBatch::update(const CloudPath &path, const QVariantMap &fields)
{
    m_writes.append(makeUpdate(path, fields));
    return *this;
}

WriteBatch &WriteBatch::deleteDocument(const CloudPath &path)
{
    m_writes.append(makeDelete(path));
    return *this;
}

WriteBatch &WriteBatch::add(CloudWrite write)
{
    // Checked before the move, so a refused write never enters the batch.
    requireDocument(write.path);
    m_writes.append(std::move(write));
    return *this;
}

} // namespace norvale
