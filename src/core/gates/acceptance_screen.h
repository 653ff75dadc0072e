#pragma once

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace norvale {

class GateButton;
class LegalDocumentCard;

// The page a signed-in user must pass before using the application: the two documents as
// expandable summaries, the agreement check box whose sentence links to their full texts, the
// accept button and a way to sign out instead. It can't be left by back navigation.
class AcceptanceScreen : public QWidget {
    Q_OBJECT
public:
    using AcceptCallback = std::function<QCoro::Task<void>()>;
    using OpenLegalPage = std::function<void(bool privacy)>;

    static inline const QString kTitle = QStringLiteral("الموافقة على السياسات");
    static inline const QString kLine = QStringLiteral("لاستخدام التطبيق يجب الموافقة على سياسة الخصوصية وشروط الاستخدام.");
    static inline const QString kPrivacyTitle = QStringLiteral("سياسة الخصوصية");
    static inline const QString kTermsTitle = QStringLiteral("شروط الاستخدام");
    static inline const QString kAcceptLabel = QStringLiteral("أوافق وأكمل");
    static inline const QString kSavingLabel = QStringLiteral("جاري الحفظ…");
    static inline const QString kSignOutLabel = QStringLiteral("تسجيل خروج");
    static inline const QString kPrivacyLink = QStringLiteral("privacy");
    static inline const QString kTermsLink = QStringLiteral("terms");

    AcceptanceScreen(AcceptCallback onAccept, OpenLegalPage openLegalPage, std::function<void()> onSignOut,
                     const QString &supportEmail, QWidget *parent = nullptr);

    bool isAgreed() const { return m_agreed; }
    bool isSaving() const { return m_saving; }

    QCheckBox *agreeBox() const { return m_agree; }
    QLabel *sentenceLabel() const { return m_sentence; }
    GateButton *acceptButton() const { return m_accept; }
    QString acceptLabel() const;
    QPushButton *signOutButton() const { return m_signOut; }
    const QList<LegalDocumentCard *> &cards() const { return m_cards; }

    // The agreement sentence: "أوافق على " and the two linked titles.
    static QString sentenceHtml();

protected:
    // Back navigation must not leave the page.
    void keyPressEvent(QKeyEvent *event) override;

private:
    LegalDocumentCard *_buildLink(const QString &title, std::function<void()> onOpen);
    static QCoro::Task<void> press(QPointer<AcceptanceScreen> screen, AcceptCallback onAccept);
    void setSaving(bool saving);
    void updateAcceptButton();
    void openLink(const QString &link);

    AcceptCallback m_onAccept;
    OpenLegalPage m_openLegalPage;
    QString m_supportEmail;
    bool m_agreed = false;
    bool m_saving = false;
    QList<LegalDocumentCard *> m_cards;
    QCheckBox *m_agree;
    QLabel *m_sentence;
    GateButton *m_accept;
    QPushButton *m_signOut;
};

} // namespace norvale
