#pragma once

#include "features/clients/domain/client.h"
#include "features/clients/domain/client_transaction.h"
#include "shared/widgets/printed_page_parts.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace norvale {

// The shop's identity and contacts as a statement prints them.
struct StatementShop {
    QString name;
    QString address;
    QString phone;
    std::optional<QString> phone2;
    std::optional<QString> email;
    std::optional<QString> website;
    std::optional<QString> websiteSlug;
    std::optional<QString> whatsapp;
    std::optional<QString> facebook;
    std::optional<QString> instagram;
    std::optional<QString> logoUrl;
    std::optional<QString> id;
};

// Everything one page of a statement shows.
struct StatementPage {
    Client client = Client(QString(), QString());
    QList<ClientTransaction> transactions;  // this page's rows, newest first
    double totalSales = 0;                  // over the whole statement
    double totalPayments = 0;
    double currentBalance = 0;
    StatementShop shop;
    int pageNumber = 1;
    int totalPages = 1;
    bool isFirstPage = true;
    QDateTime generatedAt;  // the same on every page
    double pageWidth = 595;
    // The public store's https address the QR code falls back on.
    QString storeBaseAddress;
    // The logo picture fetched beforehand; null when there is none or it could not be fetched.
    QImage shopLogo;
};

// One page of a client's account statement, never shown on screen: the statement service lays it
// out off-screen and captures it as one A4 page. The first page carries the large header, the
// client card and the summary; later pages a one-line header. Every page carries its part of the
// table and the contact footer with the shop's QR code.
class StatementCanvas : public QWidget {
    Q_OBJECT
public:
    explicit StatementCanvas(StatementPage page, QWidget *parent = nullptr);

    const StatementPage &page() const { return m_page; }

    // "STMT-" + the generation date as yyyyMMdd + "-" + the client id's last four characters in
    // upper case (a shorter id whole; "NEW" without one).
    static QString _statementRef(const Client &client, const QDateTime &generatedAt);
    // What the QR code encodes: the store page of the slug, else the shop's own web address (only
    // an http or https one), else the store page of the shop id, else the store's address.
    static QString _shopQrTarget(const StatementShop &shop, const QString &storeBaseAddress);
    // The QR target without its leading "http://" or "https://".
    static QString _displayUrl(const QString &target);
    // The number rounded to a whole one, with "," between groups of three digits (the printed
    // pages' shared form).
    static QString _num(double value) { return PrintedPageParts::_num(value); }
    // "جملة", "مميز" or "عادي".
    static QString typeLabel(ClientType type);

private:
    void build();
    QWidget *_buildHeroHeader();
    QWidget *_headerChips();
    QWidget *_statusChip();
    QWidget *_chip(const QString &text, const QString &foreground, const QString &background);
    QWidget *_buildLogo();
    QWidget *_buildContinuationHeader();
    QWidget *_buildClientInfoCard();
    void _infoRow(QVBoxLayout *column, const QString &label, const QString &value, bool leftToRight,
                  const QString &name);
    QWidget *_buildSummarySection();
    QWidget *_summaryCard(const QString &title, double amount, const QString &colour, const QString &name);
    QWidget *_balanceCard();
    QWidget *_buildTransactionsTable();
    QLabel *_hCell(const QString &text, int width, Qt::Alignment alignment);
    QWidget *_txnRow(const ClientTransaction &row, int index);
    QWidget *_buildFooter();
    QLabel *_footerPill(const QString &text, bool bold = true);

    StatementPage m_page;
};

} // namespace norvale
