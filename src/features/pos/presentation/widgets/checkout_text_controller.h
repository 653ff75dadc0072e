#pragma once

#include <QObject>
#include <QString>

namespace norvale {

// The text of one checkout field, owned by the checkout screen and handed to the blocks that show
// or read it. It outlives the field widgets: a field hidden or rebuilt keeps its text, and the
// payment form and the order summary read the same paid amount.
class CheckoutTextController final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const QString &text() const { return m_text; }
    // Announces only a real change.
    void setText(const QString &text);
    void clear() { setText(QString()); }

Q_SIGNALS:
    void textChanged(const QString &text);

private:
    QString m_text;
};

} // namespace norvale
