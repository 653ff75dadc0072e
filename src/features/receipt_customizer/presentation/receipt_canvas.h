#pragma once

#include "features/clients/domain/client.h"
#include "features/pos/domain/cart_item.h"
#include "features/receipt_customizer/application/receipt_text_rules.h"
#include "features/sales/domain/sale.h"
#include "features/shop_setup/domain/shop.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace norvale {

// What a page needs besides the records: where the store's pages live and the logo picture,
// both gathered by the caller before the page is built (the page itself fetches nothing).
struct ReceiptCanvasExtras {
    // The public store's https address; empty: the one the application's settings give by default.
    QString storeBaseAddress;
    // The shop's logo as ReceiptLogo loaded it; null when there is none or it could not be had.
    QImage logo;
};

// One page of a sale's receipt, built once from its arguments and never shown on screen: the
// receipt renderer lays it out off-screen at the page's width and captures it. Every page carries
// the whole receipt but the item rows, which are this page's own (at most twelve). Right to left,
// in the Cairo face; amounts, dates and numbers read left to right inside it.
//
// At A4 width the items table has its six columns; below it (the 80 mm roll and the printable
// widths of the 80 and 58 mm printers) each line takes two or three rows so its name keeps the
// whole width, and the blocks stack instead of standing side by side.
class ReceiptCanvas : public QWidget {
    Q_OBJECT
public:
    static constexpr double kA4Width = 595.28;
    static constexpr double kRollWidth = 226.77;          // the 80 mm roll
    static constexpr double kRoll80PrintableWidth = 204.09;  // 72 mm
    static constexpr double kRoll58PrintableWidth = 136.06;  // 48 mm
    static constexpr int kMaxItemsPerPage = 12;
    static constexpr int kNarrowContentWidth = 160;

    ReceiptCanvas(Sale sale, Shop shop, std::optional<Client> client, std::optional<QString> employeeName,
                  QList<CartItem> items, int pageNumber, int pageCount, double pageWidth,
                  ReceiptCanvasExtras extras = {}, QWidget *parent = nullptr);

    // Below A4 the page takes its roll layout.
    static bool isRollWidth(double pageWidth) { return pageWidth < 400; }
    bool isRoll() const { return isRollWidth(m_pageWidth); }
    // A content width where even a label and its amount no longer share a line (the 58 mm roll).
    bool isNarrow() const { return contentWidth() < kNarrowContentWidth; }
    // Text sizes on a roll narrower than the 80 mm one shrink with it, down to three quarters.
    double fontScale() const;
    // What the QR code holds.
    QString storeLink() const;

private:
    void build();
    int contentWidth() const;
    QLabel *styled(QLabel *label, double pixelSize, int weight, const QString &colour, const QString &name) const;
    QLabel *text(const QString &value, double pixelSize, int weight, const QString &colour, QWidget *parent,
                 const QString &name = QString());
    QLabel *oneLine(const QString &value, double pixelSize, int weight, const QString &colour, QWidget *parent,
                    const QString &name);
    QWidget *amountRow(const ReceiptAmountRow &row, QWidget *parent, const QString &name, double pixelSize);

    QWidget *_buildHeader();
    QWidget *_headerChips(QWidget *parent);
    QLabel *_chip(const QString &value, QWidget *parent);
    QString _legalIds() const;
    QWidget *_buildLogo(QWidget *parent);
    QWidget *_buildMetaBlock();
    void _metaRow(QVBoxLayout *column, const QString &caption, const QString &value, bool leftToRight,
                  const QString &name, int width);
    QWidget *_buildClientBalanceCard();
    QWidget *_balanceRow(const ReceiptAmountRow &row, QWidget *parent);
    QWidget *_buildItemsTable();
    QWidget *_itemRow(const CartItem &item, int number, QWidget *parent);
    QWidget *itemNameCell(const ReceiptItemRow &row, QWidget *parent);
    QWidget *itemPriceCell(const ReceiptItemRow &row, QWidget *parent, Qt::Alignment alignment);
    // The width the A4 table's name column or a roll line's name gets.
    int itemNameWidth() const;
    QWidget *_buildPageInfo();
    QWidget *_buildPaymentAndTotals();
    QWidget *_buildTotalsBox(QWidget *parent);
    QWidget *_totalRow(const ReceiptAmountRow &row, QWidget *parent);
    QWidget *_buildPaymentCard(QWidget *parent);
    QWidget *_payRow(const ReceiptAmountRow &row, QWidget *parent);
    QWidget *_duePill(QWidget *parent);
    QWidget *_buildThanksRow();
    QWidget *_buildFooter();

    Sale m_sale;
    Shop m_shop;
    std::optional<Client> m_client;
    std::optional<QString> m_employeeName;
    QList<CartItem> m_items;
    int m_pageNumber;
    int m_pageCount;
    double m_pageWidth;
    ReceiptCanvasExtras m_extras;
};

} // namespace norvale
