#include "features/pos/domain/cart_item.h"

#include "core/base/app_error.h"
#include "core/base/variant_numbers.h"

using namespace Qt::StringLiterals;

namespace norvale {

namespace {
bool isAbsent(const QVariant &value)
{
    return !value.isValid() || value.typeId() == QMetaType::Nullptr;
}
} // namespace

std::optional<QString> CartItem::variantKey() const
{
    if (!variantId)
        return std::nullopt;
    const QString trimmed = variantId->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

QVariantMap CartItem::toMap() const
{
    QVariantMap map{{u"productId"_s, productId}, {u"quantity"_s, quantity}, {u"isComposite"_s, isComposite}};
    if (variantId)
        map.insert(u"variantId"_s, *variantId);
    if (compositeComponents) {
        QVariantList components;
        for (const CompositeComponent &component : *compositeComponents)
            components.append(component.toMap());
        map.insert(u"compositeComponents"_s, components);
    }
    return map;
}

CartItem CartItem::fromMap(const QVariantMap &map)
{
    CartItem item;
    const QVariant product = map.value(u"productId"_s);
    if (product.typeId() != QMetaType::QString)
        throw FormatError(u"cart item: the field productId must be text"_s);
    item.productId = product.toString();
    const QVariant quantity = map.value(u"quantity"_s);
    if (!holdsNumber(quantity))
        throw FormatError(u"cart item: the field quantity must be a number"_s);
    item.quantity = quantity.toDouble();
    const QVariant variant = map.value(u"variantId"_s);
    if (!isAbsent(variant)) {
        if (variant.typeId() != QMetaType::QString)
            throw FormatError(u"cart item: the field variantId must be text"_s);
        item.variantId = variant.toString();
    }
    const QVariant composite = map.value(u"isComposite"_s);
    item.isComposite = !isAbsent(composite) && composite.toBool();
    const QVariant components = map.value(u"compositeComponents"_s);
    if (!isAbsent(components)) {
        QList<CompositeComponent> read;
        for (const QVariant &element : components.toList()) {
            if (element.typeId() == QMetaType::QVariantMap)
                read.append(CompositeComponent::fromMap(element.toMap()));
        }
        item.compositeComponents = read;
    }
    return item;
}

} // namespace norvale
