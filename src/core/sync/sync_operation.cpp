#include "core/sync/sync_operation.h"

#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {
const std::array<std::pair<SyncOperation, QString>, 23> &names()
{
    static const std::array<std::pair<SyncOperation, QString>, 23> table{{
        {SyncOperation::create, u"create"_s},
        {SyncOperation::add, u"add"_s},
        {SyncOperation::update, u"update"_s},
        {SyncOperation::delete_, u"delete"_s},
        {SyncOperation::inventoryAdjustment, u"inventoryAdjustment"_s},
        {SyncOperation::addSale, u"addSale"_s},
        {SyncOperation::updateSale, u"updateSale"_s},
        {SyncOperation::addPurchase, u"addPurchase"_s},
        {SyncOperation::updatePurchase, u"updatePurchase"_s},
        {SyncOperation::addClient, u"addClient"_s},
        {SyncOperation::updateClient, u"updateClient"_s},
        {SyncOperation::addSupplier, u"addSupplier"_s},
        {SyncOperation::updateSupplier, u"updateSupplier"_s},
        {SyncOperation::addExpense, u"addExpense"_s},
        {SyncOperation::updateExpense, u"updateExpense"_s},
        {SyncOperation::createShop, u"createShop"_s},
        {SyncOperation::offlineAuth, u"offlineAuth"_s},
        {SyncOperation::offlineSignout, u"offlineSignout"_s},
        {SyncOperation::addInventoryMovement, u"addInventoryMovement"_s},
        {SyncOperation::updateProductStock, u"updateProductStock"_s},
        {SyncOperation::uploadProductImage, u"uploadProductImage"_s},
        {SyncOperation::uploadShopLogo, u"uploadShopLogo"_s},
        {SyncOperation::uploadCompositeImage, u"uploadCompositeImage"_s},
    }};
    return table;
}
} // namespace

QString syncOperationName(SyncOperation operation)
{
    for (const auto &[op, name] : names()) {
        if (op == operation)
            return name;
    }
    return {};
}

std::optional<SyncOperation> syncOperationFromName(QStringView name)
{
    for (const auto &[op, text] : names()) {
        if (text == name)
            return op;
    }
    return std::nullopt;
}

bool isUpdateFamily(SyncOperation operation)
{
    switch (operation) {
    case SyncOperation::update:
    case SyncOperation::updateSale:
    case SyncOperation::updatePurchase:
    case SyncOperation::updateClient:
    case SyncOperation::updateSupplier:
    case SyncOperation::updateExpense:
    case SyncOperation::updateProductStock:
        return true;
    default:
        return false;
    }
}

} // namespace norvale
