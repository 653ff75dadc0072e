#pragma once

#include <QString>

#include <optional>

namespace norvale {

// The kind of a queued cloud write. The stored form is the member's name.
enum class SyncOperation {
    create,
    add,
    update,
    delete_,
    inventoryAdjustment,
    addSale,
    updateSale,
    addPurchase,
    updatePurchase,
    addClient,
    updateClient,
    addSupplier,
    updateSupplier,
    addExpense,
    updateExpense,
    createShop,
    offlineAuth,
    offlineSignout,
    addInventoryMovement,
    updateProductStock,
    uploadProductImage,
    uploadShopLogo,
    uploadCompositeImage,
};

QString syncOperationName(SyncOperation operation);
// nullopt for a name that matches no member: such a record is never guessed into a write.
std::optional<SyncOperation> syncOperationFromName(QStringView name);

// Update-kind operations get a fresh queue id per record, so each update keeps its own record;
// the others are queued under the document id, so a later add or delete replaces the earlier one.
bool isUpdateFamily(SyncOperation operation);

} // namespace norvale
