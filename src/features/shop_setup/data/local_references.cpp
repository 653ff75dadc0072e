/*
 * Tests a value against three text prefixes and strips a map one level deep: values directly under
 * a key and elements of a list there. Maps nested inside are kept as they are.
 */
#include "features/shop_setup/data/local_references.h"

using namespace Qt::StringLiterals;

namespace norvale {

bool isLocalReference(const QVariant &value)
{
    if (value.metaType().id() != QMetaType::QString)
        return false;
    const QString text = value.toString();
    return text.startsWith(u"local://"_s) || text.startsWith(u"file://"_s) || text.startsWith(u"/data/"_s);
}

QVariantMap withoutLocalReferences(QVariantMap map)
{
    for (auto it = map.begin(); it != map.end();) {
        if (isLocalReference(it.value())) {
            it = map.erase(it);
            continue;
        }
        const int type = it.value().metaType().id();
        if (type == QMetaType::QVariantList || type == QMetaType::QStringList) {
            QVariantList kept;
            bool removed = false;
            for (const QVariant &element : it.value().toList()) {
                if (isLocalReference(element))
                    removed = true;
                else
                    kept.append(element);
            }
            // Written back only after a removal, so an untouched QStringList keeps its type.
            if (removed)
                it.value() = kept;
        }
        ++it;
    }
    return map;
}

} // namespace norvale
