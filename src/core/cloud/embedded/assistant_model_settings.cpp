/*
 * Loads the assistant's service address, model name and key, moving a key found in the settings
 * file into the secure store on the way. Bad addresses and key store failures are logged rather
 * than thrown, so the caller still gets usable settings.
 */
#include "core/cloud/embedded/assistant_model_settings.h"

#include "core/storage/secure_key_store.h"

#include <QLoggingCategory>
#include <QSettings>

Q_LOGGING_CATEGORY(lcAssistantSettings, "norvale.embedded.assistant.settings")

namespace norvale {

// Both references are used after suspension points, so the settings and the key store must outlive
// the returned task.
QCoro::Task<AssistantModelSettings> AssistantModelSettings::load(QSettings &settings, SecureKeyStore &keys)
{
    AssistantModelSettings out;
    const QString base = settings.value(kBaseUrlKey).toString().trimmed();
    if (!base.isEmpty())
        out.baseUrl = QUrl(base, QUrl::StrictMode);
    // QUrl lower-cases the scheme, so "HTTPS" passes too. Text that strict parsing rejects is
    // already invalid and leaves isConfigured() false without this warning.
    if (out.baseUrl.isValid() && !out.baseUrl.isEmpty() && out.baseUrl.scheme() != u"http"
        && out.baseUrl.scheme() != u"https") {
        qCWarning(lcAssistantSettings) << "the assistant's service address is not http(s); no model is used";
        out.baseUrl = QUrl();
    }
    out.model = settings.value(kModelKey).toString().trimmed();

    const QString inFile = settings.value(kApiKeyKey).toString().trimmed();
    if (!inFile.isEmpty()) {
        bool moved = false;
        try {
            co_await keys.write(kApiKeyKey, inFile);
            moved = true;
        } catch (const std::exception &) {
            qCWarning(lcAssistantSettings) << "the assistant's key could not be moved into the key store";
        }
        // Removed from the file even when the store refused it: a key in clear is worse than none.
        settings.remove(kApiKeyKey);
        // Writes the removal out now instead of at QSettings' next automatic sync.
        settings.sync();
        if (moved)
            qCInfo(lcAssistantSettings) << "the assistant's key was moved from the settings file into the key store";
        else
            out.apiKey = inFile;  // this run still uses it
    }
    // Also reached right after a successful move, where apiKey is still empty: the key is then
    // read back from the store.
    if (out.apiKey.isEmpty()) {
        try {
            out.apiKey = (co_await keys.read(kApiKeyKey)).value_or(QString());
        } catch (const std::exception &) {
            qCWarning(lcAssistantSettings) << "the assistant's key could not be read from the key store";
        }
    }
    co_return out;
}

} // namespace norvale
