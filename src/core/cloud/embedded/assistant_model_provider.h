#pragma once

#include "core/base/app_error.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace norvale {

// One earlier message of the chat, as the model sees it.
struct AssistantModelMessage {
    enum class Role { User, Assistant };
    Role role = Role::User;
    QString text;
};

// A picture sent with a turn: a photo ("image/jpeg", "image/png", ...) or a PDF
// ("application/pdf"), which a provider turns into page pictures when its service reads none.
struct AssistantModelAttachment {
    QByteArray bytes;
    QString mimeType;
};

// A tool the model may call, with the JSON schema of its arguments.
struct AssistantModelTool {
    QString name;
    QString description;
    QJsonObject parameters;
};

struct AssistantModelToolCall {
    QString id;
    QString name;
    QJsonObject arguments;
};

// What the assistant's backend function asks of a model for one chat turn.
struct AssistantModelRequest {
    QString systemPrompt;
    QList<AssistantModelMessage> history;  // oldest first
    QString text;                          // the turn's own text (empty for a voice or invoice turn)
    QList<AssistantModelAttachment> pictures;
    std::optional<QByteArray> soundWav;    // a voice recording
    QList<AssistantModelTool> tools;       // every tool offered, read tools included
    // Tools the backend answers itself, within the turn: the provider sends their answers back
    // to the model and lets it go on. A read tool takes no arguments and changes nothing.
    QStringList readTools;
    std::function<QCoro::Task<QJsonObject>(QString name)> answerReadTool;
};

// The model's last word on a turn: its text and the calls of tools other than the read tools.
struct AssistantModelAnswer {
    QString text;
    QList<AssistantModelToolCall> toolCalls;
};

// Why a model gave no answer. The message is for the log; it never holds the key or a body.
class AssistantModelError : public AppError {
public:
    enum class Failure { NotReachable, TimedOut, Refused, Unreadable };
    AssistantModelError(Failure failure, QString message, int httpStatus = 0)
        : AppError(std::move(message)), m_failure(failure), m_httpStatus(httpStatus)
    {
    }
    Failure failure() const { return m_failure; }
    int httpStatus() const { return m_httpStatus; }

private:
    Failure m_failure;
    int m_httpStatus;
};

// The model behind the assistant, on the backend's side: whichever service answers, the backend
// function asks it the same way. Throws AssistantModelError.
class AssistantModelProvider {
public:
    virtual ~AssistantModelProvider() = default;
    virtual QCoro::Task<AssistantModelAnswer> answer(AssistantModelRequest request) = 0;
};

} // namespace norvale
