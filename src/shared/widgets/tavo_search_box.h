#pragma once

#include <QFrame>

#include <functional>

class QLineEdit;
class QToolButton;

namespace norvale {

// The quick-search box of list screens: a search icon, the field, and a clear button while there
// is text. Every edit calls the change callback; the clear button empties the field and then calls
// the clear callback.
class TavoSearchBox : public QFrame {
    Q_OBJECT
public:
    TavoSearchBox(const QString &hint, std::function<void(const QString &)> onChanged = nullptr,
                  std::function<void()> onClear = nullptr, QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_edit; }
    QToolButton *clearButton() const { return m_clear; }
    QString text() const;

private:
    QLineEdit *m_edit;
    QToolButton *m_clear;
    std::function<void(const QString &)> m_onChanged;
    std::function<void()> m_onClear;
};

} // namespace norvale
