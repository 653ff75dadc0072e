#pragma once

#include "features/clients/domain/client.h"
#include "features/sales/domain/sale.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>

namespace norvale {

// The advanced sales table's rows: one page of sales with the texts and colours of their twelve
// cells. The delegates draw the cells that are more than a text (the invoice's two lines, the
// products, the badges, the actions) from the roles below.
class SalesTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { invoice, date, client, products, total, paid, due, status, method, profit, margin, actions, kColumns };
    enum Role {
        // The invoice cell's small grey second line.
        SecondLineRole = Qt::UserRole + 1,
        // A badge's colour (the payment status, the payment method).
        BadgeColorRole,
        // The products cell as a ProductsCell.
        ProductsCellRole,
    };

    struct Chip {
        QString text;
        QColor color;
        friend bool operator==(const Chip &, const Chip &) = default;
    };
    struct ProductLine {
        QString text;   // "Rice (3.0 kg)"
        QString brand;  // empty: no badge
        friend bool operator==(const ProductLine &, const ProductLine &) = default;
    };
    struct ProductsCell {
        QString heading;  // "5 منتج"
        QList<ProductLine> lines;
        QString more;  // "... و 2 آخرين", or empty
        friend bool operator==(const ProductsCell &, const ProductsCell &) = default;
    };
    // What a row shows beside its sale.
    struct Row {
        Sale sale;
        double profit = 0;
        double margin = 0;  // per cent
    };
    using BrandOf = std::function<QString(const QString &productId)>;

    static inline const QString kWalkIn = QStringLiteral("عميل عابر");
    static constexpr int kShownLines = 3;

    explicit SalesTableModel(QObject *parent = nullptr);

    // A new page: its rows, the clients by id, the shop's primary currency.
    void setPage(QList<Row> rows, QHash<QString, Client> clients, QString primaryCurrency);
    // The brand names arrived or changed: the products cells draw again.
    void setBrandOf(BrandOf brandOf);
    void brandsChanged();
    const Sale &saleAt(int row) const { return m_rows[row].sale; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The payment method cell: the first entry's method, tested for cash, instalments, card, then
    // credit, so "Credit Card" reads as a card and "credit" alone as credit.
    static Chip _buildPaymentMethodChip(const Sale &sale);
    static ProductsCell _buildProductsWithBrandsCell(const Sale &sale, const BrandOf &brandOf);
    // A quantity as it reads on the cell: a whole one with ".0" (3.0), else its shortest form (2.5).
    static QString quantityText(double quantity);
    // "ID: " and the id's first 8 characters, "..." only when the id is longer; empty without an id.
    static QString invoiceSecondLine(const Sale &sale);
    // The client's name, "عميل عابر" for a sale without a client or with one the shop doesn't know.
    static QString clientName(const Sale &sale, const QHash<QString, Client> &clients);

private:
    QString money(double amount) const;

    QList<Row> m_rows;
    QHash<QString, Client> m_clients;
    QString m_currency;
    BrandOf m_brandOf;
};

} // namespace norvale

Q_DECLARE_METATYPE(norvale::SalesTableModel::ProductsCell)
