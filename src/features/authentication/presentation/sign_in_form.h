#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <exception>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace norvale {

// What the sign-in screens share: their colours, the blue header card, a field with its label
// and the message shown under it, and the text a failure is shown with.
namespace sign_in_form {

inline const QColor kBlue{0xFF1976D2u};
inline const QColor kRed{0xFFD32F2Fu};
inline const QColor kOrange{0xFFFF6F00u};
inline const QColor kGreen{0xFF00C853u};

// Lays out a sign-in screen in the light theme on a light grey page: a white bar with the centred
// title, then a scrolling centred column, which it returns; its widgets go under `content`.
QVBoxLayout *pageColumn(QWidget *screen, const QString &title, const QString &barName, QWidget *&content);

// A storefront symbol and the title, the subtitle under them, on a blue card.
QWidget *headerCard(const QString &title, const QString &subtitle, QWidget *parent);

// A flat blue text button with the pointer cursor.
QPushButton *textButton(const QString &text, const QString &name, QWidget *parent);

// A labelled one-line field with the message of its last validation under it (hidden when none).
class LabelledField : public QWidget {
    Q_OBJECT
public:
    LabelledField(const QString &label, QLineEdit *edit, QWidget *parent = nullptr);
    QLineEdit *edit() const { return m_edit; }
    QLabel *errorLabel() const { return m_error; }
    void setError(const std::optional<QString> &message);
    std::optional<QString> error() const;

private:
    QLineEdit *m_edit;
    QLabel *m_error;
};

// The text form of a failure as the sign-in screens show it: an AppError's message, a standard
// exception's text; a text "Exception(...)" is reduced to what stands between the parentheses.
QString failureText(const std::exception_ptr &failure);
QString reduceExceptionText(const QString &text);

} // namespace sign_in_form

} // namespace norvale
