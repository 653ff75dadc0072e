#pragma once

#include "core/base/keyed_lock.h"
#include "core/cloud/embedded/assistant_model_provider.h"
#include "core/cloud/embedded/embedded_functions_server.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QVariant>

#include <chrono>
#include <memory>
#include <optional>

namespace norvale {

class Clock;
class CloudDatabase;

// The backend function "aiChat": one assistant turn of a shop's member, answered by the
// configured model. It checks the caller and the month's allowance, asks the model with the
// shop's tools, runs only the two read tools itself, and answers the model's actions as
// proposals: the owner confirms them on the machine, and nothing here writes to the shop but the
// month's points. A repeated request id within kRepeatWindow gets the first answer again and is
// charged once; without a model every turn answers kNotConfigured at once.
class EmbeddedAssistantFunction {
public:
    static inline const QString kName = QStringLiteral("aiChat");
    static constexpr int kTextTurnPoints = 1;
    static constexpr int kVoiceTurnPoints = 2;
    static constexpr int kInvoiceTurnPoints = 5;
    static constexpr int kDefaultMonthlyCap = 600;
    static constexpr int kMaxHistory = 10;
    static constexpr int kLowStockListed = 20;
    static constexpr double kDefaultLowStockThreshold = 5;
    static constexpr std::chrono::minutes kRepeatWindow{15};

    static inline const QString kNotConfigured = QStringLiteral(
        "المساعد الذكي غير مفعّل على هذا الجهاز — لازم تنضبط خدمة الذكاء الاصطناعي بإعدادات النظام. باقي التطبيق يشتغل عادي.");
    static inline const QString kNotReachable = QStringLiteral("ما كدرت أوصل لخدمة الذكاء الاصطناعي — حاول بعد شوي.");
    static inline const QString kRefused =
        QStringLiteral("خدمة الذكاء الاصطناعي رفضت الطلب — راجع إعدادات الخدمة بإعدادات النظام.");
    static inline const QString kUnreadable = QStringLiteral("ما فهمت رد خدمة الذكاء الاصطناعي — حاول مرة ثانية.");
    static inline const QString kNotMember = QStringLiteral("ما عندك صلاحية تستخدم المساعد بهذا المحل.");
    static inline const QString kExhausted =
        QStringLiteral("خلصت نقاط المساعد الذكي لهذا الشهر — ترجع تتجدد ببداية الشهر الجاي.");
    static inline const QString kBadRequest = QStringLiteral("بيانات الطلب غير صالحة");

    // `model` may be null: no model is configured.
    EmbeddedAssistantFunction(CloudDatabase &database, Clock &clock, std::shared_ptr<AssistantModelProvider> model)
        : m_database(database), m_clock(clock), m_model(std::move(model))
    {
    }

    void registerOn(EmbeddedFunctionsServer &functions);
    void setModel(std::shared_ptr<AssistantModelProvider> model) { m_model = std::move(model); }

    QCoro::Task<QVariant> run(std::optional<FunctionCaller> caller, QVariant data);

    // "yyyy-MM" of the instant in UTC: the month the points count in.
    static QString monthKey(qint64 millisSinceEpoch);

private:
    struct Turn;
    struct Remembered {
        QVariant answer;
        qint64 atMillis = 0;
    };

    QCoro::Task<QVariant> answerTurn(Turn turn);
    QCoro::Task<bool> isMember(QString shopId, QString uid);
    QCoro::Task<QJsonObject> todaySales(QString shopId, QString currency);
    QCoro::Task<QJsonObject> lowStockProducts(QString shopId);
    void forgetOldAnswers();

    CloudDatabase &m_database;
    Clock &m_clock;
    std::shared_ptr<AssistantModelProvider> m_model;
    KeyedLock m_sameRequest;
    QHash<QString, Remembered> m_answers;
};

} // namespace norvale
