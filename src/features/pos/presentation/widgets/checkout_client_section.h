#pragma once

#include <QFrame>

#include <memory>

class QLabel;
class QToolButton;

namespace norvale {

class SelectedClient;

// The checkout's top block: the sale's client with its old debt, or nothing without a client.
// Its edit button drops the client; the checkout follows the selection from there.
class CheckoutClientSection final : public QFrame {
    Q_OBJECT
public:
    explicit CheckoutClientSection(std::shared_ptr<SelectedClient> selected, QWidget *parent = nullptr);

    bool showsClient() const;
    QString nameText() const;
    QString debtText() const;
    QToolButton *editButton() const { return m_edit; }

private:
    void refresh();

    std::shared_ptr<SelectedClient> m_selected;
    QLabel *m_badge;
    QLabel *m_name;
    QLabel *m_debt;
    QToolButton *m_edit;
};

} // namespace norvale
