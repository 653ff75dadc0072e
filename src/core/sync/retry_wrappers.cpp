#include "core/sync/retry_wrappers.h"

#include <QLoggingCategory>

#include <array>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcRetry, "norvale.sync.retry")

namespace norvale {

bool isTransientCloudError(const std::exception &error)
{
    const QString text = QString::fromUtf8(error.what()).toLower();
    static const std::array<QString, 7> words{u"platform thread"_s, u"channel"_s, u"firebase_firestore/query"_s,
                                              u"firebase_firestore/document"_s, u"shell.cc"_s,
                                              u"platform channel messages"_s, u"native to flutter"_s};
    for (const QString &word : words) {
        if (text.contains(word))
            return true;
    }
    return false;
}

QString AutoRetryService::_getDefaultErrorMessage(const QString &errorText)
{
    struct Rule {
        std::array<QString, 4> words;
        QString message;
    };
    static const std::array<Rule, 6> rules{{
        {{u"network"_s, u"socket"_s, u"connection"_s, {}}, u"في مشكلة بالإنترنت — تحقق من الاتصال وجرب ثاني"_s},
        {{u"timeout"_s, u"انتهت"_s, {}, {}}, u"انقطع الاتصال — تحقق من سرعة الإنترنت وجرب ثاني"_s},
        {{u"permission"_s, u"denied"_s, u"unauthorized"_s, u"forbidden"_s}, u"ليس لديك صلاحية للوصول لهذه البيانات."_s},
        {{u"not found"_s, u"404"_s, {}, {}}, u"لم يتم العثور على البيانات المطلوبة."_s},
        {{u"server"_s, u"500"_s, u"503"_s, {}}, u"في مشكلة بالسيرفر — جرب ثاني بعد شوية"_s},
        {{u"bad request"_s, u"400"_s, {}, {}}, u"خطأ في الطلب — تحقق من البيانات المدخلة"_s},
    }};
    const QString text = errorText.toLower();
    for (const Rule &rule : rules) {
        for (const QString &word : rule.words) {
            if (!word.isEmpty() && text.contains(word))
                return rule.message;
        }
    }
    return u"صار خطأ غير متوقع — جرب ثاني"_s;
}

void AutoRetryService::logFailure(const QString &label, int attempt, const QString &errorText)
{
    qCInfo(lcRetry) << label << "attempt" << attempt << "failed:" << errorText;
}

} // namespace norvale
