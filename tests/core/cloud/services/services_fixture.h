#pragma once

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/cloud/embedded/embedded_cloud.h"
#include "core/cloud/embedded/embedded_cloud_client.h"
#include "support/test_support.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <optional>

// Readable failure output for texts.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace norvale::test {

// An HTTP exchange done by a test as any outside client would.
struct HttpResult {
    int status = 0;
    QByteArray contentType;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;

    QByteArray header(QByteArrayView name) const
    {
        for (const auto &[key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
};

inline HttpResult httpExchange(const QByteArray &method, const QUrl &url, const QByteArray &body = {},
                               const QList<QPair<QByteArray, QByteArray>> &headers = {})
{
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    // Redirects are answers to look at, not to follow.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto &[key, value] : headers)
        request.setRawHeader(key, value);
    QNetworkReply *reply = network.sendCustomRequest(request, method, body);
    EXPECT_TRUE(processEventsUntil([&] { return reply->isFinished(); })) << "no answer from " << url.toString().toStdString();
    HttpResult result{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                      reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), reply->readAll(),
                      reply->rawHeaderPairs()};
    reply->deleteLater();
    return result;
}

// A task started now and left running while the test moves the fake clock.
template<typename T>
class Running {
public:
    explicit Running(QCoro::Task<T> task) : m_state(std::make_shared<State>())
    {
        startDetached(run(std::move(task), m_state), QStringLiteral("test task"));
    }
    bool finished() const { return m_state->done; }
    // Waits (events only) until the task ends; its value, or its exception rethrown.
    T result()
    {
        EXPECT_TRUE(processEventsUntil([&] { return m_state->done; })) << "task did not finish";
        if (m_state->error)
            std::rethrow_exception(m_state->error);
        return std::move(*m_state->value);
    }

private:
    struct State {
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;
    };
    static QCoro::Task<void> run(QCoro::Task<T> task, std::shared_ptr<State> state)
    {
        try {
            state->value.emplace(co_await std::move(task));
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
    }
    std::shared_ptr<State> m_state;
};

// The code of the AppError a call throws; empty when it does not throw.
template<typename F>
QString errorCodeOf(F &&call)
{
    try {
        call();
    } catch (const AppError &error) {
        return error.code();
    }
    return {};
}

// An embedded cloud on a fresh data folder with a fake clock, and one client.
class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override { startCloud(); }

    void startCloud(EmbeddedCloud::Options options = {})
    {
        client.reset();
        cloud.reset();
        options.dataFolder = folder.filePath(QStringLiteral("data"));
        options.clock = &clock;
        cloud = std::make_unique<EmbeddedCloud>(options);
        client = cloud->createClient();
    }

    TempDir folder;
    FakeClock clock;
    std::unique_ptr<EmbeddedCloud> cloud;
    std::unique_ptr<EmbeddedCloudClient> client;
};

} // namespace norvale::test
