#pragma once

#include <QFrame>

#include <functional>

class QComboBox;

namespace norvale {

// The dinar or dollar choice for coloured bars: a small white box with an exchange icon and a
// drop-down whose items show their icon, code and symbol, the chosen one in blue. It keeps no
// state: it shows the code it is given and reports a choice, and the owner passes the new code back.
class SimpleCurrencySelector : public QFrame {
    Q_OBJECT
public:
    SimpleCurrencySelector(const QString &selectedCode, std::function<void(const QString &)> onChanged,
                           bool showIcon = true, QWidget *parent = nullptr);

    QComboBox *dropDown() const { return m_box; }
    QString selectedCode() const { return m_selected; }
    // The owner's new code.
    void setSelectedCode(const QString &code);

private:
    void _buildCurrencyItem(const QString &code, const QString &symbol, const QString &icon);
    void refreshItems();

    QComboBox *m_box;
    QString m_selected;
    std::function<void(const QString &)> m_onChanged;
};

} // namespace norvale
