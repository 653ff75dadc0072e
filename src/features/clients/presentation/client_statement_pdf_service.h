#pragma once

#include "core/base/clock.h"
#include "features/clients/domain/client.h"
#include "features/clients/domain/client_transaction.h"
#include "features/clients/presentation/statement_canvas.h"
#include "features/clients/presentation/statement_printer.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QPageLayout>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;

namespace norvale {

class WidgetCaptureService;

// Turns a client's statement rows into a multi-page A4 PDF, one captured StatementCanvas per page,
// and prints or shares it.
class ClientStatementPdfService {
public:
    struct Statement {
        Client client = Client(QString(), QString());  // its debt is the statement's current balance
        QList<ClientTransaction> transactions;        // every row, newest first
        StatementShop shop;
    };

    struct Dependencies {
        WidgetCaptureService *capture = nullptr;  // required
        StatementPrinter *printer = nullptr;      // required for printing
        Clock *clock = &Clock::system();
        // Fetches the logo; none: statements are drawn without the logo picture.
        QNetworkAccessManager *network = nullptr;
        // The public store's https address behind the QR code.
        QString storeBaseAddress;
        // Where shared statements are written; empty: the system's temporary folder.
        QString shareFolder;
        // Shows a folder in the file manager; true when the system took it. Empty: the desktop's.
        std::function<bool(const QUrl &folder)> openFolder;
    };

    static constexpr double kPixelRatio = 2.5;
    static constexpr double kPageWidth = 595;
    static constexpr int kFirstPageRows = 14;
    static constexpr int kMiddlePageRows = 26;
    static constexpr int kLastPageRows = 22;
    static inline const QString kJobName = QStringLiteral("Document");

    explicit ClientStatementPdfService(Dependencies dependencies);

    // A4, 595.2756 by 841.8898 points, margins of 2 cm.
    static QPageLayout a4Format();

    QCoro::Task<QByteArray> generateClientStatementPdf(Statement statement);
    // Generates the document and hands it to the printer; answers whether it was printed.
    QCoro::Task<StatementPrinter::Outcome> printClientStatementPdf(Statement statement);
    // Desktops have no share sheet: the document is written to the share folder (the client's
    // name made safe as one file-name component) and the folder is opened. Answers the file.
    QCoro::Task<QString> shareClientStatementPdf(Statement statement);

    // The first page takes up to 14 rows; while more than 22 remain, middle pages take 26; the
    // rest form the last page. No rows: one page without rows.
    static QList<QList<ClientTransaction>> _chunkTransactions(const QList<ClientTransaction> &rows);
    // "كشف_حساب_<name>_<millis>.pdf"
    static QString shareFileName(const QString &clientName, qint64 millis);
    // The pages of a statement, as generateClientStatementPdf captures them.
    static QList<StatementPage> pagesOf(const Statement &statement, const QDateTime &generatedAt,
                                        const QString &storeBaseAddress, const QImage &logo);

private:
    // The logo picture, fetched only from an https address and within the download's bounds;
    // null when there is none or it can't be fetched.
    QCoro::Task<QImage> loadLogo(std::optional<QString> url);

    Dependencies m_deps;
};

} // namespace norvale
