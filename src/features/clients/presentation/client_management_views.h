#pragma once

#include "features/clients/application/client_list_filter.h"

#include "shared/widgets/kit_dialog.h"

#include <QFrame>
#include <QString>

class QLabel;
class QPushButton;

namespace norvale {

// The figures above the client list, over the clients it shows: "إجمالي" (how many), "مدينون" (how
// many owe) and "إجمالي الديون" (what they owe), with thin separators between the tiles.
class ClientsSummaryCard final : public QFrame {
    Q_OBJECT
public:
    explicit ClientsSummaryCard(QWidget *parent = nullptr);

    void setSummary(const ClientsSummary &summary);

    // "#,###" followed by " د.ع".
    static QString totalDebtText(double total);

    QLabel *totalValue() const { return m_total; }
    QLabel *owingValue() const { return m_owing; }
    QLabel *debtValue() const { return m_debt; }

private:
    // One tile: its icon, the value on one line (shrunk to fit) and the label; answers the value.
    QLabel *_buildSummaryStatTile(const QString &icon, const QColor &color, const QString &label,
                                  const QString &objectName);

    QLabel *m_total;
    QLabel *m_owing;
    QLabel *m_debt;
};

// The delete question of both deletions: "🗑️ تأكيد الحذف" with the client's name. From the options
// sheet "حذف" is a red text button, from the statement sheet a filled red button with an icon.
class DeleteClientDialog final : public KitDialog {
    Q_OBJECT
public:
    enum class Style { textButton, filledButton };
    DeleteClientDialog(const QString &clientName, Style style, QWidget *parent);

    static QString question(const QString &clientName);

    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *backButton() const { return m_back; }

private:
    QPushButton *m_delete;
    QPushButton *m_back;
};

} // namespace norvale
