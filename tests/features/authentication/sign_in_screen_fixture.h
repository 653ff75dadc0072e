#pragma once

#include "auth_test_fixture.h"

#include "core/shell/shop_security_service.h"
#include "core/routing/navigator.h"
#include "features/authentication/application/auth_controller.h"
#include "shared/theme/app_fonts.h"
#include "shared/widgets/app_toast.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace norvale::test {

// The sign-in screens' machine: the embedded cloud of AuthTest, an authentication controller over
// its repository, and a navigator the screens are shown in.
class SignInScreenTest : public AuthTest {
protected:
    void SetUp() override
    {
        AuthTest::SetUp();
        AppFonts::install();
        repository = std::shared_ptr<AuthRepository>(embeddedRepository());
        security = std::make_unique<ShopSecurityService>(*local, client->database());
        controller = std::make_unique<AuthController>(
            AuthController::Services{nullptr, repository, security.get(), &clock, preferences.get(), {}});
        QObject::connect(controller.get(), &AuthController::stateChanged, controller.get(), [this] {
            if (controller->state().status == AuthController::Status::working)
                ++flowsStarted;
        });
        navigator = std::make_unique<Navigator>();
        navigator->resize(480, 900);
    }
    void TearDown() override
    {
        navigator.reset();
        controller.reset();
        AuthTest::TearDown();
    }

    // An account of the embedded sign-in, signed out again.
    void createAccount(const QString &email, const QString &password)
    {
        await(client->auth().createUserWithEmailAndPassword(email, password));
        await(client->auth().signOut());
    }

    // Lets the event loop and the fake clock run until `done`, or gives up after 30 s of real
    // time (the embedded sign-in hashes passwords on a worker thread).
    bool pump(const std::function<bool()> &done, int rounds = -1)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        for (int i = 0; rounds < 0 || i < rounds; ++i) {
            if (done())
                return true;
            if (rounds < 0 && elapsed.elapsed() > 30000)
                break;
            clock.advance(std::chrono::milliseconds(50));
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            drainEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return done();
    }
    bool idle() const { return controller->state().status != AuthController::Status::working; }
    void settle() { pump([] { return false; }, 8); }

    template<typename T = QAbstractButton>
    static T *child(QWidget *root, const QString &name)
    {
        T *found = root->findChild<T *>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    static void typeInto(QLineEdit *edit, const QString &text)
    {
        edit->setFocus();
        edit->clear();
        // QTest types ASCII keys only; other text arrives as an input method would put it.
        bool ascii = true;
        for (QChar c : text)
            ascii = ascii && c.unicode() < 0x80;
        if (ascii)
            QTest::keyClicks(edit, text);
        else
            edit->insert(text);
    }
    static void click(QWidget *button) { QTest::mouseClick(button, Qt::LeftButton); }

    QString toastText() const
    {
        AppToast *toast = AppToast::of(navigator.get());
        return toast->isShowing() ? toast->message() : QString();
    }

    std::shared_ptr<AuthRepository> repository;
    std::unique_ptr<ShopSecurityService> security;
    std::unique_ptr<AuthController> controller;
    std::unique_ptr<Navigator> navigator;
    int flowsStarted = 0;
};

} // namespace norvale::test
