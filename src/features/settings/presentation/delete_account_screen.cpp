/*
 * Shows the account deletion form and carries the deletion out. Choosing a reason, ticking the
 * confirmation or typing the email leads to refresh, which redraws the form from the shared state
 * and asks _canDelete whether the button may be pressed. A press goes through _confirmDelete,
 * which locks the form and starts the coroutine run. After a successful answer, run drops the
 * shop's queued records, clears local data, signs out and leaves the page, in that order; a
 * refusal unlocks the form with a message. The outside work goes through the functions in
 * Services, most of which fromContainer fills.
 */
#include "features/settings/presentation/delete_account_screen.h"

#include "core/base/async.h"
#include "core/cloud/cloud_auth.h"
#include "core/cloud/cloud_functions.h"
#include "core/config/cloud_providers.h"
#include "core/providers/provider_container.h"
#include "core/routing/navigator.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/shell/shop_security_service.h"
#include "core/sync/sync_components.h"
#include "core/sync/sync_service.h"
#include "features/authentication/application/sign_out_check.h"
#include "features/shop_setup/application/shop_controller.h"
#include "shared/widgets/chip_flow_layout.h"
#include "shared/widgets/icon_label.h"
#include "shared/widgets/kit_message_dialog.h"
#include "shared/widgets/tavo_control_panel.h"

#include <QCoroSignal>
#include <QFrame>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcDeleteAccount, "norvale.settings.deleteaccount")

namespace norvale {

namespace {

// Counted in QString units (UTF-16), as QString::size() counts them.
constexpr int kDetailsLimit = 300;

// The label belongs to the parent given and wraps, so long sentences break into lines instead of
// widening the page.
QLabel *line(const QString &text, const QString &style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setStyleSheet(style);
    return label;
}

} // namespace

// Built once on first use; the chips appear in this order. The id goes into the chip's object name
// and is sent with the request, while the label is only shown, so wording can change without
// touching the id.
const QList<DeleteAccountScreen::Reason> &DeleteAccountScreen::reasons()
{
    static const QList<Reason> list{
        {u"not_using"_s, u"ما أستخدمه بما يكفي"_s},       {u"too_hard"_s, u"صعب الاستخدام"_s},
        {u"missing_features"_s, u"يفتقد ميزات أحتاجها"_s}, {u"found_better"_s, u"لقيت تطبيق أفضل"_s},
        {u"technical_issues"_s, u"مشاكل تقنية أو أخطاء"_s}, {u"too_expensive"_s, u"السعر مرتفع"_s},
        {u"other"_s, u"سبب آخر"_s},
    };
    return list;
}

DeleteAccountScreen::Services DeleteAccountScreen::Services::fromContainer(ProviderContainer &container)
{
    Services s;
    auto auth = container.read(firebaseAuthProvider);
    // Asks for the current user on each call, so a change of user is noticed. With nobody signed
    // in the result is an empty string, which _canDelete refuses.
    s.userEmail = [auth] {
        const std::optional<CloudUser> user = auth->currentUser();
        return user ? user->email : QString();
    };
    // A weak pointer: the lambda below may be called after the controller is gone, and then it
    // answers that there is no shop.
    QPointer<ShopController> shop = container.read(shopControllerProvider).get();
    s.shopId = [shop]() -> std::optional<QString> {
        if (shop && shop->state().shop)
            return shop->state().shop->id;
        return std::nullopt;
    };
    auto functions = container.read(firebaseFunctionsProvider);
    s.callFunction = [functions](QString name, QVariant data, std::chrono::milliseconds timeout) {
        return functions->call(std::move(name), std::move(data), timeout);
    };
    auto sync = container.read(syncServiceProvider);
    s.dropShopRecords = [sync](const QString &shopId) { sync->dropShopRecords(shopId); };
    auto storage = container.read(localStorageServiceProvider);
    auto database = container.read(firestoreProvider);
    // A coroutine lambda reads its captures from the lambda object, not from its own frame. The
    // caller must therefore keep this function object alive until the task has finished; run does
    // so with a local copy.
    s.clearLocalData = [storage, database]() -> QCoro::Task<void> {
        // Boxes that still hold another shop's unsent records are kept by the service.
        ShopSecurityService security(*storage, *database);
        co_await security.clearShopData();
    };
    auto check = container.read(signOutCheckProvider);
    s.signOut = [check] { return check->signOut(); };
    return s;
}

// Letter case and underscores do not matter: "PERMISSION_DENIED" becomes "permission-denied"
// before the comparison. A code that matches none of the three gets the general sentence at the
// end.
QString DeleteAccountScreen::_mapFunctionsError(const QString &code)
{
    const QString c = code.toLower().replace(u'_', u'-');
    if (c == u"unauthenticated")
        return u"يرجى تسجيل الدخول مجددًا وإعادة المحاولة."_s;
    if (c == u"permission-denied")
        return u"لا يمكنك حذف هذا الحساب — الصلاحيات غير كافية."_s;
    if (c == u"resource-exhausted")
        return u"المتجر يحتوي بيانات كثيرة جدًا. يرجى التواصل مع الدعم."_s;
    return u"تعذّر تنفيذ العملية. يرجى المحاولة لاحقًا."_s;
}

DeleteAccountScreen::DeleteAccountScreen(Services services, QWidget *parent) : QWidget(parent), m_services(std::move(services))
{
    setObjectName(u"deleteAccountScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    // A plain QWidget subclass paints a style sheet background only with this attribute. The
    // object name selector below keeps the white from being applied to the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(u"#deleteAccountScreen { background:#FFFFFF; }"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // A light red bar with dark red words: this page is not like the others.
    auto *bar = new QFrame(this);
    bar->setObjectName(u"deleteAccountBar"_s);
    bar->setFixedHeight(TavoControlPanel::kBarHeight);
    bar->setStyleSheet(u"#deleteAccountBar { background:#FFEBEE; }"_s);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 0, 16, 0);
    barRow->addWidget(new IconLabel(u"delete_forever"_s, 24, QColor(0xFFB71C1Cu), bar));
    barRow->addWidget(line(kTitle, u"color:#B71C1C; font-weight:bold; font-size:18px;"_s, bar), 1);
    outer->addWidget(bar);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll, 1);
    auto *content = new QWidget;
    content->setObjectName(u"deleteAccountContent"_s);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    // The scroll area takes ownership of content here, which is why content was created without a
    // parent.
    scroll->setWidget(content);

    auto *warning = new QFrame(content);
    warning->setObjectName(u"deleteWarningCard"_s);
    warning->setStyleSheet(u"#deleteWarningCard { background:#FFEBEE; border-radius:12px; }"_s);
    auto *warningColumn = new QVBoxLayout(warning);
    auto *head = new QHBoxLayout;
    head->addWidget(new IconLabel(u"warning"_s, 24, QColor(0xFFC62828u), warning));
    head->addWidget(line(u"تحذير"_s, u"color:#B71C1C; font-weight:bold; font-size:16px;"_s, warning), 1);
    warningColumn->addLayout(head);
    for (const QString &text : {u"سيتم حذف:"_s, u"• كل بيانات المتجر: المنتجات، المبيعات، العملاء، الموردين."_s,
                                u"• سجل المخزون والحركات."_s, u"• حسابك والبريد الإلكتروني من نظامنا."_s,
                                u"• الصور المرفوعة على السحابة."_s})
        warningColumn->addWidget(line(text, u"color:#3E2723;"_s, warning));
    warningColumn->addWidget(line(u"هذا الإجراء نهائي ولا يمكن التراجع عنه. يُنصح بتصدير نسخة احتياطية من الإعدادات قبل المتابعة."_s,
                                  u"color:#B71C1C; font-weight:bold;"_s, warning));
    column->addWidget(warning);

    column->addWidget(line(u"شنو سبب حذف الحساب؟ (يساعدنا نطوّر التطبيق)"_s, u"color:#1F2937; font-weight:bold;"_s, content));
    auto *chips = new QWidget(content);
    auto *flow = new ChipFlowLayout(chips);
    for (const Reason &reason : reasons()) {
        auto *chip = new QPushButton(reason.label, chips);
        // The name is also the lookup key: refresh and reasonChip find a chip by "deleteReason_"
        // plus the id, so the prefix must stay the same in all three places.
        chip->setObjectName(u"deleteReason_"_s + reason.id);
        chip->setCheckable(true);
        chip->setStyleSheet(u"QPushButton { color:#1F2937; background:#F5F5F5; border:1px solid #BDBDBD; border-radius:14px; padding:6px 12px; }"
                            " QPushButton:checked { color:#FFFFFF; background:#C62828; border-color:#C62828; }"_s);
        // Uses clicked, not toggled: refresh calls setChecked on the chips, and toggled would lead
        // from there back into chooseReason.
        connect(chip, &QPushButton::clicked, this, [this, id = reason.id] { chooseReason(id); });
        flow->addWidget(chip);
        m_chips.append(chip);
    }
    column->addWidget(chips);
    m_details = new QPlainTextEdit(content);
    m_details->setObjectName(u"deleteDetails"_s);
    m_details->setPlaceholderText(u"تفاصيل إضافية (اختياري)"_s);
    m_details->setFixedHeight(64);
    connect(m_details.data(), &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_details->toPlainText();
        // setPlainText emits textChanged again, so this handler runs a second time. With 301 units
        // pasted, the first pass cuts to 300 and the second finds 300, which is not over the
        // limit, and stops.
        if (text.size() > kDetailsLimit)
            m_details->setPlainText(text.left(kDetailsLimit));
    });
    column->addWidget(m_details);

    m_confirm = new QCheckBox(u"أفهم أن هذا الإجراء نهائي ولا رجعة فيه."_s, content);
    m_confirm->setObjectName(u"deleteConfirm"_s);
    connect(m_confirm.data(), &QCheckBox::toggled, this, &DeleteAccountScreen::refresh);
    column->addWidget(m_confirm);

    // The label keeps the address as it was when the page was built; _canDelete asks for it afresh
    // at each check.
    const QString email = m_services.userEmail ? m_services.userEmail() : QString();
    column->addWidget(line(u"للتأكيد، اكتب بريدك الإلكتروني: "_s + email, u"color:#1F2937;"_s, content));
    m_email = new QLineEdit(content);
    m_email->setObjectName(u"deleteEmail"_s);
    // An email address reads left to right, although the page around it is laid out right to left.
    m_email->setLayoutDirection(Qt::LeftToRight);
    m_email->setPlaceholderText(u"name@example.com"_s);
    connect(m_email.data(), &QLineEdit::textChanged, this, &DeleteAccountScreen::refresh);
    column->addWidget(m_email);

    m_messageBox = line({}, u"color:#B71C1C; background:#FFEBEE; border-radius:8px; padding:8px;"_s, content);
    m_messageBox->setObjectName(u"deleteMessage"_s);
    column->addWidget(m_messageBox);

    m_button = new QPushButton(kButton, content);
    m_button->setObjectName(u"deleteButton"_s);
    m_button->setStyleSheet(u"QPushButton { background:#C62828; color:#FFFFFF; border-radius:10px; padding:10px; font-weight:bold; }"
                            " QPushButton:disabled { background:#EF9A9A; color:#FFFFFF; }"_s);
    connect(m_button.data(), &QPushButton::clicked, this, &DeleteAccountScreen::_confirmDelete);
    column->addWidget(m_button);
    column->addStretch(1);
    // Has to come last, since refresh uses the details field, message box and button without
    // checking them. It sets the starting state: details and message hidden, button disabled.
    refresh();
}

// Null when no chip has that id.
QPushButton *DeleteAccountScreen::reasonChip(const QString &id) const
{
    for (QPushButton *chip : m_chips)
        if (chip->objectName() == u"deleteReason_"_s + id)
            return chip;
    return nullptr;
}

// Ignored while a deletion runs, so the shown reason stays the one that was sent.
void DeleteAccountScreen::chooseReason(const QString &id)
{
    if (m_deleting)
        return;
    m_reason = id;
    refresh();
}

bool DeleteAccountScreen::_canDelete() const
{
    const QString email = m_services.userEmail ? m_services.userEmail() : QString();
    return !m_deleting && m_confirm && m_confirm->isChecked() && m_reason && !email.isEmpty() && m_email
           && m_email->text().trimmed().toLower() == email.toLower();
}

void DeleteAccountScreen::refresh()
{
    for (QPushButton *chip : m_chips) {
        // A checkable button flips itself when clicked, so a second click on the chosen chip
        // unchecks it; this line checks it again. One chip at most is checked, and a reason once
        // chosen can be changed but not cleared.
        chip->setChecked(m_reason && chip->objectName() == u"deleteReason_"_s + *m_reason);
        chip->setEnabled(!m_deleting);
    }
    m_details->setVisible(m_reason.has_value());
    m_details->setEnabled(!m_deleting);
    m_messageBox->setVisible(m_message.has_value());
    m_messageBox->setText(m_message.value_or(QString()));
    m_button->setText(m_deleting ? kDeleting : kButton);
    m_button->setEnabled(_canDelete());
}

// Checks the conditions again rather than relying on the button's enabled state, which dates from
// the last refresh. Without a loaded shop nothing is sent and the form stays usable.
void DeleteAccountScreen::_confirmDelete()
{
    if (!_canDelete())
        return;
    const std::optional<QString> shopId = m_services.shopId ? m_services.shopId() : std::nullopt;
    if (!shopId) {
        m_message = u"صار خطأ — حاول مرة ثانية"_s;
        refresh();
        return;
    }
    // Set before the coroutine starts: from here _canDelete is false, so a second press cannot
    // send a second request.
    m_deleting = true;
    m_message.reset();
    refresh();
    QVariantMap request;
    // The loaded shop's id, never the account's own id: they differ for a shop reached another way.
    request.insert(u"shopId"_s, *shopId);
    request.insert(u"reason"_s, *m_reason);
    request.insert(u"reasonText"_s, m_details->toPlainText().trimmed());
    // The request and shop id are passed by value, so later changes in the form or the loaded shop
    // do not reach the running deletion.
    startDetached(run(QPointer<DeleteAccountScreen>(this), request, *shopId), u"account deletion"_s);
}

// Static and given a weak pointer, because the page can be destroyed during any wait. After the
// server call and after the sign-out, self is checked before it is used again.
QCoro::Task<void> DeleteAccountScreen::run(QPointer<DeleteAccountScreen> self, QVariantMap request, QString shopId)
{
    // Copied into the coroutine's frame, so the function outlives the page during the call.
    auto call = self->m_services.callFunction;
    QVariantMap answer;
    std::optional<QString> failure;
    try {
        const QString name = u"deleteUserAccount"_s;
        const QVariant result = co_await call(name, QVariant(request), kCallLimit);
        answer = result.toMap();
    } catch (const FunctionsError &e) {
        failure = _mapFunctionsError(e.code());
    } catch (const std::exception &e) {
        qCWarning(lcDeleteAccount) << "the deletion call failed:" << e.what();
        failure = u"صار خطأ — حاول مرة ثانية"_s;
    }
    if (!self)
        co_return;
    // Only a real boolean counts. toBool alone would also accept the string "true" or the number
    // 1, and a missing key gives an invalid variant whose type does not match.
    const bool ok = answer.value(u"ok"_s).typeId() == QMetaType::Bool && answer.value(u"ok"_s).toBool();
    const bool partial = answer.value(u"partial"_s).typeId() == QMetaType::Bool && answer.value(u"partial"_s).toBool();
    // After an exception the answer is still empty, so ok is false as well; the failure text is
    // tested first and wins. The partial flag matters only when ok is false, and the server's own
    // message is then preferred if it has one.
    if (failure || !ok) {
        // Must precede refresh, which reads it to enable the chips and the button again. The
        // reason, details, tick and email are left as they were, so the owner can retry at once.
        self->m_deleting = false;
        if (failure)
            self->m_message = *failure;
        else if (partial)
            self->m_message = answer.value(u"message"_s).toString().isEmpty() ? u"تعذّر حذف الحساب كاملاً."_s
                                                                               : answer.value(u"message"_s).toString();
        else
            self->m_message = u"تعذّر حذف الحساب."_s;
        self->refresh();
        co_return;
    }
    qCInfo(lcDeleteAccount) << "deleted documents:" << answer.value(u"deletedDocCount"_s).toLongLong();
    // Before the sign-out: a record of the deleted shop still queued here would write it back.
    auto clear = self->m_services.clearLocalData;
    auto signOut = self->m_services.signOut;
    // Uses the id taken when the button was pressed, not the shop loaded now.
    if (self->m_services.dropShopRecords)
        self->m_services.dropShopRecords(shopId);
    if (clear)
        co_await clear();
    // The account is already deleted at this point, so a failed sign-out is only logged and the
    // closing dialog still appears.
    if (signOut) {
        try {
            co_await signOut();
        } catch (const std::exception &e) {
            qCWarning(lcDeleteAccount) << "the sign-out after the deletion failed:" << e.what();
        }
    }
    if (!self)
        co_return;
    QPointer<KitMessageDialog> done = new KitMessageDialog(u"تم حذف الحساب"_s,
                                                           u"تم حذف حسابك وجميع بيانات متجرك. شكرًا لاستخدامك Norvale."_s,
                                                           self->window());
    done->setObjectName(u"deleteDoneDialog"_s);
    QPushButton *okButton = done->addButton(u"حسنًا"_s, KitMessageDialog::Role::accept);
    done->setDefaultButton(okButton);
    // Both ways out are fetched before the dialog opens, while self is known to exist; the page
    // may be gone once it closes.
    auto back = self->m_services.backToStart;
    QPointer<Navigator> navigator = Navigator::enclosing(self);
    done->open();
    co_await qCoro(done.data(), &QDialog::finished);
    // The dialog's parent is the window, which may have destroyed it already; the weak pointer is
    // then null.
    if (done)
        done->deleteLater();
    // A supplied backToStart replaces the navigator entirely. fromContainer does not set it, so
    // with those services the pages are popped one by one until the navigator can pop no more.
    if (back) {
        back();
        co_return;
    }
    while (navigator && navigator->canPop())
        navigator->pop();
}

} // namespace norvale
