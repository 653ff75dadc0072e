#include "core/cloud/document_snapshot.h"

#include "core/cloud/cloud_value.h"
#include "core/cloud/field_path.h"

namespace norvale {

QVariant DocumentSnapshot::get(QStringView fieldPath) const
{
    if (!m_data)
        return {};
    return cloud_value::valueAt(*m_data, FieldPath::parse(fieldPath)).value_or(QVariant());
}

} // namespace norvale
