/*
 * Holds the fixed choices and texts for a sale's receipt: what an action loads and says, the short
 * total, and the names of print jobs and of the shared file. Those names are built on
 * receiptIdPart, which passes the sale's id through sanitizeFileName. The functions keep no state
 * between calls.
 */
#include "features/pos/application/receipt_actions.h"

#include "shared/utils/file_name_utils.h"

#include <QDir>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QString kGenericFailure = u"صار خطأ — حاول مرة ثانية"_s;
const QString kPrintFailure = u"صار خطأ في توليد الإيصال. جرب مرة ثانية."_s;

} // namespace

ReceiptActionSettings receiptActionSettings(ReceiptAction action)
{
    switch (action) {
    case ReceiptAction::preview:
        // The three flags are refetchClient, fetchCashier and isThermal, in that order.
        return {action, u"جاري تحضير معاينة الإيصال..."_s, true, true, false, kGenericFailure};
    case ReceiptAction::thermalPrint:
        return {action, u"جاري تحضير الإيصال للطباعة..."_s, true, true, true, kPrintFailure};
    case ReceiptAction::a4Print:
        return {action, std::nullopt, false, false, false, kPrintFailure};
    case ReceiptAction::share:
        return {action, u"جاري تحضير الإيصال للمشاركة..."_s, true, true, false, kGenericFailure};
    case ReceiptAction::pdf:
        return {action, u"جاري تحضير ملف الإيصال..."_s, true, true, false, kGenericFailure};
    }
    return {action, std::nullopt, false, false, false, kGenericFailure};
}

QString receiptTotalText(double total)
{
    // The unit is chosen from the unrounded total: 24,500 is in the thousands, becomes 24.5 and
    // shows as 25 ألف.
    if (total >= 1'000'000)
        return QString::number(total / 1'000'000, 'f', 1) + u" مليون"_s;
    if (total >= 1'000)
        return QString::number(std::llround(total / 1'000)) + u" ألف"_s;
    // A negative total passes neither test above and is written in full: -25,000 gives -25000.
    return QString::number(std::llround(total));
}

QString receiptIdPart(const Sale &sale)
{
    const QString fallback = u"receipt"_s;
    if (!sale.id || sale.id->isEmpty())
        return fallback;
    return sanitizeFileName(*sale.id, fallback);
}

QString receiptDocumentName(ReceiptAction action, const Sale &sale)
{
    if (action == ReceiptAction::a4Print)
        return u"فاتورة_A4_"_s + receiptIdPart(sale);
    return u"ايصال_"_s + receiptIdPart(sale);
}

QString receiptShareFileName(const Sale &sale)
{
    return u"ايصال_"_s + receiptIdPart(sale) + u".pdf"_s;
}

QString receiptShareFilePath(QStringView folder, const Sale &sale)
{
    // QDir::filePath returns an absolute name as it stands, without the folder; the fixed prefix
    // keeps this name relative.
    return QDir(folder.toString()).filePath(receiptShareFileName(sale));
}

} // namespace norvale
