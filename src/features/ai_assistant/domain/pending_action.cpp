/*
 * Reads one proposed action from the reply and gives it Arabic text to show. The row's label comes
 * from the arguments first and falls back to the title looked up by tool, so it is not empty.
 */
#include "features/ai_assistant/domain/pending_action.h"

#include "core/base/app_error.h"
#include "features/ai_assistant/domain/reply_members.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace norvale {

QString PendingAction::arabicTitle() const
{
    static const QHash<QString, QString> titles{
        {u"addProduct"_s, u"إضافة منتج"_s},        {u"addClient"_s, u"إضافة زبون"_s},
        {u"addExpense"_s, u"تسجيل مصروف"_s},       {u"updatePrice"_s, u"تعديل سعر البيع"_s},
        {u"updateStock"_s, u"تعديل المخزون"_s},
    };
    return titles.value(tool, u"تنفيذ عملية"_s);
}

QString PendingAction::rowLabel() const
{
    QVariant label = args.value(u"name"_s);
    if (!label.isValid() || label.isNull())
        label = args.value(u"description"_s);
    // A "name" that is present but blank does not fall through to "description"; it goes straight
    // to the Arabic title.
    const QString text = label.isValid() && !label.isNull() ? label.toString().trimmed() : QString();
    return text.isEmpty() ? arabicTitle() : text;
}

PendingAction PendingAction::fromJson(const QJsonObject &object)
{
    PendingAction action;
    // A missing tool becomes the empty text, which arabicTitle answers with its general title.
    action.tool = reply_members::anyText(object, u"tool"_s).value_or(QString());
    const QJsonValue args = object.value(u"args"_s);
    if (args.isObject())
        action.args = args.toObject().toVariantMap();
    else if (!args.isUndefined() && !args.isNull())
        throw FormatError(u"the reply's member \"args\" is not an object"_s);
    return action;
}

} // namespace norvale
