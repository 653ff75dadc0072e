// The owner's sign-in screen on one machine of an embedded cloud, driven as a person would.

#include "features/authentication/presentation/login_screen.h"

#include "../shop_setup/screen_shots.h"
#include "features/authentication/presentation/sign_in_form.h"
#include "shared/widgets/gradient_button.h"
#include "sign_in_screen_fixture.h"

#include <QCheckBox>
#include <QDialog>
#include "shared/widgets/kit_message_dialog.h"

#include <QPushButton>
#include <QPushButton>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Drives the sign-in screen through its widgets and checks what a person would read, what is
// stored and how many sign-in flows began. LoginScreenTest puts the screen at the root of a
// navigator; the tests then type, click and pump events until the flow has ended, and flowsStarted
// tells a refused tap from a real try. Two derived fixtures move the service's limit on failures,
// so the screen's own count and the service's lock can be seen apart. Tests that need an account
// create it before they open the screen. The last test calls the form's text helper directly,
// without a screen.
const QString kOwner = u"owner@shop.iq"_s;
const QString kPassword = u"Right-pass1"_s;

// The accessors find widgets by object name, so renaming one in the screen breaks the lookup here.
// They take the screen that openScreen returns, so that has to run first.
class LoginScreenTest : public SignInScreenTest {
protected:
    LoginScreen *openScreen()
    {
        // The registration factory is filled in next, before the struct is moved into the screen;
        // set after the move, it would not reach the screen.
        LoginScreen::Services services{controller.get(), preferences.get(), &connectivity, &clock, {}, {}};
        services.registration = [this](QWidget *parent) -> QWidget * {
            // A label takes the place of the registration page, and the counter shows how often
            // the screen asked for one.
            ++registrationsOpened;
            return new QLabel(u"registration"_s, parent);
        };
        auto *screen = new LoginScreen(std::move(services), navigator.get());
        navigator->setRoot(screen);
        // The checks need a shown window, since isVisible is false for a child of a hidden parent.
        navigator->show();
        settle();
        return screen;
    }
    QLineEdit *email(LoginScreen *s) { return child<QLineEdit>(s, u"loginEmail"_s); }
    QLineEdit *password(LoginScreen *s) { return child<QLineEdit>(s, u"loginPassword"_s); }
    QLabel *emailError(LoginScreen *s) { return child<QLabel>(s, u"loginEmailError"_s); }
    QLabel *passwordError(LoginScreen *s) { return child<QLabel>(s, u"loginPasswordError"_s); }
    QLabel *notice(LoginScreen *s) { return child<QLabel>(s, u"loginAttemptsNotice"_s); }
    // Makes one whole try with the owner's address. The assertion in here ends this helper and not
    // the calling test, so a try that never finishes is reported and the caller goes on.
    void tryPassword(LoginScreen *s, const QString &text)
    {
        typeInto(email(s), kOwner);
        typeInto(password(s), text);
        // Taken before the click, so the wait asks for one flow more than the earlier tries made.
        // Waiting for idle() alone could end at once, before the new flow has begun.
        const int before = flowsStarted;
        click(child(s, u"loginSignIn"_s));
        ASSERT_TRUE(pump([&] { return flowsStarted > before && idle(); }));
        settle();
    }
    // A hidden label counts as no message, whatever text it still holds, so the tests compare what
    // a person can read.
    static QString shown(QLabel *label) { return label->isVisible() ? label->text() : QString(); }

    int registrationsOpened = 0;
};

class ThrottledLoginScreenTest : public LoginScreenTest {
protected:
    // One failure uses up the limit. It is set in the constructor because GoogleTest runs that
    // before SetUp.
    ThrottledLoginScreenTest() { maxFailedAttempts = 1; }
};

// The service's own throttle out of the way, so only the screen's count is seen.
class UnthrottledLoginScreenTest : public LoginScreenTest {
protected:
    // Fifty lies far above the five wrong passwords the test enters, so the service's lock stays
    // out of reach.
    UnthrottledLoginScreenTest() { maxFailedAttempts = 50; }
};

// Takes one screen from its first failure to its fifth: the first two show no notice, the third
// brings an orange one, and the fifth a red one and a button that starts nothing.
TEST_F(UnthrottledLoginScreenTest, FailedTriesShowTheirNoticesAndTheFifthStopsTheButton)
{
    createAccount(kOwner, kPassword);
    LoginScreen *screen = openScreen();
    saveScreenshot(*navigator, u"login_screen"_s);

    tryPassword(screen, u"wrong-one"_s);
    EXPECT_EQ(shown(passwordError(screen)), AuthRepository::_authErrorMessage(u"wrong-password"_s))
        << "a wrong password shows under its field";
    EXPECT_TRUE(toastText().isEmpty()) << "and not in a toast";
    EXPECT_FALSE(notice(screen)->isVisible()) << "no notice before the third failure";
    tryPassword(screen, u"wrong-two"_s);
    EXPECT_FALSE(notice(screen)->isVisible());

    tryPassword(screen, u"wrong-three"_s);
    ASSERT_TRUE(notice(screen)->isVisible());
    // The notice gives the failures made and those left of five: 5 - 3 = 2 here, and 5 - 4 = 1
    // after the next try.
    EXPECT_EQ(notice(screen)->text(), u"⚠️ محاولة 3 فاشلة — 2 محاولات متبقية."_s);
    EXPECT_TRUE(notice(screen)->styleSheet().contains(u"#E65100"_s)) << "orange";
    saveScreenshot(*navigator, u"login_screen_third_failure"_s);

    tryPassword(screen, u"wrong-four"_s);
    EXPECT_EQ(notice(screen)->text(), u"⚠️ محاولة 4 فاشلة — 1 محاولات متبقية."_s);
    tryPassword(screen, u"wrong-five"_s);
    EXPECT_EQ(screen->failedTries(), 5);
    EXPECT_EQ(notice(screen)->text(), u"⛔ تم تجاوز الحد المسموح من المحاولات. يرجى إعادة تعيين كلمة المرور."_s);
    EXPECT_TRUE(notice(screen)->styleSheet().contains(u"#D32F2F"_s)) << "red";
    saveScreenshot(*navigator, u"login_screen_fifth_failure"_s);

    // The right password now: the button ignores the tap, the Google button and the reset stay.
    typeInto(password(screen), kPassword);
    // No flow is expected now, so there is no end to wait for. The click and the Return key are
    // both tried, and settle gives a flow started by either the chance to show in the count.
    const int before = flowsStarted;
    click(child(screen, u"loginSignIn"_s));
    QTest::keyClick(password(screen), Qt::Key_Return);
    settle();
    EXPECT_EQ(flowsStarted, before);
    EXPECT_FALSE(client->auth().currentUser().has_value());
    EXPECT_TRUE(child(screen, u"loginGoogle"_s)->isEnabled());
    EXPECT_TRUE(child(screen, u"loginForgotPassword"_s)->isEnabled());

    // A screen built anew starts counting again.
    LoginScreen *again = openScreen();
    // The count belongs to the screen object: a new one on the same controller and preferences
    // starts at 0.
    EXPECT_EQ(again->failedTries(), 0);
    EXPECT_FALSE(notice(again)->isVisible());
}

// With a limit of 1, the first wrong password still gets the message under its field but uses up
// the limit. The second try is refused although its password is right, so the lock outranks the
// password.
TEST_F(ThrottledLoginScreenTest, TheServicesThrottleShowsInAToast)
{
    createAccount(kOwner, kPassword);
    LoginScreen *screen = openScreen();
    tryPassword(screen, u"wrong-one"_s);
    ASSERT_FALSE(shown(passwordError(screen)).isEmpty());
    // The service's lock answers from now on, the right password included.
    tryPassword(screen, kPassword);
    EXPECT_EQ(toastText(), AuthRepository::_authErrorMessage(u"too-many-requests"_s));
    // The first try left its message under the password field, so the second try has to clear it
    // too.
    EXPECT_TRUE(shown(passwordError(screen)).isEmpty()) << "no field takes the throttle's message";
    EXPECT_TRUE(shown(emailError(screen)).isEmpty());
    EXPECT_FALSE(client->auth().currentUser().has_value());
}

TEST_F(LoginScreenTest, TheFieldsChecksComeBeforeAnyTry)
{
    // An empty message means that the field's error label must be hidden.
    struct Case {
        const char *name;
        QString email;
        QString password;
        QString emailMessage;
        QString passwordMessage;
    };
    // The third row shows that emptiness is judged on the text as typed: three spaces get the
    // message for a malformed address, not the one for an empty field.
    const QList<Case> cases{
        {"both empty", {}, {}, u"اكتب البريد الإلكتروني"_s, u"اكتب كلمة المرور"_s},
        {"no @", u"owner.shop.iq"_s, u"x"_s, u"اكتب بريد إلكتروني صحيح"_s, {}},
        {"an address of spaces only has no @", u"   "_s, u"x"_s, u"اكتب بريد إلكتروني صحيح"_s, {}},
    };
    // One screen serves all the rows, so a row also checks that the messages before it are
    // cleared: the first row leaves one under the password, which the second must not show.
    LoginScreen *screen = openScreen();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        typeInto(email(screen), c.email);
        typeInto(password(screen), c.password);
        click(child(screen, u"loginSignIn"_s));
        settle();
        EXPECT_EQ(shown(emailError(screen)), c.emailMessage);
        EXPECT_EQ(shown(passwordError(screen)), c.passwordMessage);
        EXPECT_EQ(flowsStarted, 0) << "nothing is tried";
    }
    // Any text with "@" passes here: the sign-in service judges the rest, and its answer counts.
    typeInto(email(screen), u"a@"_s);
    typeInto(password(screen), u"x"_s);
    click(child(screen, u"loginSignIn"_s));
    ASSERT_TRUE(pump([&] { return flowsStarted == 1 && idle(); }));
    // The service's refusal counts as a failed try, unlike the field checks above, which started
    // no flow.
    EXPECT_EQ(screen->failedTries(), 1);
}

TEST_F(LoginScreenTest, TheAddressAndPasswordAreSentTrimmed)
{
    createAccount(kOwner, kPassword);
    LoginScreen *screen = openScreen();
    typeInto(email(screen), u"  "_s + kOwner + u" "_s);
    // The account was made with the bare password, so a sign-in that kept these spaces would not
    // match it.
    typeInto(password(screen), u" "_s + kPassword + u"  "_s);
    click(child(screen, u"loginSignIn"_s));
    ASSERT_TRUE(pump([&] { return flowsStarted == 1 && idle(); }));
    ASSERT_TRUE(client->auth().currentUser().has_value());
    EXPECT_EQ(client->auth().currentUser()->email, kOwner);
    EXPECT_EQ(screen->failedTries(), 0);
}

// Follows the remembered address over three screens on the same preferences, so what one screen
// writes the next one reads. Both sign-ins use a wrong password, which shows that the keys change
// with the try and do not wait for its success.
TEST_F(LoginScreenTest, RememberMeWritesAndRemovesItsKeysAndAStalePasswordGoes)
{
    createAccount(kOwner, kPassword);
    // Stored before the screen opens, because opening it is what removes the key.
    preferences->setString(LoginScreen::kPasswordKey, u"kept-by-an-old-version"_s);
    LoginScreen *screen = openScreen();
    EXPECT_FALSE(preferences->contains(LoginScreen::kPasswordKey)) << "removed when the screen opens";
    EXPECT_TRUE(email(screen)->text().isEmpty());

    child<QCheckBox>(screen, u"loginRemember"_s)->click();
    typeInto(email(screen), u" "_s + kOwner + u" "_s);
    typeInto(password(screen), u"wrong"_s);
    click(child(screen, u"loginSignIn"_s));
    ASSERT_TRUE(pump([&] { return flowsStarted == 1 && idle(); }));
    // Compared as an optional, so that a missing key is not taken for a stored false. The check
    // after the second try relies on this difference.
    EXPECT_EQ(preferences->getBool(LoginScreen::kRememberMeKey), std::optional<bool>(true));
    EXPECT_EQ(preferences->getString(LoginScreen::kEmailKey), std::optional<QString>(kOwner)) << "trimmed";
    EXPECT_FALSE(preferences->contains(LoginScreen::kPasswordKey)) << "the password is never kept";

    LoginScreen *next = openScreen();
    EXPECT_EQ(email(next)->text(), kOwner);
    EXPECT_TRUE(child<QCheckBox>(next, u"loginRemember"_s)->isChecked());

    child<QCheckBox>(next, u"loginRemember"_s)->click();
    typeInto(password(next), u"wrong-again"_s);
    click(child(next, u"loginSignIn"_s));
    // The fixture's count runs on from one screen to the next, so the second screen's first try
    // makes it 2.
    ASSERT_TRUE(pump([&] { return flowsStarted == 2 && idle(); }));
    EXPECT_EQ(preferences->getBool(LoginScreen::kRememberMeKey), std::optional<bool>(false));
    EXPECT_FALSE(preferences->contains(LoginScreen::kEmailKey));
    LoginScreen *third = openScreen();
    EXPECT_TRUE(email(third)->text().isEmpty());
    EXPECT_FALSE(child<QCheckBox>(third, u"loginRemember"_s)->isChecked());
}

TEST_F(LoginScreenTest, OfflineTheGoogleButtonIsRefusedButASignInCheckedHereRuns)
{
    createAccount(kOwner, kPassword);
    LoginScreen *screen = openScreen();
    // The machine has no network; the embedded backend runs on it all the same.
    connectivity.setOnline(false);
    click(child(screen, u"loginGoogle"_s));
    settle();
    EXPECT_EQ(toastText(), LoginScreen::kNoInternet);
    EXPECT_EQ(flowsStarted, 0);
    EXPECT_TRUE(opener.opened.isEmpty()) << "no browser was opened";
    saveScreenshot(*navigator, u"login_screen_offline"_s);

    // The embedded backend checks the password on this machine: no network is needed for it.
    AppToast::of(navigator.get())->dismiss();
    typeInto(email(screen), kOwner);
    typeInto(password(screen), kPassword);
    click(child(screen, u"loginSignIn"_s));
    ASSERT_TRUE(pump([&] { return client->auth().currentUser().has_value(); })) << "the sign-in was refused offline";
    EXPECT_EQ(flowsStarted, 1);
    // The toast of the Google refusal was dismissed above, so this text could now come only from
    // the password sign-in.
    EXPECT_NE(toastText(), LoginScreen::kNoInternet);
    EXPECT_EQ(screen->failedTries(), 0);
}

// The address already has a password account, so the Google sign-in clashes with it. The test
// plays the browser's part: it waits for the address to be opened, sends the token to the callback
// and lets the flow end.
TEST_F(LoginScreenTest, AGoogleSignInOfAPasswordAddressShowsTheDuplicateProviderDialog)
{
    createAccount(kOwner, kPassword);
    // Has the embedded sign-in service take this made-up token as one of the owner's, so Google
    // itself is not needed.
    cloud->authServer().acceptGoogleAccessToken(u"ya29.owner"_s, kOwner);
    LoginScreen *screen = openScreen();
    click(child(screen, u"loginGoogle"_s));
    ASSERT_TRUE(pump([&] { return !opener.opened.isEmpty(); })) << "the browser was not opened";

    // The browser's page hands Google's token back to the loopback callback.
    QUrl callback = settings.callbackUrl();
    QUrlQuery query;
    query.addQueryItem(u"token"_s, u"ya29.owner"_s);
    query.addQueryItem(u"type"_s, u"google_access_token"_s);
    // The state is copied from the address the screen opened, which ties this callback to the flow
    // that is waiting for it.
    query.addQueryItem(u"state"_s, openedQuery(opener).queryItemValue(u"state"_s, QUrl::FullyDecoded));
    callback.setQuery(query);
    httpExchange("GET", callback);
    ASSERT_TRUE(pump([&] { return idle(); }));
    settle();

    auto *dialog = screen->findChild<KitMessageDialog *>(u"loginDuplicateProviderDialog"_s);
    ASSERT_NE(dialog, nullptr) << "no duplicate-provider dialog";
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), u"حساب موجود مسبقاً"_s);
    EXPECT_TRUE(dialog->text().contains(u"مسجّل بكلمة مرور"_s));
    EXPECT_TRUE(toastText().isEmpty()) << "the dialog shows instead of a toast";
    EXPECT_EQ(screen->failedTries(), 0) << "a duplicate provider is no failed try";
    EXPECT_FALSE(client->auth().currentUser().has_value());
    saveScreenshot(*dialog, u"login_duplicate_provider_dialog"_s);

    // The click may delete the dialog, so it is watched through a QPointer; gone and hidden both
    // count as closed.
    QPointer<KitMessageDialog> kept(dialog);
    dialog->buttons().first()->click();
    settle();
    EXPECT_TRUE(kept.isNull() || !kept->isVisible());
}

TEST_F(LoginScreenTest, ThePasswordResetDialogSendsATrimmedAddressAndItsFailuresCount)
{
    createAccount(kOwner, kPassword);
    LoginScreen *screen = openScreen();
    typeInto(email(screen), kOwner);
    // The call returns while the dialog is still open, so the test can type into it. The QPointer
    // turns null if the dialog is deleted on closing.
    QPointer<QWidget> dialog = screen->_showForgotPasswordDialog();
    settle();
    auto *field = child<QLineEdit>(dialog, u"resetEmail"_s);
    EXPECT_EQ(field->text(), kOwner) << "filled with the sign-in address";
    saveScreenshot(*dialog, u"login_reset_dialog"_s);

    typeInto(field, u"   "_s);
    click(child(dialog, u"resetSend"_s));
    settle();
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible()) << "an empty address sends nothing";
    EXPECT_EQ(flowsStarted, 0);

    typeInto(field, u" "_s + kOwner + u" "_s);
    QTest::keyClick(field, Qt::Key_Return);
    // Looked at right after the key press, before any pumping, so the dialog has to close without
    // waiting for the service.
    EXPECT_TRUE(dialog.isNull() || !dialog->isVisible()) << "closed before the answer";
    // The wait includes the end of the screen's loading state, as the toast is read next.
    ASSERT_TRUE(pump([&] { return flowsStarted == 1 && idle() && !screen->isLoading(); }));
    EXPECT_TRUE(toastText().startsWith(u"✅ تم إرسال رابط إعادة تعيين كلمة المرور"_s)) << toastText().toStdString();
    EXPECT_EQ(screen->failedTries(), 0);

    // A reset that fails counts as a failed try, as the screen always has.
    setOnline(false);
    QPointer<QWidget> second = screen->_showForgotPasswordDialog();
    // Nothing is typed here: the dialog is filled from the sign-in field, which still holds the
    // owner's address.
    click(child(second, u"resetSend"_s));
    ASSERT_TRUE(pump([&] { return flowsStarted == 2 && idle() && !screen->isLoading(); }));
    EXPECT_EQ(toastText(), LoginScreen::kGenericFailure);
    EXPECT_EQ(screen->failedTries(), 1);
}

TEST_F(LoginScreenTest, TheRegistrationOpensAsANewPage)
{
    LoginScreen *screen = openScreen();
    click(child(screen, u"loginRegister"_s));
    settle();
    EXPECT_EQ(registrationsOpened, 1);
    // Depth 2 with the sign-in screen still at the root means that the page was pushed on top and
    // not put in its place.
    EXPECT_EQ(navigator->depth(), 2);
    EXPECT_EQ(navigator->rootPage(), screen);
}

// The wrapper goes when the text starts with "Exception(" and ends with a parenthesis. The cut is
// made at the last one, so "Exception(a (nested) text)" becomes "a (nested) text". The last three
// rows each miss a part of that pattern and stay as they are.
TEST(SignInFormTest, AnExceptionTextInParenthesesIsReduced)
{
    struct Case {
        QString text;
        QString shown;
    };
    const QList<Case> cases{
        {u"Exception(الحساب معطّل)"_s, u"الحساب معطّل"_s},
        {u"Exception(a (nested) text)"_s, u"a (nested) text"_s},
        {u"Exception: plain"_s, u"Exception: plain"_s},
        {u"Exception(no end"_s, u"Exception(no end"_s},
        {u"before Exception(x)"_s, u"before Exception(x)"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sign_in_form::reduceExceptionText(c.text), c.shown) << c.text.toStdString();
    // The same reduction has to reach an error that arrives as an exception pointer.
    EXPECT_EQ(sign_in_form::failureText(std::make_exception_ptr(AppError(u"Exception(رسالة)"_s))), u"رسالة"_s);
}

} // namespace
} // namespace norvale::test
