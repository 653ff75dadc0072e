/*
 * Loads the table of expected function behaviour and checks real outcomes against it.
 * loadFunctionCases turns each JSON row into a FunctionCase, filling $name placeholders from the
 * caller's values; contractMismatch compares one case with one outcome and describes the first
 * difference, or returns an empty text when they agree. An unreadable table throws, so it can't
 * pass for a table without cases.
 */
#include "support/function_contract.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace norvale::test {

QString projectSourceDir()
{
    return qEnvironmentVariable("NORVALE_SOURCE_DIR", QStringLiteral(NORVALE_TEST_SOURCE_DIR));
}

namespace {

// Walks maps and lists recursively and replaces placeholders in their texts; map keys and other
// types stay as they are. With shop set to "s1", "shops/$shop" becomes "shops/s1". The result is
// always text, even when the value is a number.
QVariant substituted(const QVariant &value, const QVariantMap &values)
{
    switch (value.typeId()) {
    case QMetaType::QString: {
        QString text = value.toString();
        // Longer names first, so "$shopA" never eats the start of a longer name.
        QStringList names = values.keys();
        std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
        for (const QString &name : names)
            text.replace(u'$' + name, values.value(name).toString());
        return text;
    }
    case QMetaType::QVariantMap: {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = substituted(it.value(), values);
        return map;
    }
    case QMetaType::QVariantList: {
        QVariantList list = value.toList();
        for (QVariant &item : list)
            item = substituted(item, values);
        return list;
    }
    default:
        return value;
    }
}

// JSON numbers come back as doubles from one side and integers from the other: compared as JSON.
bool sameValue(const QVariant &a, const QVariant &b)
{
    // The integer 3 thus equals the double 3.0, while the text "3" equals neither.
    return QJsonValue::fromVariant(a) == QJsonValue::fromVariant(b);
}

QString shown(const QVariant &value)
{
    // QJsonDocument holds only an object or an array, so plain values are printed on their own
    // below.
    const QJsonValue json = QJsonValue::fromVariant(value);
    if (json.isObject())
        return QString::fromUtf8(QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact));
    if (json.isArray())
        return QString::fromUtf8(QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact));
    return json.toVariant().toString();
}

} // namespace

QList<FunctionCase> loadFunctionCases(const QVariantMap &values)
{
    QFile file(projectSourceDir() + u"/functions/contract/function_cases.json"_s);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the functions' contract table can't be read: " + file.fileName().toStdString());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // Catches broken JSON and also valid JSON whose top level is not an object.
    if (!document.isObject())
        throw std::runtime_error("the functions' contract table is not JSON: " + error.errorString().toStdString());
    QList<FunctionCase> cases;
    for (const QJsonValue &entry : document.object().value(u"cases"_s).toArray()) {
        const QJsonObject row = entry.toObject();
        FunctionCase c;
        c.why = row.value(u"why"_s).toString();
        c.function = row.value(u"function"_s).toString();
        c.caller = row.value(u"caller"_s).toString();
        c.data = substituted(row.value(u"data"_s).toVariant(), values);
        c.needs = row.value(u"needs"_s).toString();
        const QJsonValue model = row.value(u"model"_s);
        // The field is either the text "none" or a list of answers. Reading it as the wrong kind
        // gives an empty value, so both lines can run without a check.
        c.modelOff = model.toString() == u"none";
        c.modelAnswers = model.toArray().toVariantList();
        // Set only when the row has it, so that an absent count keeps the default of FunctionCase
        // instead of becoming 0.
        if (row.contains(u"modelRounds"_s))
            c.modelRounds = row.value(u"modelRounds"_s).toInt();
        for (const QJsonValue &role : row.value(u"modelRoles"_s).toArray())
            c.modelRoles.append(role.toString());
        for (const QJsonValue &part : row.value(u"userParts"_s).toArray())
            c.userParts.append(part.toString());
        if (row.contains(u"toolAnswer"_s))
            c.toolAnswer = substituted(row.value(u"toolAnswer"_s).toVariant(), values);
        if (row.contains(u"error"_s)) {
            const QJsonObject e = row.value(u"error"_s).toObject();
            c.expectsError = true;
            c.code = e.value(u"code"_s).toString();
            // Without a message in the row the optional stays empty, and contractMismatch then
            // compares the code alone.
            if (e.contains(u"message"_s))
                c.message = substituted(e.value(u"message"_s).toString(), values).toString();
        } else {
            // A row with neither error nor result leaves both lists empty, so any successful
            // answer satisfies it.
            const QJsonObject r = row.value(u"result"_s).toObject();
            c.equal = substituted(r.value(u"equal"_s).toObject().toVariantMap(), values).toMap();
            for (const QJsonValue &key : r.value(u"present"_s).toArray())
                c.present.append(key.toString());
        }
        cases.append(std::move(c));
    }
    return cases;
}

QString contractMismatch(const FunctionCase &expected, const FunctionOutcome &outcome)
{
    if (expected.expectsError) {
        if (!outcome.failed)
            return u"answered "_s + shown(outcome.result) + u" where "_s + expected.code + u" was expected"_s;
        if (outcome.code != expected.code)
            return u"refused with "_s + outcome.code + u" ("_s + outcome.message + u") where "_s + expected.code + u" was expected"_s;
        if (expected.message && outcome.message != *expected.message)
            return u"refused with the message \""_s + outcome.message + u"\" where \""_s + *expected.message + u"\" was expected"_s;
        return {};
    }
    if (outcome.failed)
        return u"refused with "_s + outcome.code + u" ("_s + outcome.message + u")"_s;
    // An answer that is not a map becomes an empty one, so every key the case asks for is reported
    // as a mismatch.
    const QVariantMap result = outcome.result.toMap();
    for (auto it = expected.equal.cbegin(); it != expected.equal.cend(); ++it) {
        // The key is checked first because a missing value converts to JSON null and would
        // otherwise satisfy an expected null.
        if (!result.contains(it.key()) || !sameValue(result.value(it.key()), it.value()))
            return u"answered "_s + shown(outcome.result) + u": its "_s + it.key() + u" is not "_s + shown(it.value());
    }
    for (const QString &key : expected.present) {
        const QVariant value = result.value(key);
        // Missing, null and empty text count as absent; 0, false and an empty list count as
        // present.
        if (!value.isValid() || value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isEmpty()))
            return u"answered "_s + shown(outcome.result) + u" without "_s + key;
    }
    return {};
}

} // namespace norvale::test
