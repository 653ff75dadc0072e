#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class QLineEdit;
class QPushButton;

namespace norvale {

class TextController;

// A list of short texts typed one at a time: the label, an input with a "+" button (Enter adds
// too), and one removable chip per value in the given direction.
class ChipsInput : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QString label;
        QString hint;
        QString inputKey;
        QString addKey;
        TextController *input = nullptr;
        QStringList values;
        std::function<void()> onAdd;
        std::function<void(const QString &)> onRemove;
        Qt::LayoutDirection chipDirection = Qt::RightToLeft;
    };

    explicit ChipsInput(Inputs inputs, QWidget *parent = nullptr);

    QLineEdit *inputField() const { return m_field; }
    QPushButton *addButton() const { return m_add; }
    // The chips' texts, in order.
    QStringList chipTexts() const;
    // The delete mark of a value's first chip, or null.
    QPushButton *removeButton(const QString &value) const;
    QWidget *chipsArea() const { return m_chips; }

private:
    QLineEdit *m_field;
    QPushButton *m_add;
    QWidget *m_chips = nullptr;
};

} // namespace norvale
