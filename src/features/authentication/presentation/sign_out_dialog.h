#pragma once

#include "shared/widgets/kit_dialog.h"

#include <QPointer>

class QLabel;
class QPushButton;

namespace norvale {

class SignOutCheck;

// The question a sign-out asks while records of this machine have not reached the cloud: how
// many wait, a way to send them now, and the sign-out itself only after a second, explicit
// confirmation. Cancelling changes nothing; signing out keeps every record queued for the
// account that made it.
class SignOutDialog : public KitDialog {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("تسجيل الخروج");
    static inline const QString kSendNow = QStringLiteral("إرسال الآن");
    static inline const QString kSignOut = QStringLiteral("تسجيل الخروج");
    static inline const QString kConfirm = QStringLiteral("نعم، سجّل الخروج");
    static inline const QString kCancel = QStringLiteral("إلغاء");
    static inline const QString kSending = QStringLiteral("جاري الإرسال...");
    static inline const QString kNotAllSent = QStringLiteral("ما انرسلت كل السجلات. تأكد من الاتصال بالإنترنت وحاول مرة ثانية.");

    static inline const QString kConfirmQuestion =
        QStringLiteral("متأكد إنك تريد تسجيل الخروج قبل ما تنرسل السجلات؟");

    // "في 12 سجل ما انرسل للسحابة بعد."
    static QString waitingText(int count);
    // What a sign-out leaves behind, in every sign-out question: the records stay queued here
    // for this account, so nothing may claim they are in the cloud already.
    static QString unsentWarning(int count);

    SignOutDialog(SignOutCheck &check, QWidget *parent = nullptr);

    int waitingCount() const { return m_waiting; }
    bool isConfirming() const { return m_confirming; }
    QString message() const;

Q_SIGNALS:
    // Once: true after the sign-out ran, false when the dialog was left without one.
    void decided(bool signedOut);

private:
    void sendNow();
    void askConfirmation();
    void signOut();
    void showWaiting();

    QPointer<SignOutCheck> m_check;
    QLabel *m_count = nullptr;
    QLabel *m_note = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_send = nullptr;
    QPushButton *m_proceed = nullptr;
    QPushButton *m_confirm = nullptr;
    QPushButton *m_cancel = nullptr;
    int m_waiting = 0;
    bool m_confirming = false;
    bool m_decided = false;
};

// The sign-out of the account menu: at once when nothing waits to be sent, otherwise after the
// dialog's questions (opened over `context`'s window).
void requestSignOut(SignOutCheck &check, QWidget *context);

} // namespace norvale
