/*
 * Sends one job to a Windows printer queue on a thread of its own while the caller's coroutine
 * waits for it under a time-out. The thread opens the queue, then starts a document and a page,
 * writes the bytes and ends both, and it notes the stage and error code of the first step that
 * fails. That record is shared between thread and coroutine, and is read only once the thread has
 * finished.
 */
#include "features/thermal_printing/application/windows_spooler_transport.h"

#include "core/base/timeout.h"

#include <QCoroThread>
#include <QLoggingCategory>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <string>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winspool.h>

namespace norvale {

namespace {

Q_LOGGING_CATEGORY(lcSpooler, "norvale.thermal.spooler")

struct SpoolOutcome {
    // False until the last step succeeds, so a job that never ran counts as failed.
    bool ok = false;
    const char *stage = "not started";
    DWORD error = 0;
};

// Closes the printer handle and ends an open document or page on every way out.
class SpoolerJob {
public:
    explicit SpoolerJob(HANDLE printer) : m_printer(printer) {}
    // The order matters: the page ends before its document, and the handle they both need is
    // closed last.
    ~SpoolerJob()
    {
        if (m_pageOpen)
            EndPagePrinter(m_printer);
        if (m_documentOpen)
            EndDocPrinter(m_printer);
        ClosePrinter(m_printer);
    }
    SpoolerJob(const SpoolerJob &) = delete;
    SpoolerJob &operator=(const SpoolerJob &) = delete;

    bool startDocument(const QString &name)
    {
        std::wstring docName = name.toStdWString();
        std::wstring dataType = L"RAW";
        DOC_INFO_1W info{};
        info.pDocName = docName.data();
        info.pOutputFile = nullptr;
        info.pDatatype = dataType.data();
        // Level 1 tells the spooler to read a DOC_INFO_1W. The two strings are locals because the
        // structure holds only pointers to them, which must stay valid during this call.
        m_documentOpen = StartDocPrinterW(m_printer, 1, reinterpret_cast<LPBYTE>(&info)) != 0;
        return m_documentOpen;
    }
    bool startPage() { return (m_pageOpen = StartPagePrinter(m_printer) != 0); }
    bool write(const QByteArray &bytes)
    {
        qsizetype offset = 0;
        while (offset < bytes.size()) {
            DWORD written = 0;
            // Hands over at most 1 MiB at a time: a job of 2.5 MiB goes as 1048576, 1048576 and
            // 524288 bytes if each call takes its whole chunk.
            const DWORD chunk = DWORD(std::min<qsizetype>(bytes.size() - offset, qsizetype(1) << 20));
            if (!WritePrinter(m_printer, const_cast<char *>(bytes.constData() + offset), chunk, &written) ||
                written == 0)
                return false;
            // Advances by what was taken, which may be less than the chunk. A call that takes
            // nothing has already failed above, or the loop would never end.
            offset += written;
        }
        return true;
    }
    bool finish()
    {
        // What is not open counts as ended. Each flag is cleared after its call so the destructor
        // doesn't end it again, and the document is ended even when ending the page failed.
        const bool pageEnded = !m_pageOpen || EndPagePrinter(m_printer) != 0;
        m_pageOpen = false;
        const bool documentEnded = !m_documentOpen || EndDocPrinter(m_printer) != 0;
        m_documentOpen = false;
        return pageEnded && documentEnded;
    }

private:
    HANDLE m_printer;
    bool m_documentOpen = false;
    bool m_pageOpen = false;
};

SpoolOutcome spool(const QString &queueName, const QString &documentName, const QByteArray &bytes)
{
    SpoolOutcome outcome;
    std::wstring name = queueName.toStdWString();
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name.data(), &printer, nullptr) || !printer)
        return {false, "open", GetLastError()};
    SpoolerJob job(printer);
    // On this and the later failures the error code is read before the job's destructor runs,
    // whose own spooler calls could replace it.
    if (!job.startDocument(documentName))
        return {false, "start document", GetLastError()};
    if (!job.startPage())
        return {false, "start page", GetLastError()};
    if (!job.write(bytes))
        return {false, "write", GetLastError()};
    if (!job.finish())
        return {false, "end document", GetLastError()};
    outcome.ok = true;
    outcome.stage = "done";
    return outcome;
}

// The thread deletes itself once finished, so a null pointer here means there is nothing left to
// wait for.
QCoro::Task<void> waitFinished(QPointer<QThread> thread)
{
    if (!thread || thread->isFinished())
        co_return;
    co_await qCoro(thread.data()).waitForFinished();
}

} // namespace

WindowsSpoolerTransport::WindowsSpoolerTransport(QString queueName, Clock &clock, std::chrono::milliseconds timeout,
                                                 QString documentName)
    : m_queueName(std::move(queueName)), m_clock(clock), m_timeout(timeout), m_documentName(std::move(documentName))
{
}

QCoro::Task<void> WindowsSpoolerTransport::send(QByteArray bytes)
{
    // Opening a shared queue waits on its server: off the interface thread, and given up on at
    // the time-out. A thread still running then finishes on its own and deletes itself.
    auto outcome = std::make_shared<SpoolOutcome>();
    // The thread owns copies of all it uses and a share of the outcome, because after a time-out
    // it can outlive both this coroutine and the transport.
    QThread *thread = QThread::create(
        [queueName = m_queueName, documentName = m_documentName, bytes = std::move(bytes), outcome] {
            *outcome = spool(queueName, documentName, bytes);
        });
    // Connected before the start, so that even a very short job can't finish unnoticed.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    const QPointer<QThread> guard(thread);
    thread->start();
    try {
        co_await withTimeout(waitFinished(guard), m_clock, m_timeout, ThermalPrinterError::kUnreachableMessage);
    } catch (const TimeoutError &) {
        // The time-out ends only the waiting. The outcome is left unread here, since the thread
        // may still be writing it.
        qCWarning(lcSpooler) << "the printer queue" << m_queueName << "gave no answer in time";
        throw ThermalPrinterError(ThermalPrinterError::kUnreachableMessage, QStringLiteral("deadline-exceeded"));
    }
    if (!outcome->ok) {
        qCWarning(lcSpooler) << "the printer queue" << m_queueName << "failed at" << outcome->stage
                             << "with error" << outcome->error;
        throw ThermalPrinterError(ThermalPrinterError::kUnreachableMessage);
    }
}

} // namespace norvale
