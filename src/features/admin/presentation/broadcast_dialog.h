#pragma once

#include "features/admin/presentation/admin_dialog.h"

#include <QList>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace norvale {

class TypeChip;

// The administrator's message, to every shop or to one: a type, a title and a text. "إرسال"
// with a blank title does nothing; otherwise the dialog closes at once and hands over the
// trimmed texts, so one press sends one message.
class BroadcastDialog : public AdminDialog {
    Q_OBJECT
public:
    static inline const QString kAnnouncement = QStringLiteral("announcement");

    BroadcastDialog(const QString &title, const QString &sendLabel, QWidget *parent = nullptr);

    const QString &selectedType() const { return m_type; }
    QLineEdit *titleField() const { return m_title; }
    QPlainTextEdit *bodyField() const { return m_body; }
    QPushButton *sendButton() const { return m_send; }
    QPushButton *cancelButton() const { return m_cancel; }
    const QList<TypeChip *> &chips() const { return m_chips; }

Q_SIGNALS:
    void sendRequested(const QString &body, const QString &title, const QString &type);

private:
    void select(const QString &type);
    void send();

    QString m_type = kAnnouncement;
    QList<TypeChip *> m_chips;
    QLineEdit *m_title;
    QPlainTextEdit *m_body;
    QPushButton *m_send;
    QPushButton *m_cancel;
};

} // namespace norvale
