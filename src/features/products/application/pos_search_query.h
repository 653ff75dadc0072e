#pragma once

#include <QObject>
#include <QString>

namespace norvale {

// The search text typed in the point of sale; it starts empty.
class PosSearchQuery : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const QString &text() const { return m_text; }
    // Emits changed only when the text differs.
    void setText(const QString &text);

Q_SIGNALS:
    void changed();

private:
    QString m_text;
};

} // namespace norvale
