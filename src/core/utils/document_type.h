#pragma once

#include <QString>

#include <array>

namespace norvale {

// The kind of a document whose id is made on the device; each carries the Arabic word that
// begins its ids.
enum class DocumentType {
    sale,
    receipt,
    returnTx,
    client,
    supplier,
    product,
    purchaseOrder,
    costLayer,
    inventoryMovement,
    expense,
    ownerTransaction,
    cashSession,
    cashMovement,
    brand,
    shop,
};

inline constexpr std::array kAllDocumentTypes{
    DocumentType::sale,          DocumentType::receipt,          DocumentType::returnTx,
    DocumentType::client,        DocumentType::supplier,         DocumentType::product,
    DocumentType::purchaseOrder, DocumentType::costLayer,        DocumentType::inventoryMovement,
    DocumentType::expense,       DocumentType::ownerTransaction, DocumentType::cashSession,
    DocumentType::cashMovement,  DocumentType::brand,            DocumentType::shop,
};

// The member's name as written in the counter keys: "sale", "returnTx", "purchaseOrder", ...
QString documentTypeName(DocumentType type);
// "بيع", "إيصال", ...
QString documentTypePrefix(DocumentType type);

} // namespace norvale
