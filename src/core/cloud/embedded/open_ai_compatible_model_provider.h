#pragma once

#include "core/cloud/embedded/assistant_model_provider.h"
#include "core/cloud/embedded/assistant_model_settings.h"

#include <QNetworkAccessManager>

#include <chrono>
#include <memory>

namespace norvale {

class Clock;

// A model behind the OpenAI-compatible chat-completions protocol: a POST to
// <baseUrl>/chat/completions with the model, the messages, the tools as function definitions and
// "tool_choice" "auto", and "Authorization: Bearer <key>" when there is a key. A photo travels as
// an "image_url" part with a data address, a PDF as pictures of its first pages, a recording as
// an "input_audio" part. Read tools are answered within the turn and the model asked again, at
// most kMaxRounds times and within kTurnBudget in all, so a turn ends well inside the client's
// own time-out. Bodies hold the shop's data and photos: only their sizes reach the log.
class OpenAiCompatibleModelProvider final : public AssistantModelProvider {
public:
    static constexpr int kMaxRounds = 4;
    static constexpr std::chrono::milliseconds kTurnBudget{100'000};
    static constexpr int kMaxPdfPages = 3;
    static constexpr int kMaxPictureWidth = 1600;
    static constexpr int kJpegQuality = 60;

    OpenAiCompatibleModelProvider(AssistantModelSettings settings, Clock &clock);
    ~OpenAiCompatibleModelProvider() override;

    QCoro::Task<AssistantModelAnswer> answer(AssistantModelRequest request) override;

    // The pages of a PDF as JPEG pictures (at most kMaxPdfPages, at most kMaxPictureWidth wide);
    // empty when the PDF can't be read.
    static QList<QByteArray> pdfPages(const QByteArray &pdf);

private:
    QCoro::Task<QJsonObject> post(QByteArray body, std::chrono::milliseconds timeout);

    AssistantModelSettings m_settings;
    Clock &m_clock;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

// The provider the settings name, or none when no address is set.
std::shared_ptr<AssistantModelProvider> assistantModelProviderFor(const AssistantModelSettings &settings, Clock &clock);

} // namespace norvale
