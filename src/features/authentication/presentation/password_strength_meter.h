#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace norvale {

// Rates a password from 0 to 4 for the person typing it: four bars and a word. It only informs;
// the one rule that blocks a sign-up is the six-character minimum.
class PasswordStrengthMeter : public QWidget {
    Q_OBJECT
public:
    explicit PasswordStrengthMeter(QWidget *parent = nullptr);

    void setPassword(const QString &password);
    const QString &password() const { return m_password; }

    // One point each for 8 or more characters, both a Latin lower- and upper-case letter, a digit
    // 0-9, and any other character (spaces, punctuation, Arabic letters and digits); 0 when empty.
    static int _score(const QString &password);
    static QString label(int score);
    static QColor colour(int score);
    // "قوة كلمة المرور: " and the score's word.
    QString text() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_password;
};

} // namespace norvale
