#pragma once

#include "features/reports/domain/supplier_report_model.h"
#include "shared/widgets/kit_dialog.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace norvale {

// One supplier of the report in full: its contacts, its purchases, its products with their brand
// and latest cost, the period's payments and what the shop owes it.
class SupplierDetailsDialog : public KitDialog {
    Q_OBJECT
public:
    // The brand of a product, none when it has none or can't be read.
    using BrandName = std::function<QCoro::Task<std::optional<QString>>(QString productId)>;

    SupplierDetailsDialog(const SupplierReportModel &row, BrandName brandName, QWidget *parent = nullptr);

    // The section headings in their order.
    QStringList headings() const;
    // The label and value rows of a section.
    QList<std::pair<QString, QString>> rowsOf(const QString &heading) const;
    // Per product: its name, and its brand tag once found ("🏤 " + brand), null without one.
    struct ProductRow {
        QLabel *name;
        QLabel *brand;
        QLabel *cost;
    };
    const QList<ProductRow> &products() const { return m_products; }
    QPushButton *closeButtonOfDialog() const { return m_closeButton; }

private:
    struct Section {
        QString heading;
        QList<std::pair<QString, QString>> rows;
    };
    QList<Section> m_sections;
    QList<ProductRow> m_products;
    QPushButton *m_closeButton = nullptr;
};

} // namespace norvale
