#include "application.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QTranslator>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>

#include "core/auth_gate/main_screen_services.h"
#include "core/auth_gate/sync_shop_scope.h"
#include "core/base/async.h"
#include "core/cloud/cloud_backend_choice.h"
#include "core/cloud/cloud_client.h"
#include "core/cloud/cloud_functions.h"
#include "core/cloud/cloud_file_store.h"
#include "core/cloud/cloud_messaging.h"
#include "core/cloud/embedded/embedded_cloud.h"
#include "core/cloud/embedded/embedded_cloud_client.h"
#include "core/cloud/embedded/open_ai_compatible_model_provider.h"
#include "core/cloud/firebase/firebase_cloud_client.h"
#include "core/network/connectivity_provider.h"
#include "core/storage/secure_key_store.h"
#include "core/config/cloud_providers.h"
#include "core/data/application_wiring.h"
#include "core/gates/force_update_gate.h"
#include "core/gates/legal_acceptance_gate.h"
#include "core/gates/legal_summaries.h"
#include "core/images/image_preloader_service.h"
#include "core/images/image_upload_processor.h"
#include "core/images/local_image_service.h"
#include "core/images/picture_records.h"
#include "core/config/preferences_store.h"
#include "core/config/public_store_settings.h"
#include "core/config/shared_preferences_provider.h"
#include "core/presentation/legal_page_dialog.h"
#include "core/presentation/navigation_notifier.h"
#include "core/presentation/norvale_app.h"
#include "core/routing/navigator.h"
#include "core/routing/router.h"
#include "core/providers/provider_container.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/shell/application_startup.h"
#include "core/shell/crash_log.h"
#include "core/shell/event_error_guard.h"
#include "core/shell/force_update_service.h"
#include "core/shell/http_getter.h"
#include "core/shell/legal_acceptance_service.h"
#include "core/shell/shop_security_service.h"
#include "core/shell/update_notifier_service.h"
#include "core/shell/update_settings.h"
#include "core/shell/url_opener.h"
#include "core/sync/sync_components.h"
#include "core/widgets/connectivity_online_state.h"
#include "features/ai_assistant/application/ai_chat_open_bus.h"
#include "features/ai_assistant/application/agent_chat_controller.h"
#include "features/ai_assistant/data/agent_service_v2.h"
#include "features/ai_assistant/wiring/assistant_wiring.h"
#include "features/authentication/application/sign_out_check.h"
#include "features/authentication/presentation/sign_out_dialog.h"
#include "features/authentication/application/auth_state_changes.h"
#include "core/base/clock.h"
#include "core/routing/route_paths.h"
#include "features/authentication/application/auth_controller.h"
#include "features/authentication/presentation/auth_gate.h"
#include "features/authentication/presentation/login_screen.h"
#include "features/authentication/presentation/registration_screen.h"
#include "features/employees/application/employee_auth_service.h"
#include "features/employees/presentation/employee_login_screen.h"
#include "features/authentication/data/auth_repository_provider.h"
#include "features/admin/application/super_admin_controller.h"
#include "features/admin/presentation/super_admin_dashboard.h"
#include "core/images_ui/network_image_cache.h"
#include "core/providers/clock_provider.h"
#include "features/dashboard/presentation/dashboard_drawer_navigation.h"
#include "features/barcode_printing/application/barcode_printing_controller.h"
#include "features/clients/presentation/statement_printer.h"
#include "features/dashboard/wiring/app_drawer_screens.h"
#include "features/dashboard/wiring/app_home_page.h"
#include "features/employees/application/employee_providers.h"
#include "features/shop_setup/application/has_shop.h"
#include "features/shop_setup/application/shop_controller.h"
#include "features/settings/presentation/delete_account_screen.h"
#include "features/settings/presentation/feature_gate_screen.h"
#include "features/shop_setup/presentation/modern_shop_setup_screen.h"
#include "features/settings/presentation/legal_pages_screen.h"
#include "features/shop_setup/presentation/shop_registration_wizard.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/services/callable_function_helper_provider.h"
#include "features/online_orders/application/order_notification_service.h"
#include "features/online_orders/wiring/online_orders_wiring.h"
#include "features/shop_setup/data/shop_creation_replay.h"
#include "features/products/data/product_picture_records.h"

#include "shared/theme/app_fonts.h"
#include "shared/theme/app_icon.h"
#include "shared/theme/material_icons.h"
#include "shared/theme/theme_controller.h"
#include "shared/widgets/kit_message_dialog.h"
#include "shared/widgets/wheel_focus_guard.h"
#if NORVALE_DEV_FLAVOR
#include "features/shop_setup/demo/demo_catalogue.h"
#include "features/shop_setup/demo/demo_shop.h"
#include "features/products/presentation/product_picker_sample.h"
#include "features/suppliers/presentation/sample_supplier_directory.h"
#include "shared/gallery/kit_gallery_screen.h"
#endif

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcMain, "norvale.main")
namespace {

// "--exit-after-first-paint": the start-up benchmark's probe. Once the root view has painted
// for the first time it prints the time since the entry point and ends the process.
class FirstPaintProbe final : public QObject {
public:
    explicit FirstPaintProbe(const QElapsedTimer &sinceStart) : m_sinceStart(sinceStart) {}

    void watch(QWidget *root)
    {
        m_root = root;
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_seen || event->type() != QEvent::Paint || !m_root)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || widget->window() != m_root)
            return false;
        m_seen = true;
        // The paint event is about to be handled; report once it has been.
        QTimer::singleShot(0, this, [this] {
            std::printf("first-paint-ms=%lld\n", static_cast<long long>(m_sinceStart.elapsed()));
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
        return false;
    }

private:
    const QElapsedTimer &m_sinceStart;
    QPointer<QWidget> m_root;
    bool m_seen = false;
};

int failStart()
{
    norvale::KitMessageDialog box(u"Norvale | نورفيل"_s,
                                  u"ما گدرنا نفتح بيانات المحل على هذا الجهاز. سكّر البرنامج وافتحه مرة ثانية، "
                                  "وإذا تكررت المشكلة تواصل ويا الدعم."_s);
    box.setObjectName(u"startFailedDialog"_s);
    box.setIconPixmap(norvale::MaterialIcons::icon(u"error"_s, QColor(0xD3, 0x2F, 0x2F), 32).pixmap(32, 32));
    box.setDefaultButton(box.addButton(u"حسناً"_s, norvale::KitMessageDialog::Role::accept));
    box.exec();
    return 1;
}

} // namespace
namespace norvale {

int runApplication(NorvaleApplication &app, const QElapsedTimer &sinceStart, const ApplicationHooks &hooks)
{
    QApplication::setApplicationName(u"Norvale"_s);
    QApplication::setOrganizationName(u"Norvale"_s);
    QApplication::setApplicationVersion(QString::fromUtf8(NORVALE_VERSION));
    QApplication::setLayoutDirection(Qt::RightToLeft);
    // The program's own icon, for every window it opens.
    QApplication::setWindowIcon(norvale::AppIcon::icon());
    // The toolkit's own texts (dialog buttons, context menus) in Arabic too.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Arabic, QLocale::Iraq), u"qtbase"_s, u"_"_s,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTranslator);

    norvale::AppFonts::install();
    norvale::ThemeController theme;
    // Scrolling a long form never turns a drop-down or a spin box it passes over.
    norvale::WheelFocusGuard::install(&app);

#if NORVALE_DEV_FLAVOR
    if (QCoreApplication::arguments().contains(u"--gallery"_s)) {
        norvale::KitGalleryScreen gallery([&theme] { theme.toggleMode(); },
                                          {norvale::productPickerSample, norvale::supplierPickerSample});
        theme.follow(&gallery);
        gallery.resize(1280, 860);
        gallery.show();
        return app.exec();
    }
#endif

    // The cloud: the embedded backend by default (one data folder beside the local store holds
    // its database, accounts and files), or a Firebase project when the settings name one.
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    norvale::ProviderContainer container;
    if (hooks.beforeWiring)
        hooks.beforeWiring(container);
    std::unique_ptr<norvale::EmbeddedCloud> embeddedCloud;
    // The embedded backend's own offline switch: its assistant runs in this process and its model
    // may sit on the shop's own network, so a machine without internet may still ask it.
    std::shared_ptr<norvale::AssistantOfflinePolicy> assistantOffline;
    std::shared_ptr<norvale::SecureKeyStore> cloudSecrets;
    std::unique_ptr<norvale::CloudClient> client;
    QStringList cloudStoreHosts;
    QUrl functionsBaseUrl;
    QUrl webBaseUrl;
    QString cloudHost;
    try {
        QSettings backendSettings;
        if (norvale::cloudBackendFromSettings(backendSettings) == norvale::CloudBackendChoice::Firebase) {
            cloudSecrets = std::make_shared<norvale::SystemKeyStore>(
                u"norvale"_s, QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
                                  .filePath(u"secure_keys.json"_s));
            const norvale::FirebaseSettings firebaseSettings = norvale::FirebaseSettings::fromSettings(backendSettings);
            auto firebase = std::make_unique<norvale::FirebaseCloudClient>(
                firebaseSettings, *cloudSecrets, container.read(norvale::connectivityMonitorProvider).get());
            norvale::waitFor(firebase->auth().restoreSession());
            if (!firebase->settings().storageEmulatorHost.isEmpty())
                cloudStoreHosts.append(QUrl(u"http://"_s + firebase->settings().storageEmulatorHost).host());
            functionsBaseUrl = firebaseSettings.functionUrl(QString()).adjusted(QUrl::RemoveFilename);
            cloudHost = firebaseSettings.firestoreBase().host();
            client = std::move(firebase);
        } else {
            cloudSecrets = std::make_shared<norvale::SystemKeyStore>(
                u"norvale"_s, QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
                                  .filePath(u"secure_keys.json"_s));
            norvale::EmbeddedCloud::Options cloudOptions{QDir(dataFolder).filePath(u"cloud"_s)};
            // Its web sign-in page hands over to this application's callback only.
            cloudOptions.desktopCallbackUrl = norvale::AuthSettings::fromSettings(backendSettings).callbackUrl();
            // The operator's administrators: an INI list ("a@x.iq, b@y.iq") or one address.
            for (const QString &entry : backendSettings.value(norvale::EmbeddedAdminRecords::kSettingsKey).toStringList())
                cloudOptions.adminEmails.append(entry.split(u',', Qt::SkipEmptyParts));
            // A durable commit waits on the disk: on the server's own thread the interface runs on
            // meanwhile, as it does while the Firebase backend's writes are on the network.
            cloudOptions.commits = norvale::EmbeddedDatabaseServer::Commits::OnWriterThread;
            // The assistant's model, when the settings name one; its key comes from the key store.
            cloudOptions.assistantModel = norvale::assistantModelProviderFor(
                norvale::waitFor(norvale::AssistantModelSettings::load(backendSettings, *cloudSecrets)),
                norvale::Clock::system());
            embeddedCloud = std::make_unique<norvale::EmbeddedCloud>(cloudOptions);
            auto embeddedClient = embeddedCloud->createClient();
            // The signed-in session survives a restart, kept in the key store as the Firebase
            // backend keeps its refresh token, so the shop opens without a sign-in or a network.
            embeddedClient->auth().keepSessionIn(cloudSecrets.get());
            norvale::waitFor(embeddedClient->auth().restoreSession());
            norvale::EmbeddedBackendContext *backendContext = &embeddedClient->context();
            assistantOffline = std::make_shared<norvale::AssistantOfflinePolicy>([backendContext]() -> QCoro::Task<bool> {
                co_return backendContext->isOffline();
            });
            client = std::move(embeddedClient);
            // The embedded store serves pictures on the loopback host.
            cloudStoreHosts.append(u"127.0.0.1"_s);
            functionsBaseUrl = embeddedCloud->functionsBaseUrl();
            webBaseUrl = embeddedCloud->webBaseUrl();
            cloudHost = functionsBaseUrl.host();
        }
    } catch (const std::exception &e) {
        qCCritical(lcMain) << "the cloud backend did not start:" << e.what();
        return failStart();
    }

    QSettings appSettings;
    // The sync engine's reachability look-up asks for the cloud's own host unless the settings name another.
    norvale::wireApplication(
        container,
        norvale::ApplicationCloud{std::shared_ptr<norvale::CloudDatabase>(&client->database(), [](auto *) {}),
                                  std::shared_ptr<norvale::CloudAuth>(&client->auth(), [](auto *) {}), cloudHost,
                                  std::shared_ptr<norvale::CloudFunctions>(&client->functions(), [](auto *) {})},
        appSettings);
    // The backend's functions address, and its web application where the settings name none.
    QNetworkAccessManager functionsNetwork;
    container.overrideWithValue(norvale::callableFunctionHelperProvider,
                                std::make_shared<norvale::CallableFunctionHelper>(norvale::CallableFunctionHelper::Setup{
                                    &client->auth(), &functionsNetwork, &norvale::Clock::system(), functionsBaseUrl}));
    // The assistant's client calls "aiChat" at the same backend's functions address.
    container.overrideWithValue(norvale::agentServiceV2Provider,
                                std::make_shared<norvale::AgentServiceV2>(norvale::AgentServiceV2::Setup{
                                    &client->auth(), &functionsNetwork, &norvale::Clock::system(), functionsBaseUrl}));
    if (assistantOffline)
        container.overrideWithValue(norvale::assistantOfflinePolicyProvider, assistantOffline);
    container.overrideWithValue(norvale::authSettingsProvider,
                                std::make_shared<norvale::AuthSettings>(norvale::AuthSettings::fromSettings(appSettings, webBaseUrl)));

    norvale::CrashLog crashLog(&client->database(), norvale::Clock::system());
    crashLog.followSignIn(client->auth());
    app.setCrashLog(&crashLog);

    // Who is signed in, the account's shop (the shop controller's: its own, one naming it as the
    // owner, or its employee record's; the local copy first) and its employee record, as the gates
    // and the main screen read them. They are built once the local store and the preferences are
    // there, before the root view.
    const auto localStore = container.read(norvale::localStorageServiceProvider);
    std::shared_ptr<norvale::ShopController> shopController;
    std::shared_ptr<norvale::CurrentEmployee> currentEmployee;
    std::shared_ptr<norvale::AuthStateChanges> signedInAccount;
    // Run before an account reaches its shop: wipes another account's shop cached on this machine.
    norvale::ShopSecurityService shopSecurity(*localStore, client->database());
    std::unique_ptr<norvale::NorvaleApp> window;

    FirstPaintProbe firstPaint(sinceStart);
    const bool probeFirstPaint = QCoreApplication::arguments().contains(u"--exit-after-first-paint"_s);

    norvale::ApplicationStartup::Handles handles;
    handles.crashLog = &crashLog;
    handles.pendingCrashFile = QDir(dataFolder).filePath(u"pending_crash.json"_s);
    handles.database = &client->database();
    handles.messaging = &client->messaging();
    handles.startOrderNotifications = [&client] {
        norvale::OrderNotificationService::instance().setMessaging(&client->messaging());
        norvale::OrderNotificationService::instance().initialize();
    };
    // Pictures: the cloud's own file store hosts count as store hosts.
    norvale::LocalImageService::Options imageOptions;
    imageOptions.storeHosts.append(cloudStoreHosts);
    auto images = std::make_shared<norvale::LocalImageService>(imageOptions);
    container.overrideWithValue(norvale::localImageServiceProvider, images);
    // The picture preloader copies the products' pictures.
    container.overrideWith<norvale::PictureRecords>(norvale::pictureRecordsProvider, [](norvale::ProviderContainer &c) {
        return c.read(norvale::productPictureRecordsProvider);
    });
    // The services below the screens (catalogue, brands, pickers) read the shop the controller holds.
    container.overrideWith<norvale::CurrentShopSource>(norvale::currentShopSourceProvider, [](norvale::ProviderContainer &c) {
        return std::static_pointer_cast<norvale::CurrentShopSource>(c.read(norvale::shopControllerProvider));
    });
    // Barcode labels go to the system print dialog, as the statements do.
    container.overrideWith<norvale::StatementPrinter>(norvale::barcodeLabelPrinterProvider, [](norvale::ProviderContainer &) {
        return std::make_shared<norvale::DialogStatementPrinter>();
    });
    std::unique_ptr<norvale::ImageUploadProcessor> uploads;
    std::unique_ptr<norvale::ShopCreationReplay> shopCreation;
    handles.openLocalStore = [&]() -> QCoro::Task<void> {
        co_await localStore->initialize();
        // The engine starts listening once the store it replays is open; picture uploads go
        // through it like every other queued write.
        auto sync = container.read(norvale::syncComponentsProvider);
        uploads = std::make_unique<norvale::ImageUploadProcessor>(client->database(), client->fileStore(), *images, *localStore,
                                                                  *container.read(norvale::pictureRecordsProvider),
                                                                  norvale::Clock::system());
        sync->writer().setUploadHandler(uploads.get());
        // A shop registered here reaches the cloud through the shop feature's own replay.
        shopCreation = std::make_unique<norvale::ShopCreationReplay>(client->database(), norvale::Clock::system());
        sync->writer().setShopCreationHandler(shopCreation.get());
    };
    handles.loadPreferences = [dataFolder] {
        return std::make_shared<norvale::PreferencesStore>(QDir(dataFolder).filePath(u"preferences.ini"_s));
    };
    handles.container = &container;
    // The gates around every page: a version below the published minimum locks the application,
    // and an account that has not accepted the current policies sees the acceptance screen.
    const norvale::UpdateSettings updateSettings = norvale::UpdateSettings::fromSettings(appSettings);
    norvale::DesktopUrlOpener urlOpener;
    norvale::ForceUpdateService forceUpdate(client->database(), norvale::Clock::system(),
                                            [] { return QCoreApplication::applicationVersion(); },
                                            updateSettings.configDocument);
    norvale::LegalAcceptanceService legalAcceptance(client->database(), client->auth());
    const QString supportEmail = norvale::LegalSummaries::supportEmail(appSettings);
    // The once-per-run update notice of the main screen.
    norvale::NetworkHttpGetter updateHttp(norvale::Clock::system(), norvale::UpdateNotifierService::kFetchLimit);
    norvale::UpdateNotifierService updateNotifier(updateHttp, urlOpener, norvale::Clock::system(),
                                                  [] { return QCoreApplication::applicationVersion(); },
                                                  updateSettings.versionFileUrl);
    // Every screen of a later feature shows its "not available yet" page until it is built.
    norvale::AppPages pages;
    // The legal texts the routes "/legal/privacy" and "/legal/terms" show; their full texts live on
    // the product's site, the host the public store pages use.
    const QString productSite = norvale::LegalSummaries::siteUrl(
        appSettings, norvale::PublicStoreSettings::fromSettings(appSettings).baseAddress());
    pages.legalPages = [&urlOpener, supportEmail, productSite](bool privacy, QWidget *parent) -> QWidget * {
        return new norvale::LegalPagesScreen(privacy ? norvale::LegalPage::privacy : norvale::LegalPage::terms,
                                             {&urlOpener, &norvale::Clock::system(), supportEmail, productSite}, parent);
    };

    // The owner's feature switches; the route's guard turns everyone else away.
    pages.featureGateSettings = [&container, &client, &appSettings](QWidget *parent) -> QWidget * {
        const QString host = norvale::PublicStoreSettings::fromSettings(appSettings).host;
        norvale::FeatureGateScreen::Services gate;
        gate.shop = container.read(norvale::shopControllerProvider).get();
        gate.shopEditor = [&container, &client, host](QWidget *p) -> QWidget * {
            return new norvale::ModernShopSetupScreen(container, client->fileStore(), host, p);
        };
        return new norvale::FeatureGateScreen(std::move(gate), parent);
    };

    // The owner's and managers' inbox of online orders; the route's guard turns cashiers away.
    pages.onlineOrders = [&container, &urlOpener](QWidget *parent) -> QWidget * {
        return norvale::onlineOrdersPage(container, &urlOpener, parent);
    };

    // The assistant's chat, the page of the route "/ai-v2".
    pages.agentChat = [&container, &client](QWidget *parent) -> QWidget * {
        return norvale::agentChatPage(container, &client->fileStore(), parent);
    };

    // The owner's deletion of the shop; the route's guard turns everyone else away.
    pages.deleteAccount = [&container](QWidget *parent) -> QWidget * {
        return new norvale::DeleteAccountScreen(norvale::DeleteAccountScreen::Services::fromContainer(container), parent);
    };

    handles.startRootView = [&] {
        shopController = container.read(norvale::shopControllerProvider);
        currentEmployee = container.read(norvale::currentEmployeeProvider);
        signedInAccount = container.read(norvale::authStateChangesProvider);
        // The engine sends only the records of the shop the signed-in account reaches now.
        norvale::followSignedInShop(container.read(norvale::syncComponentsProvider)->service(), *shopController);
        // What every main screen is built from; each one starts its own shop services, which end
        // with it at the sign-out.
        norvale::MainScreenEnvironment mainScreen;
        mainScreen.database = &client->database();
        mainScreen.clock = &norvale::Clock::system();
        mainScreen.preferences = container.read(norvale::sharedPreferencesProvider).get();
        mainScreen.crashLog = &crashLog;
        mainScreen.navigation = container.read(norvale::navigationProvider).get();
        mainScreen.shop = shopController.get();
        mainScreen.online = container.read(norvale::connectivityOnlineProvider).get();
        mainScreen.sync = container.read(norvale::syncServiceProvider).get();
        mainScreen.updates = &updateNotifier;
        mainScreen.preloadImages = [preloader = container.read(norvale::imagePreloaderServiceProvider)](QString shopId) {
            return preloader->preloadForShop(std::move(shopId));
        };
        // The account menu's sign-out asks first while records of this machine wait to be sent.
        mainScreen.parts.signOut = [&container](QWidget *context) {
            norvale::requestSignOut(*container.read(norvale::signOutCheckProvider), context);
        };
        // The assistant's button over the body of every main screen.
        mainScreen.parts.assistantButton = [&container, &client](QWidget *body) -> QWidget * {
            return norvale::agentFabButton(container, &client->fileStore(), body);
        };
        // The app bar's bell opens the orders only through their route and its guard.
        mainScreen.parts.orderBell = [&container, &window](QWidget *parent) -> QWidget * {
            return norvale::orderNotificationBell(
                container,
                [&window] {
                    if (window && window->router())
                        window->router()->push(norvale::RoutePaths::onlineOrders);
                },
                parent);
        };
        // The drawer's entries and the screens they open; an entry without its screen stays hidden,
        // and one whose screen is not built yet opens the "قريباً" page.
        const QString storeHost = norvale::PublicStoreSettings::fromSettings(appSettings).host;
        const norvale::AppAccess screenAccess{shopController.get(), currentEmployee.get(), signedInAccount.get()};
        norvale::AppDrawerEnvironment drawerEnvironment{&container, &client->fileStore(), screenAccess, storeHost};
        drawerEnvironment.urlOpener = &urlOpener;
        drawerEnvironment.pushRoute = [&window](const QString &path) {
            if (window && window->router())
                window->router()->push(path);
        };
        const auto drawerTable = norvale::appDrawerScreens(drawerEnvironment);
        // The body opens on the home page, which opens the drawer's screens as pages of their own.
        container.read(norvale::navigationProvider)->setHome(norvale::appHomePage(container, drawerTable));
        // The app bar's settings button pushes the same page the drawer's entry shows.
        mainScreen.parts.settingsPage = drawerTable->settings;
        const norvale::DashboardDrawerAccess drawerAccess = norvale::appDrawerAccess(container, screenAccess);
        // The app bar's help button pushes the guide, whose cards open the drawer's screens.
        mainScreen.parts.guidePage = norvale::appGuidePage(container, drawerTable, drawerAccess);
        // The drawer builds from the same table the screens open entries by, and keeps it alive.
        mainScreen.parts.drawerContent = [drawerAccess, drawerTable](QWidget *parent, norvale::NavigateCallback onNavigate) {
            return static_cast<QWidget *>(
                new norvale::DashboardDrawerNavigation(drawerAccess, *drawerTable, std::move(onNavigate), parent));
        };
        norvale::NorvaleAppDeps deps;
        deps.pages = pages;
        // A signed-in owner without a shop registers one here; the links it previews use the
        // deployment's public store host.
        // The sign-in screens: the owner's, with the registration and the employees' sign-in it
        // opens; the legal texts are pushed above them through the router.
        const auto signInPage = [&container, &window, &legalAcceptance](QWidget *parent) -> QWidget * {
            auto controller = container.read(norvale::authControllerProvider);
            norvale::LoginScreen::Services login{controller.get(),
                                                 container.read(norvale::sharedPreferencesProvider).get(),
                                                 container.read(norvale::connectivityMonitorProvider).get(),
                                                 &norvale::Clock::system(), {}, {}};
            login.registration = [&container, &window, &legalAcceptance](QWidget *p) -> QWidget * {
                norvale::RegistrationScreen::Services registration;
                registration.controller = container.read(norvale::authControllerProvider).get();
                registration.recordAcceptance = [&legalAcceptance] { return legalAcceptance.recordAcceptance(); };
                registration.acceptanceComing = [&legalAcceptance](bool coming) {
                    if (coming)
                        legalAcceptance.expectSignUpAcceptance();
                    else
                        legalAcceptance.dropSignUpAcceptance();
                };
                // The legal pages open above the registration, which keeps what was typed.
                registration.pushRoute = [&window](const QString &path) {
                    if (window && window->router())
                        window->router()->push(path);
                };
                return new norvale::RegistrationScreen(std::move(registration), p);
            };
            login.employeeLogin = [&container](QWidget *p) -> QWidget * {
                return new norvale::EmployeeLoginScreen(
                    {container.read(norvale::employeeAuthServiceProvider).get(),
                     container.read(norvale::authControllerProvider).get()},
                    p);
            };
            return new norvale::LoginScreen(std::move(login), parent);
        };
        deps.pages.authGate = [&client, &shopController, &shopSecurity, &container, storeHost, mainScreen,
                               signInPage](QWidget *parent) -> QWidget * {
            norvale::AuthGatePages gatePages;
            gatePages.signIn = signInPage;
            gatePages.mainScreen = [mainScreen](QWidget *p) -> QWidget * { return norvale::createMainScreen(mainScreen, p); };
            gatePages.adminDashboard = [&container](QWidget *p) -> QWidget * {
                norvale::SuperAdminDashboard::Services admin;
                admin.controller = container.read(norvale::superAdminControllerProvider);
                admin.clock = container.read(norvale::clockProvider).get();
                admin.signOut = [repository = container.read(norvale::authRepositoryProvider)]() { return repository->signOut(); };
                admin.images = container.read(norvale::networkImageCacheProvider).get();
                return new norvale::SuperAdminDashboard(std::move(admin), p);
            };
            gatePages.shopRegistration = [&container, &shopController, storeHost](QWidget *p) -> QWidget * {
                return new norvale::ShopRegistrationWizard(
                    {shopController.get(), container.read(norvale::hasShopProvider).get(), storeHost, nullptr}, p);
            };
            norvale::AuthGate::Services gate{&client->auth(), container.read(norvale::hasShopProvider).get(),
                                             [&shopSecurity](QString uid) {
                                                 return shopSecurity.validateShopOwnership(std::move(uid));
                                             },
                                             {}, {}};
            gate.useContainer(container);
            return new norvale::AuthGate(std::move(gate), std::move(gatePages), parent);
        };
        deps.access = {shopController.get(), currentEmployee.get(), signedInAccount.get()};
        deps.openAssistant = [bus = container.read(norvale::aiChatOpenRequestProvider)] { bus->fire(); };
        deps.forceUpdateGate = [&](QWidget *content, std::function<void(bool)> cover) -> QWidget * {
            auto *gate = new norvale::ForceUpdateGate(content, forceUpdate, urlOpener);
            gate->setCoverListener(std::move(cover));
            return gate;
        };
        deps.legalAcceptanceGate = [&](QWidget *content, std::function<void(bool)> cover) -> QWidget * {
            // The acceptance screen stands in front of the router, so the full texts open above it.
            QPointer<QWidget> over(content);
            auto *gate = new norvale::LegalAcceptanceGate(
                content, legalAcceptance, client->auth(),
                [&pages, over](bool privacy) { norvale::showLegalPageDialog(pages, privacy, over); }, supportEmail);
            gate->setCoverListener(std::move(cover));
            return gate;
        };
        window = std::make_unique<norvale::NorvaleApp>(*container.read(norvale::firebaseAuthProvider), std::move(deps));
        window->setWindowTitle(norvale::NorvaleApp::kTitle);
        window->resize(1024, 680);
        theme.follow(window.get());
        if (probeFirstPaint)
            firstPaint.watch(window.get());
        window->show();
    };
    norvale::ApplicationStartup startup(std::move(handles));
    startup.installErrorHooks();
    const auto result = norvale::waitFor(startup.run());
    if (result.outcome != norvale::ApplicationStartup::Outcome::started) {
        // Without its local store the shop can't work: say so plainly and end, never a blank window.
        qCCritical(lcMain) << "start-up failed:" << result.error;
        return failStart();
    }
#if NORVALE_DEV_FLAVOR
    // "--demo-shop": signs in a demo owner with a ready shop, made on first use. Its generated
    // password stays in the system's key store (a 0600 file where no secret service runs).
    std::shared_ptr<norvale::SecureKeyStore> demoSecrets;
    if (QCoreApplication::arguments().contains(u"--demo-shop"_s)) {
        demoSecrets = std::make_shared<norvale::SystemKeyStore>(
            u"norvale"_s, QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
                              .filePath(u"secure_keys.json"_s));
        auto demo = [](norvale::CloudAuth &auth, norvale::CloudDatabase &database,
                       std::shared_ptr<norvale::SecureKeyStore> secrets, norvale::ProviderContainer &catalogue,
                       std::function<void()> reloadShop) -> QCoro::Task<void> {
            const norvale::DemoShop made = co_await norvale::ensureDemoShop(auth, database, *secrets);
            // Something to sell at once: the catalogue, its stock and a client (once).
            co_await norvale::seedDemoCatalogue(catalogue, made.uid);
            // The shop search of the sign-in ran before the shop document existed: look again.
            if (made.shopCreated)
                reloadShop();
        };
        const auto reloadShop = [&container] {
            container.read(norvale::shopControllerProvider)->reload();
            container.read(norvale::hasShopProvider)->reload();
        };
        norvale::startDetached(demo(client->auth(), client->database(), demoSecrets, container, reloadShop), u"demo shop"_s);
    }
#endif
    // The program that runs the application takes it up here, once its window is there.
    if (hooks.started)
        hooks.started(RunningApplication{&container, client.get(), window.get()});
    return app.exec();
}

} // namespace norvale
