#pragma once

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/cloud/embedded/embedded_http_server.h"
#include "features/products/data/global_product_service.h"

#include <QByteArray>
#include <QEventLoop>
#include <QHash>
#include <QTimer>
#include <QList>
#include <QSet>

#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>

namespace norvale::test {

// One loopback HTTP server playing the eight public product databases, each under a path of its
// own. It records every request as it arrived; a database without an answer set says 404, and a
// silent one never answers.
struct ProductDatabaseServer {
    struct Seen {
        QByteArray database;
        QByteArray path;  // below the database's own prefix, as sent
        QByteArray query;
        QByteArray userAgent;
    };

    // In the order the service asks them.
    static inline const QList<QByteArray> kDatabases{"off", "obf", "opf", "opff", "pod", "eandb", "eansearch", "upc"};

    ProductDatabaseServer()
    {
        for (const QByteArray &db : kDatabases) {
            server.addRoute("/" + db + "/", [this, db](EmbeddedHttpRequest request) -> QCoro::Task<EmbeddedHttpResponse> {
                seen.append(Seen{db, request.encodedPath.mid(db.size() + 1),
                                 request.query.toString(QUrl::FullyEncoded).toUtf8(), request.header("User-Agent")});
                if (silent.contains(db))
                    co_await stalled.sleep(std::chrono::hours(1));
                if (const auto it = answers.constFind(db); it != answers.cend())
                    co_return *it;
                EmbeddedHttpResponse missing;
                missing.status = 404;
                missing.body = R"({"error":"not found"})";
                co_return missing;
            });
        }
        server.listen();
    }

    void answer(const QByteArray &db, QByteArray body, int status = 200)
    {
        EmbeddedHttpResponse r;
        r.status = status;
        r.body = std::move(body);
        answers.insert(db, r);
    }

    QUrl at(const QByteArray &db) const { return QUrl(server.baseUrl().toString() + u'/' + QString::fromLatin1(db)); }

    GlobalProductHosts hosts() const
    {
        return GlobalProductHosts{at("off"), at("obf"), at("opf"), at("opff"),
                                  at("pod"), at("eandb"), at("eansearch"), at("upc")};
    }

    QList<QByteArray> databasesAsked() const
    {
        QList<QByteArray> asked;
        for (const Seen &s : seen)
            asked.append(s.database);
        return asked;
    }

    EmbeddedHttpServer server;
    FakeClock stalled;  // never advanced
    QHash<QByteArray, EmbeddedHttpResponse> answers;
    QSet<QByteArray> silent;
    QList<Seen> seen;
};

// Runs `task` to its end while real requests travel over the loopback: each round gives the
// sockets 5 ms of real time and then moves the fake clock by 50 ms, so a limit of 10 s on the
// clock still outlasts an answer that is on its way.
template<typename T>
T driveOverNetwork(QCoro::Task<T> task, FakeClock &clock)
{
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    auto wrapper = [](QCoro::Task<T> t, std::optional<T> &v, std::exception_ptr &e, bool &d) -> QCoro::Task<void> {
        try {
            v.emplace(co_await std::move(t));
        } catch (...) {
            e = std::current_exception();
        }
        d = true;
    };
    startDetached(wrapper(std::move(task), value, error, done), QStringLiteral("test task"));
    for (int round = 0; round < 4000 && !done; ++round) {
        QEventLoop loop;
        QTimer::singleShot(std::chrono::milliseconds(5), &loop, &QEventLoop::quit);
        loop.exec();
        if (!done)
            clock.advance(std::chrono::milliseconds(50));
    }
    if (!done)
        throw std::runtime_error("the task never ended");
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

} // namespace norvale::test
