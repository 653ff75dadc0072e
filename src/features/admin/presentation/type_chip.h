#pragma once

#include <QPushButton>

namespace norvale {

// One message type of the administrator's message dialogs: selected when its value is the
// dialog's type (amber outline, faint amber fill, bold amber label), else grey.
class TypeChip : public QPushButton {
    Q_OBJECT
public:
    TypeChip(const QString &label, QString value, QWidget *parent = nullptr);

    const QString &value() const { return m_value; }
    void setSelectedValue(const QString &selected);
    bool isSelected() const { return m_selected; }

Q_SIGNALS:
    void picked(const QString &value);

private:
    QString m_value;
    bool m_selected = false;
};

} // namespace norvale
