// A new owner's sign-up screen and its strength meter, on one machine of an embedded cloud.

#include "features/authentication/presentation/registration_screen.h"

#include "../shop_setup/screen_shots.h"
#include "features/authentication/presentation/password_strength_meter.h"
#include "shared/widgets/gradient_button.h"
#include "sign_in_screen_fixture.h"

#include <QCheckBox>
#include "shared/widgets/kit_message_dialog.h"
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Checks the strength meter by calling it directly, then drives the registration screen through
// real key presses and clicks inside the fixture's navigator. A test opens the screen, fills its
// fields and pumps the event loop; the outcome is then read from the toast, the error labels and
// flowsStarted, which counts the controller's changes to the working state. The services handed to
// the screen only count acceptances or collect route paths, so no legal page has to exist. The
// closing class swaps in a controller over scripted sign-in methods, which has to happen before
// the screen is opened, because the screen is given a raw pointer to the controller.
TEST(PasswordStrengthMeterTest, ScoresByItsFourRules)
{
    struct Case {
        QString password;
        int score;
        QString label;
    };
    // The rows isolate one point each for eight characters, both letter cases, an ASCII digit and
    // any other character. "Abcdefg1" has eight characters, both cases and a digit, so 3; "ab cD
    // 9" has both cases, a digit and a space but only seven characters, so it is also 3 and pins
    // the length limit from below.
    const QList<Case> cases{
        {{}, 0, u"ضعيفة جداً"_s},
        {u"abc123"_s, 1, u"ضعيفة"_s},        // six characters: lower case and digits
        {u"abcdefgh"_s, 1, u"ضعيفة"_s},      // eight lower-case letters
        {u"كلمةسر"_s, 1, u"ضعيفة"_s},        // Arabic letters count as other characters
        {u"١٢٣٤٥٦"_s, 1, u"ضعيفة"_s},        // so do Arabic-Indic digits
        {u"aB"_s, 1, u"ضعيفة"_s},            // both cases are needed together
        {u"ab"_s, 0, u"ضعيفة جداً"_s},        // one case alone gives nothing
        {u"abcdefg1"_s, 2, u"متوسطة"_s},
        {u"Abcdefg1"_s, 3, u"قوية"_s},
        {u"Abcdefg1!"_s, 4, u"ممتازة"_s},   // nine characters, both cases, a digit, a mark
        {u"ab cD 9"_s, 3, u"قوية"_s},        // a space is another character
    };
    for (const Case &c : cases) {
        const int score = PasswordStrengthMeter::_score(c.password);
        EXPECT_EQ(score, c.score) << c.password.toStdString();
        // The label is looked up from the computed score, so a wrong score normally fails here as
        // well as on the line above.
        EXPECT_EQ(PasswordStrengthMeter::label(score), c.label) << c.password.toStdString();
    }
    // Scores 0 and 1 share a colour, as do 3 and 4; within these pairs only the label tells the
    // scores apart.
    EXPECT_EQ(PasswordStrengthMeter::colour(0), QColor(0xFFD32F2Fu));
    EXPECT_EQ(PasswordStrengthMeter::colour(1), QColor(0xFFD32F2Fu));
    EXPECT_EQ(PasswordStrengthMeter::colour(2), QColor(0xFFFF6F00u));
    EXPECT_EQ(PasswordStrengthMeter::colour(3), QColor(0xFF00C853u));
    EXPECT_EQ(PasswordStrengthMeter::colour(4), QColor(0xFF00C853u));
}

TEST(PasswordStrengthMeterTest, AnEmptyPasswordTakesNoSpaceAndTheBarsFillByScore)
{
    QWidget host;
    // Set on the host, because a child widget inherits its parent's layout direction unless it has
    // its own.
    host.setLayoutDirection(Qt::RightToLeft);
    host.resize(400, 60);
    PasswordStrengthMeter meter(&host);
    meter.setGeometry(0, 0, 400, 40);
    // A child of a hidden window is never visible, so the host must be shown first for the next
    // check to prove that the meter hides itself.
    host.show();
    EXPECT_FALSE(meter.isVisible());
    meter.setPassword(u"Abcdefg1"_s);
    ASSERT_TRUE(meter.isVisible());
    EXPECT_EQ(meter.text(), u"قوة كلمة المرور: قوية"_s);
    const QImage image = meter.grab().toImage();
    // Right to left the first bar is the rightmost: three green bars from the right, one grey.
    const int y = 2;
    // Sampling by share of the width keeps the horizontal positions right when the grabbed image
    // has more pixels than the widget has units.
    const auto pixel = [&](double share) { return image.pixelColor(int(image.width() * share), y); };
    // At a width of 400 the samples fall at x = 380, 160 and 40: the first, third and fourth bars
    // counted from the right. A score of 3 fills the first two of these samples and leaves the
    // last one grey.
    EXPECT_EQ(pixel(0.95), QColor(0xFF00C853u));
    EXPECT_EQ(pixel(0.40), QColor(0xFF00C853u));
    EXPECT_EQ(pixel(0.10), QColor(0xFFE0E0E0u));
    meter.setPassword({});
    EXPECT_FALSE(meter.isVisible());
}

class RegistrationScreenTest : public SignInScreenTest {
protected:
    // With overLogin the screen is pushed over a plain label, giving a depth of 2 and a page to go
    // back to; without it the screen is itself the root. The navigator is the parent, so callers
    // must not delete the returned pointer.
    RegistrationScreen *openScreen(bool overLogin = true)
    {
        RegistrationScreen::Services services{controller.get(), {}, {}, {}};
        // The coroutine has no co_await, so it finishes within the call and its use of the
        // captured fixture cannot outlast the lambda.
        services.recordAcceptance = [this]() -> QCoro::Task<void> {
            ++acceptances;
            co_return;
        };
        services.pushRoute = [this](const QString &path) { pushed.append(path); };
        // Builds the page that takes the root's place when there is nothing underneath to return
        // to; the object name is how a test recognises it.
        services.loginScreen = [](QWidget *parent) -> QWidget * {
            auto *login = new QLabel(u"login"_s, parent);
            login->setObjectName(u"testLoginScreen"_s);
            return login;
        };
        if (overLogin)
            navigator->setRoot(new QLabel(u"login underneath"_s, navigator.get()));
        auto *screen = new RegistrationScreen(std::move(services), navigator.get());
        if (overLogin)
            navigator->push(screen);
        else
            navigator->setRoot(screen);
        navigator->show();
        // Eight rounds of the event loop, which also move the fake clock on by 8 × 50 = 400 ms.
        settle();
        return screen;
    }
    QLineEdit *field(RegistrationScreen *s, const QString &name) { return child<QLineEdit>(s, name); }
    QString error(RegistrationScreen *s, const QString &name)
    {
        auto *label = child<QLabel>(s, name + u"Error"_s);
        // A hidden label counts as no message, even if it still holds an earlier text.
        return label->isVisible() ? label->text() : QString();
    }
    void fill(RegistrationScreen *s, const QString &email, const QString &password, const QString &confirm)
    {
        // typeInto clears the field first, so fill can be repeated on the same screen.
        typeInto(field(s, u"registrationEmail"_s), email);
        typeInto(field(s, u"registrationPassword"_s), password);
        typeInto(field(s, u"registrationConfirm"_s), confirm);
    }
    // A click toggles the box: calling this twice on one screen would withdraw the acceptance.
    void acceptTerms(RegistrationScreen *s) { child<QCheckBox>(s, u"registrationTerms"_s)->click(); }

    int acceptances = 0;
    QStringList pushed;
};

TEST_F(RegistrationScreenTest, WithTheTermsUntickedOnlyTheToastShows)
{
    RegistrationScreen *screen = openScreen();
    auto *button = child<GradientButton>(screen, u"registrationSignUp"_s);
    EXPECT_TRUE(button->hasDisabledLook()) << "grey until the terms are accepted";
    // Return in the last field submits the form, so this takes the keyboard path to the same check
    // as the button.
    QTest::keyClick(field(screen, u"registrationConfirm"_s), Qt::Key_Return);
    settle();
    EXPECT_EQ(toastText(), RegistrationScreen::kTermsRequired);
    // The three fields are empty, which would bring up the email and password messages if the
    // terms were accepted. Their absence shows that the terms are checked before the fields.
    for (const QString &name : {u"registrationEmail"_s, u"registrationPassword"_s, u"registrationConfirm"_s})
        EXPECT_TRUE(error(screen, name).isEmpty()) << "no field message: " << name.toStdString();
    EXPECT_EQ(flowsStarted, 0);
    saveScreenshot(*navigator, u"registration_screen_terms"_s);
}

TEST_F(RegistrationScreenTest, TheFieldsAreCheckedAsTypedAndSentTrimmed)
{
    struct Case {
        const char *name;
        QString email, password, confirm;
        QString emailError, passwordError, confirmError;
    };
    // An empty expected text means that no message may show. Two empty passwords match, so the
    // first row has no confirmation error. In the third, " abcd " has six characters with its
    // spaces and passes the length check, yet differs from "abcd" because the two are compared
    // untrimmed; "a@" is enough of an address here.
    const QList<Case> cases{
        {"all empty", {}, {}, {}, u"اكتب بريد إلكتروني صحيح"_s, u"يجب أن تكون كلمة المرور 6 أحرف على الأقل"_s, {}},
        {"no @, five characters, a different confirmation", u"owner"_s, u"abcde"_s, u"abcdf"_s,
         u"اكتب بريد إلكتروني صحيح"_s, u"يجب أن تكون كلمة المرور 6 أحرف على الأقل"_s, u"كلمتا المرور غير متطابقتين"_s},
        {"a space counts toward the six", u"a@"_s, u" abcd "_s, u"abcd"_s, {}, {}, u"كلمتا المرور غير متطابقتين"_s},
    };
    // One screen serves all the rows, so a row also proves that messages left by the row before it
    // are cleared: the third expects no email error where the second had one.
    RegistrationScreen *screen = openScreen();
    acceptTerms(screen);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fill(screen, c.email, c.password, c.confirm);
        click(child(screen, u"registrationSignUp"_s));
        settle();
        EXPECT_EQ(error(screen, u"registrationEmail"_s), c.emailError);
        EXPECT_EQ(error(screen, u"registrationPassword"_s), c.passwordError);
        EXPECT_EQ(error(screen, u"registrationConfirm"_s), c.confirmError);
        // The counter is not reset between rows, so zero here covers the earlier rows too.
        EXPECT_EQ(flowsStarted, 0);
    }
    saveScreenshot(*navigator, u"registration_screen_errors"_s);

    // Six Arabic letters with spaces around them, repeated exactly: checked with the spaces, sent
    // without them.
    fill(screen, u" new@shop.iq "_s, u" كلمةسر "_s, u" كلمةسر "_s);
    // The meter rates the text as typed: eight characters with the spaces, all "other" ones.
    EXPECT_EQ(child<PasswordStrengthMeter>(screen, u"passwordStrengthMeter"_s)->text(), u"قوة كلمة المرور: متوسطة"_s);
    saveScreenshot(*navigator, u"registration_screen"_s);
    click(child(screen, u"registrationSignUp"_s));
    // idle() is already true before the flow begins, so waiting for it alone could return too
    // early; the counter shows that a flow did start.
    ASSERT_TRUE(pump([&] { return flowsStarted == 1 && idle(); }));
    EXPECT_EQ(controller->state().status, AuthController::Status::idle);
    EXPECT_EQ(acceptances, 1) << "the acceptance is recorded after the account exists";
    EXPECT_EQ(toastText(), RegistrationScreen::kSignedUp);
    EXPECT_EQ(navigator->topPage(), screen) << "the screen stays; the gate takes the new owner on";
    // Signing out first makes the next sign-in depend on the stored account, not on the session
    // left by the registration. It succeeds only with the trimmed address and the six letters
    // without their spaces.
    await(client->auth().signOut());
    EXPECT_NO_THROW(await(client->auth().signInWithEmailAndPassword(u"new@shop.iq"_s, u"كلمةسر"_s)));
}

TEST_F(RegistrationScreenTest, AFailedSignUpShowsItsMessageAndKeepsTheFields)
{
    // createAccount signs out again, so the address is taken while nobody is signed in.
    createAccount(u"taken@shop.iq"_s, u"Taken-pass1"_s);
    RegistrationScreen *screen = openScreen();
    acceptTerms(screen);
    fill(screen, u"taken@shop.iq"_s, u"another1"_s, u"another1"_s);
    click(child(screen, u"registrationSignUp"_s));
    ASSERT_TRUE(pump([&] { return flowsStarted == 1 && idle(); }));
    // The expected text comes from the repository's own mapping of the error code, so the test
    // does not repeat the wording.
    EXPECT_EQ(toastText(), AuthRepository::_authErrorMessage(u"email-already-in-use"_s));
    EXPECT_EQ(field(screen, u"registrationEmail"_s)->text(), u"taken@shop.iq"_s);
    EXPECT_EQ(acceptances, 0);
}

TEST_F(RegistrationScreenTest, TheLegalLinksOpenTheirRoutes)
{
    RegistrationScreen *screen = openScreen();
    click(child(screen, u"registrationPrivacyLink"_s));
    click(child(screen, u"registrationTermsLink"_s));
    // The clicks run their handlers before returning, so no pumping is needed, and the list keeps
    // the order of the clicks.
    EXPECT_EQ(pushed, (QStringList{u"/legal/privacy"_s, u"/legal/terms"_s}));
}

TEST_F(RegistrationScreenTest, TheSignInLinkGoesBackOrReplacesTheFirstPage)
{
    RegistrationScreen *over = openScreen(true);
    click(child(over, u"registrationSignIn"_s));
    settle();
    EXPECT_EQ(navigator->depth(), 1) << "back to the sign-in screen underneath";

    // The screen is now the root, so the sign-in link cannot go back and has to put the page from
    // the loginScreen service in its place.
    RegistrationScreen *first = openScreen(false);
    ASSERT_EQ(navigator->depth(), 1);
    click(child(first, u"registrationSignIn"_s));
    settle();
    ASSERT_NE(navigator->rootPage(), nullptr);
    EXPECT_EQ(navigator->rootPage()->objectName(), u"testLoginScreen"_s);
}

TEST_F(RegistrationScreenTest, TheFocusMovesThroughTheFieldsInOrder)
{
    RegistrationScreen *screen = openScreen();
    EXPECT_EQ(screen->focusManager().names(), (QStringList{u"email"_s, u"password"_s, u"confirm"_s}));
    // hasFocus() is true only in the active window, so the navigator has to be activated before
    // the focus checks.
    navigator->activateWindow();
    QLineEdit *email = field(screen, u"registrationEmail"_s);
    email->setFocus();
    QTest::keyClick(email, Qt::Key_Return);
    EXPECT_TRUE(field(screen, u"registrationPassword"_s)->hasFocus());
    QTest::keyClick(field(screen, u"registrationPassword"_s), Qt::Key_Return);
    EXPECT_TRUE(field(screen, u"registrationConfirm"_s)->hasFocus());
}

// An address that signs in with Google: the dialog instead of a toast, and its Google button
// leads back to the sign-in screen.
class GoogleAddressRegistrationTest : public RegistrationScreenTest {
protected:
    void SetUp() override
    {
        // The base set-up must run first: it creates the client, security service, preferences and
        // navigator that are used from here on.
        RegistrationScreenTest::SetUp();
        scripted.signInMethods = {u"google.com"_s};
        repository = std::shared_ptr<AuthRepository>(repositoryOn(client->database(), scripted));
        controller = std::make_unique<AuthController>(
            AuthController::Services{nullptr, repository, security.get(), &clock, preferences.get(), {}});
        // The base fixture's connection went away with the controller just replaced; without a new
        // one flowsStarted would stay at 0 and the test's wait would time out.
        QObject::connect(controller.get(), &AuthController::stateChanged, controller.get(), [this] {
            if (controller->state().status == AuthController::Status::working)
                ++flowsStarted;
        });
    }
    ScriptedAuth scripted;
};

TEST_F(GoogleAddressRegistrationTest, TheDuplicateAccountDialogShowsInsteadOfAToast)
{
    RegistrationScreen *screen = openScreen();
    acceptTerms(screen);
    fill(screen, u"g@shop.iq"_s, u"secret1"_s, u"secret1"_s);
    click(child(screen, u"registrationSignUp"_s));
    ASSERT_TRUE(pump([&] { return flowsStarted == 1 && idle(); }));
    // A guarded pointer, because the dialog may be deleted once it closes; the check after the
    // click accepts a deleted dialog as well as a hidden one.
    QPointer<QWidget> dialog = screen->duplicateDialog();
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
    auto *box = qobject_cast<KitMessageDialog *>(dialog.data());
    ASSERT_NE(box, nullptr) << "the question opens in the kit's frame";
    EXPECT_EQ(box->windowTitle(), u"حساب موجود مسبقاً"_s);
    EXPECT_EQ(box->text(), u"هذا البريد الإلكتروني مرتبط بحساب Google. يرجى تسجيل الدخول باستخدام Google."_s);
    QStringList buttons;
    for (QPushButton *b : box->buttons())
        buttons.append(b->text());
    EXPECT_EQ(buttons, (QStringList{u"إلغاء"_s, u"تسجيل الدخول بـ Google"_s}));
    EXPECT_TRUE(toastText().isEmpty()) << "no toast beside the dialog";
    saveScreenshot(*dialog, u"registration_duplicate_dialog"_s);

    click(child(dialog, u"duplicateGoogle"_s));
    settle();
    EXPECT_TRUE(dialog.isNull() || !dialog->isVisible());
    // The screen was pushed over the label at depth 2, so a depth of 1 means that the registration
    // page itself has gone, not just the dialog.
    EXPECT_EQ(navigator->depth(), 1) << "back to the sign-in screen, where Google is offered";
}

} // namespace
} // namespace norvale::test
