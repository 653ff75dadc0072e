#pragma once

#include <QString>

class QWidget;

namespace norvale {

// The page the product entry screens (the bulk table, the spreadsheet import, the barcode entry)
// show someone who may not add products: the screen's bar, a lock and why.
struct EntryRefusedPage {
    static inline const QString kRefused = QStringLiteral("غير مصرح لك بهذه العملية");
    static inline const QString kRefusedWhy = QStringLiteral("يحتاج إضافة المنتجات صلاحية مدير أو مسؤول مخزون");

    static QWidget *build(const QString &objectName, const QString &title, const QString &icon, QWidget *parent);
};

} // namespace norvale
