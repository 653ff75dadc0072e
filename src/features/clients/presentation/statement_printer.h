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

// The print dialog's "print to file" was chosen, and the file could not be written there.
class PdfFileNotWritten : public std::runtime_error {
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

// The system print dialog: cancelled when the person closes it without printing. Printing to a
// PDF file there writes the document itself to the chosen file (its text stays text, where
// printing it again would make its pages pictures); a file that can't be written throws
// PdfFileNotWritten.
class DialogStatementPrinter : public StatementPrinter {
public:
    explicit DialogStatementPrinter(QWidget *parent = nullptr) : m_parent(parent) {}
    QCoro::Task<Outcome> printPdf(QByteArray document, QString jobName, QPageLayout format) override;

    // What an accepted dialog's printer does with the document: to its PDF file, or printed.
    static void deliver(const QByteArray &document, QPrinter &printer);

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
