#pragma once

// The expense screens on an owner's machine wired as the application wires it (the embedded
// cloud with its file store), with the file saver replaced so exports are caught, and a file store
// in front of the embedded one that can be told to fail.

#include "../employees/employee_screen_fixture.h"
#include "support/capturing_file_export.h"

#include "support/capturing_file_export.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_file_store.h"
#include "core/cloud/embedded/embedded_cloud_client.h"
#include "core/providers/provider_container.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "features/expenses/data/expense_repository.h"
#include "shared/services/callable_function_helper.h"
#include "shared/services/callable_function_helper_provider.h"
#include "shared/services/file_export_service.h"
#include "shared/services/file_export_service_provider.h"
#include "shared/utils/shop_date_utils.h"

#include <QImage>
#include <QNetworkAccessManager>

namespace norvale::test {

// The embedded file store, with every upload counted and refused while `failing` is set.
class SwitchableFileStore final : public CloudFileStore {
public:
    explicit SwitchableFileStore(CloudFileStore &inner) : m_inner(inner) {}
    QCoro::Task<CloudFileMetadata> putData(QString objectPath, QByteArray bytes, QString contentType) override
    {
        ++uploads;
        if (failing)
            throw CloudError(u"unavailable"_s, u"the file store is unreachable"_s);
        co_return co_await m_inner.putData(std::move(objectPath), std::move(bytes), std::move(contentType));
    }
    QCoro::Task<QUrl> downloadUrl(QString objectPath) override { return m_inner.downloadUrl(std::move(objectPath)); }
    QCoro::Task<QByteArray> getData(QString objectPath, qint64 maxSize) override
    {
        return m_inner.getData(std::move(objectPath), maxSize);
    }
    QCoro::Task<CloudFileMetadata> getMetadata(QString objectPath) override
    {
        return m_inner.getMetadata(std::move(objectPath));
    }
    QCoro::Task<void> deleteObject(QString objectPath) override { return m_inner.deleteObject(std::move(objectPath)); }

    bool failing = false;
    int uploads = 0;

private:
    CloudFileStore &m_inner;
};

class ExpenseScreenFixture : public EmployeeScreenFixture {
protected:
    void SetUp() override
    {
        EmployeeScreenFixture::SetUp();
        container().overrideWithValue<FileExportService>(fileExportServiceProvider, files);
        // The authentication repository the expense service reads is built over the backend's
        // functions, as the application's is.
        container().overrideWithValue(callableFunctionHelperProvider,
                                      std::make_shared<CallableFunctionHelper>(CallableFunctionHelper::Setup{
                                          &owner.client->auth(), &network, &clock, cloud.functionsBaseUrl()}));
    }

    ExpenseRepository &expenses() { return *container().read(expenseRepositoryProvider); }

    // An expense of the shop stored on this machine, dated at the instant given.
    ExpenseRecord addExpense(const QString &description, ExpenseCategory category, double amount, const QDateTime &at)
    {
        ExpenseRecord e;
        e.description = description;
        e.category = category;
        e.amountIqd = amount;
        e.amountInPrimaryCurrency = amount;
        e.userId = ownerUid;
        e.shopId = shopId;
        e.date = Timestamp::fromDateTime(at);
        e.createdAt = e.date;
        e.id = expenses().createExpense(shopId, e);
        return e;
    }

    // Every expense of the shop the machine holds.
    QList<ExpenseRecord> storedExpenses()
    {
        return expenses().localExpenses(shopId, Timestamp::fromMillis(0), Timestamp::fromMillis(4'000'000'000'000));
    }

    CashDrawerSession openSession()
    {
        return norvale::waitFor(container().read(cashDrawerRepositoryProvider)->openSession(shopId, ownerUid, 100000));
    }

    // A small real picture file of the given kind under `name`.
    QString pictureFile(const QString &name, const char *format)
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(0x33, 0x99, 0xCC));
        const QString path = folder.filePath(name);
        EXPECT_TRUE(image.save(path, format));
        return path;
    }

    QString textFile(const QString &name)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture, only words\n");
        return path;
    }

    // Iraq wall-clock time on a day, as an instant.
    static QDateTime iraqAt(QDate day, int hour, int minute)
    {
        return QDateTime(day, QTime(hour, minute), ShopDateUtils::iraqZone()).toUTC();
    }

    QNetworkAccessManager network;
    std::shared_ptr<CapturingFileExport> files = std::make_shared<CapturingFileExport>();
    SwitchableFileStore fileStore{owner.client->fileStore()};
};

} // namespace norvale::test
