#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QPageLayout>
#include <QString>

#include <stdexcept>

class QPrinter;
class QWidget;

namespace norvale {

// The printer itself failed the job (it would not start, take a page or finish): the person is
// told to look at the printer, not that the document is wrong.
class PrintJobFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where a statement is printed. Reports whether it was printed or the person cancelled, so a
// cancelled print is never shown as done.
class StatementPrinter {
public:
    enum class Outcome { printed, cancelled };

    virtual ~StatementPrinter() = default;
    // Prints every page of the PDF document. A failure (a document that can't be read, a printer
    // that can't start) reaches the caller.
    virtual QCoro::Task<Outcome> printPdf(QByteArray document, QString jobName, QPageLayout format) = 0;

    // Draws each page of the document on its own page of the printer, scaled to fit the printer's
    // page with its proportions kept and centred, so a page made for another paper size comes out
    // whole. A printer that fails the job throws PrintJobFailed.
    static void paintDocument(const QByteArray &document, QPrinter &printer);
};

// The system print dialog: cancelled when the person closes it without printing.
class DialogStatementPrinter : public StatementPrinter {
public:
    explicit DialogStatementPrinter(QWidget *parent = nullptr) : m_parent(parent) {}
    QCoro::Task<Outcome> printPdf(QByteArray document, QString jobName, QPageLayout format) override;

private:
    QWidget *m_parent;
};

// A printer whose output is a PDF file, with no dialog: printing to a file, and the printer of
// tests.
class PdfFileStatementPrinter : public StatementPrinter {
public:
    explicit PdfFileStatementPrinter(QString filePath) : m_filePath(std::move(filePath)) {}
    QCoro::Task<Outcome> printPdf(QByteArray document, QString jobName, QPageLayout format) override;
    const QString &filePath() const { return m_filePath; }

private:
    QString m_filePath;
};

} // namespace norvale
