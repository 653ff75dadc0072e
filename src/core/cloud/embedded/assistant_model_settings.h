#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>

class QSettings;

namespace norvale {

class SecureKeyStore;

// Where the assistant's model lives: a service speaking the OpenAI-compatible chat protocol,
// hosted or on the shop's own network. The address and model name are in the application's
// settings; the key only in the secure key store.
struct AssistantModelSettings {
    static inline const QString kBaseUrlKey = QStringLiteral("assistant/baseUrl");
    static inline const QString kModelKey = QStringLiteral("assistant/model");
    static inline const QString kApiKeyKey = QStringLiteral("assistant/apiKey");

    QUrl baseUrl;   // empty: no model, the assistant answers that it is not set up
    QString model;
    QString apiKey; // empty: requests go without an Authorization header

    bool isConfigured() const { return baseUrl.isValid() && !baseUrl.isEmpty(); }

    // Reads the settings and the key. A key found in the settings file is moved into the key
    // store and removed from the file, so it is kept in clear nowhere. A key store that can't
    // be read leaves the key empty (logged, without the key).
    static QCoro::Task<AssistantModelSettings> load(QSettings &settings, SecureKeyStore &keys);
};

} // namespace norvale
