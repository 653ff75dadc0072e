#pragma once

#include "core/utils/unified_arabic_id_generator.h"

namespace norvale {

// One shortcut per common document kind; the other kinds are asked for through generateId.
class ArabicIdProvider {
public:
    explicit ArabicIdProvider(UnifiedArabicIdGenerator &generator) : m_generator(generator) {}

    QString generateCostLayerId() { return m_generator.generateId(DocumentType::costLayer); }
    QStringList generateCostLayerIds(int count) { return m_generator.generateIds(DocumentType::costLayer, count); }
    QString generateInventoryMovementId() { return m_generator.generateId(DocumentType::inventoryMovement); }
    QString generateSupplierId() { return m_generator.generateId(DocumentType::supplier); }
    QString generateProductId() { return m_generator.generateId(DocumentType::product); }
    QString generateExpenseId() { return m_generator.generateId(DocumentType::expense); }
    QString generateReceiptId() { return m_generator.generateId(DocumentType::receipt); }
    QString generateCashSessionId() { return m_generator.generateId(DocumentType::cashSession); }
    QString generateOwnerTransactionId() { return m_generator.generateId(DocumentType::ownerTransaction); }
    QString generateReturnId() { return m_generator.generateId(DocumentType::returnTx); }

private:
    UnifiedArabicIdGenerator &m_generator;
};

} // namespace norvale
