#pragma once

#include <QFrame>

#include <functional>

class QComboBox;

namespace norvale {

// The small dinar or dollar drop-down of dialogs: a blue-tinted box with the plain codes "IQD"
// and "USD" in bold blue. It shows the code it is given and reports a choice.
class CompactCurrencySelector : public QFrame {
    Q_OBJECT
public:
    CompactCurrencySelector(const QString &selectedCode, std::function<void(const QString &)> onChanged,
                            QWidget *parent = nullptr);

    QComboBox *dropDown() const { return m_box; }
    void setSelectedCode(const QString &code);

private:
    QComboBox *m_box;
    QString m_selected;
    std::function<void(const QString &)> m_onChanged;
};

} // namespace norvale
