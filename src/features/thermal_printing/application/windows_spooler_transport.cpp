#include "features/thermal_printing/application/windows_spooler_transport.h"

#include <QLoggingCategory>

#include <windows.h>
#include <winspool.h>

namespace norvale {

namespace {

Q_LOGGING_CATEGORY(lcSpooler, "norvale.thermal.spooler")

// Closes the printer handle and ends an open document or page on every way out.
class SpoolerJob {
public:
    explicit SpoolerJob(HANDLE printer) : m_printer(printer) {}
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
        m_documentOpen = StartDocPrinterW(m_printer, 1, reinterpret_cast<LPBYTE>(&info)) != 0;
        return m_documentOpen;
    }
    bool startPage() { return (m_pageOpen = StartPagePrinter(m_printer) != 0); }
    bool write(const QByteArray &bytes)
    {
        qsizetype offset = 0;
        while (offset < bytes.size()) {
            DWORD written = 0;
            const DWORD chunk = DWORD(std::min<qsizetype>(bytes.size() - offset, 1 << 20));
            if (!WritePrinter(m_printer, const_cast<char *>(bytes.constData() + offset), chunk, &written) ||
                written == 0)
                return false;
            offset += written;
        }
        return true;
    }
    bool finish()
    {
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

} // namespace

WindowsSpoolerTransport::WindowsSpoolerTransport(QString queueName, QString documentName)
    : m_queueName(std::move(queueName)), m_documentName(std::move(documentName))
{
}

QCoro::Task<void> WindowsSpoolerTransport::send(QByteArray bytes)
{
    // The spooler takes the job into its own queue at once, so this does not hold the interface
    // thread for the printing itself.
    std::wstring name = m_queueName.toStdWString();
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name.data(), &printer, nullptr) || !printer) {
        qCWarning(lcSpooler) << "the printer queue" << m_queueName << "could not be opened:" << GetLastError();
        throw ThermalPrinterError(ThermalPrinterError::kUnreachableMessage);
    }
    SpoolerJob job(printer);
    if (!job.startDocument(m_documentName) || !job.startPage() || !job.write(bytes) || !job.finish()) {
        qCWarning(lcSpooler) << "the printer queue" << m_queueName << "refused the job:" << GetLastError();
        throw ThermalPrinterError(ThermalPrinterError::kUnreachableMessage);
    }
    co_return;
}

} // namespace norvale
