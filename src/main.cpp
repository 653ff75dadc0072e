#include <QApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QStandardPaths>

#include "core/base/async.h"
#include "core/cloud/embedded/embedded_cloud.h"
#include "core/cloud/embedded/embedded_cloud_client.h"
#include "core/config/cloud_providers.h"
#include "core/presentation/norvale_app.h"
#include "core/providers/provider_container.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/sync/sync_components.h"
#include "shared/features/access_sources.h"

#include "shared/theme/app_fonts.h"
#include "shared/theme/theme_controller.h"
#if NORVALE_DEV_FLAVOR
#include "shared/gallery/kit_gallery_screen.h"
#endif

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcMain, "norvale.main")

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Norvale"_s);
    QApplication::setOrganizationName(u"Norvale"_s);
    QApplication::setApplicationVersion(QString::fromUtf8(NORVALE_VERSION));
    QApplication::setLayoutDirection(Qt::RightToLeft);

    norvale::AppFonts::install();
    norvale::ThemeController theme;

#if NORVALE_DEV_FLAVOR
    if (QCoreApplication::arguments().contains(u"--gallery"_s)) {
        norvale::KitGalleryScreen gallery([&theme] { theme.toggleMode(); });
        theme.follow(&gallery);
        gallery.resize(1280, 860);
        gallery.show();
        return app.exec();
    }
#endif

    // The embedded backend plays the cloud on this machine: one data folder holds its database,
    // accounts and files, beside the local store.
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    std::unique_ptr<norvale::EmbeddedCloud> cloud;
    std::unique_ptr<norvale::EmbeddedCloudClient> client;
    norvale::ProviderContainer container;
    try {
        cloud = std::make_unique<norvale::EmbeddedCloud>(
            norvale::EmbeddedCloud::Options{QDir(dataFolder).filePath(u"cloud"_s)});
        client = cloud->createClient();
        container.overrideWithValue<norvale::CloudDatabase>(
            norvale::firestoreProvider, std::shared_ptr<norvale::CloudDatabase>(&client->database(), [](auto *) {}));
        container.overrideWithValue<norvale::CloudAuth>(
            norvale::firebaseAuthProvider, std::shared_ptr<norvale::CloudAuth>(&client->auth(), [](auto *) {}));
        norvale::waitFor(container.read(norvale::localStorageServiceProvider)->initialize());
        container.read(norvale::syncServiceProvider);
    } catch (const std::exception &e) {
        // Without its local store the shop can't work: say so plainly and end, never a blank window.
        qCCritical(lcMain) << "start-up failed:" << e.what();
        QMessageBox::critical(nullptr, u"Norvale | نورفيل"_s,
                              u"ما گدرنا نفتح بيانات المحل على هذا الجهاز. سكّر البرنامج وافتحه مرة ثانية، "
                              "وإذا تكررت المشكلة تواصل ويا الدعم."_s);
        return 1;
    }

    // Who is signed in and which shop is open come with the sign-in subsystem; until then the
    // gates see nobody and grant the least rights.
    norvale::ManualShopSource shopSource;
    norvale::ManualEmployeeSource employeeSource;
    norvale::ManualAccountSource accountSource;
    norvale::NorvaleAppDeps deps;
    deps.access = {&shopSource, &employeeSource, &accountSource};
    norvale::NorvaleApp window(*container.read(norvale::firebaseAuthProvider), std::move(deps));
    window.setWindowTitle(norvale::NorvaleApp::kTitle);
    window.resize(1024, 680);
    theme.follow(&window);
    window.show();
    return app.exec();
}
