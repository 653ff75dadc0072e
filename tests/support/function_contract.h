#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace norvale::test {

// The assistant's model service of the contract's runs: the name and key both backends are given.
inline const QString kContractModelName = QStringLiteral("contract-model");
inline const QString kContractModelKey = QStringLiteral("contract-model-key");

// One case of the backend functions' contract (functions/contract/function_cases.json): the same
// table runs against the embedded functions and against the Cloud Functions on the emulator, so
// both answer every request alike.
struct FunctionCase {
    QString why;
    QString function;
    QString caller;    // signedOut, owner, cashier, stranger, leaver, admin
    QVariant data;     // placeholders already replaced
    QString needs;     // a service the case needs beyond the functions ("storage"), or empty
    bool expectsError = false;
    QString code;                     // the expected error's code
    std::optional<QString> message;   // its exact message, where the table fixes it
    QVariantMap equal;                // result members that must be equal
    QStringList present;              // result members that must only be there
    // The assistant's model service: off for this case (no address set), or the answers it
    // gives in turn, each {"message": <the completion's message>} or {"status": N, "body": text}.
    bool modelOff = false;
    QVariantList modelAnswers;
    std::optional<int> modelRounds;   // how many times the backend must have asked it
    QVariant toolAnswer;              // what the model must have heard as the last tool's answer
    QStringList modelRoles;           // the roles of the messages of its first request, in order
    QStringList userParts;            // the part types of the turn's own message in that request
};

// What the call gave: its result, or its error's code and message.
struct FunctionOutcome {
    bool failed = false;
    QString code;
    QString message;
    QVariant result;
};

// The checkout's own folder, where the contract table, the index file and the sources are.
QString projectSourceDir();

// The table's cases in order, with "$name" placeholders replaced by `values` (name without "$").
// Throws std::runtime_error when the file can't be read.
QList<FunctionCase> loadFunctionCases(const QVariantMap &values);

// Empty when `outcome` answers `expected`; otherwise what differs, for the failure message.
QString contractMismatch(const FunctionCase &expected, const FunctionOutcome &outcome);

} // namespace norvale::test
