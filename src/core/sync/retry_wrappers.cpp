#include "core/sync/retry_wrappers.h"

#include "core/cloud/cloud_error_codes.h"

#include <QLoggingCategory>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcRetry, "norvale.sync.retry")

namespace norvale {

bool isTransientCloudError(const std::exception &error)
{
    // The cloud layer's own codes for a failure that passes: the service was down or busy, the
    // call ran out of time, or a transaction lost a race. A refusal (rights, a missing document,
    // a bad argument) gives the same answer however often it is asked.
    const auto *appError = dynamic_cast<const AppError *>(&error);
    if (!appError)
        return false;
    static const std::array<QString, 4> codes{cloud_codes::unavailable, cloud_codes::deadlineExceeded,
                                              cloud_codes::resourceExhausted, cloud_codes::aborted};
    return std::find(codes.begin(), codes.end(), appError->code()) != codes.end();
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
