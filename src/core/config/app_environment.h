#pragma once

#include <QSettings>
#include <QString>
#include <QStringView>

namespace norvale {

enum class AppFlavor { prod, dev };

// The options the cloud client of one backend project is started with. They come from the
// backend settings (see AppEnvironment), never from constants in the code.
struct FirebaseOptions {
    QString apiKey;
    QString appId;
    QString messagingSenderId;
    QString projectId;
    QString authDomain;
    QString storageBucket;
    QString measurementId;

    // True when every field has a value.
    bool isComplete() const;
};

// Which backend project this build talks to. The flavour is fixed when the program is built
// (CMake cache variable NORVALE_FLAVOR); the project ids and options are read from the backend
// settings, group "backend" ("backend/prod/apiKey", "backend/prod/projectId",
// "backend/dev/projectId", ...).
class AppEnvironment {
public:
    AppEnvironment() = delete;

    // "dev" and "staging" in any letter case give dev; everything else, the empty text included,
    // gives prod.
    static AppFlavor parseFlavor(QStringView text);
    // The flavour this build was made with.
    static AppFlavor flavor();
    static QString buildFlavorText();

    static QString flavorLabel() { return flavorLabel(flavor()); }
    static QString flavorLabel(AppFlavor flavor);  // "DEV" or "PROD"
    static QString flavorName(AppFlavor flavor);   // "AppFlavor.prod", "AppFlavor.dev"

    static QString firebaseProjectId(const QSettings &backend) { return firebaseProjectId(backend, flavor()); }
    static QString firebaseProjectId(const QSettings &backend, AppFlavor flavor);

    // The production options; a development build has none and throws AppError (code
    // "failed-precondition") saying the development project must be created first.
    static FirebaseOptions currentFirebaseOptions(const QSettings &backend) { return currentFirebaseOptions(backend, flavor()); }
    static FirebaseOptions currentFirebaseOptions(const QSettings &backend, AppFlavor flavor);
};

} // namespace norvale
