#pragma once

#include <QRegularExpression>
#include <QValidator>

namespace norvale {

// Keeps only the characters of one class, wherever they stand: a typed or pasted character of
// any other class is dropped and the rest of the text kept in its order. The class is written as
// inside a regular expression's brackets ("0-9", "0-9A-Za-z", "0-9.").
class CharacterFilter final : public QValidator {
    Q_OBJECT
public:
    explicit CharacterFilter(const QString &allowedClass, QObject *parent = nullptr);

    State validate(QString &input, int &pos) const override;
    // The text with every character outside the class removed.
    QString filtered(const QString &text) const;

private:
    QRegularExpression m_notAllowed;
};

} // namespace norvale
