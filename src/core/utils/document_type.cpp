#include "core/utils/document_type.h"

using namespace Qt::StringLiterals;

namespace norvale {

namespace {
struct Row {
    DocumentType type;
    const char16_t *name;
    const char16_t *prefix;
};

constexpr Row kRows[] = {
    {DocumentType::sale, u"sale", u"بيع"},
    {DocumentType::receipt, u"receipt", u"إيصال"},
    {DocumentType::returnTx, u"returnTx", u"مرتجع"},
    {DocumentType::client, u"client", u"عميل"},
    {DocumentType::supplier, u"supplier", u"مورد"},
    {DocumentType::product, u"product", u"منتج"},
    {DocumentType::purchaseOrder, u"purchaseOrder", u"طلب"},
    {DocumentType::costLayer, u"costLayer", u"طبقة"},
    {DocumentType::inventoryMovement, u"inventoryMovement", u"حركة"},
    {DocumentType::expense, u"expense", u"مصروف"},
    {DocumentType::ownerTransaction, u"ownerTransaction", u"معاملة"},
    {DocumentType::cashSession, u"cashSession", u"جلسة"},
    {DocumentType::cashMovement, u"cashMovement", u"نقدي"},
    {DocumentType::brand, u"brand", u"علامة"},
    {DocumentType::shop, u"shop", u"متجر"},
};

const Row &rowOf(DocumentType type)
{
    for (const Row &row : kRows) {
        if (row.type == type)
            return row;
    }
    return kRows[0];
}
} // namespace

QString documentTypeName(DocumentType type)
{
    return QString::fromUtf16(rowOf(type).name);
}

QString documentTypePrefix(DocumentType type)
{
    return QString::fromUtf16(rowOf(type).prefix);
}

} // namespace norvale
