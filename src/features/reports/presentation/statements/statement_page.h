#pragma once

#include "core/base/timestamp.h"
#include "core/presentation/app_routes.h"
#include "shared/features/employee_role.h"
#include "shared/features/role_guard.h"

#include <QColor>
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace norvale {

// What the statements' screens share: the gates, the period card, the body's three faces and the
// lines of a statement card.

// "yyyy-MM-dd" of each bound on Iraq's calendar; one date when both fall on the same Iraq day,
// else the two joined by " إلى ".
QString statementPeriodText(Timestamp start, Timestamp end);

// The gates of a statement, in their order: without a shop the bare "اختار متجر"; then the role
// guard (a spinner while the employee record loads, a refusal when it failed or the role is not
// allowed); then the accounting module's gate with its "🔒" page under `offTitle`. The page is
// built once every gate lets it through, and torn down when one closes again.
class StatementGates : public QWidget {
    Q_OBJECT
public:
    static inline const QString kNoShop = QStringLiteral("اختار متجر");

    using PageFactory = std::function<QWidget *(const QString &shopId, QWidget *parent)>;
    StatementGates(AppAccess access, QList<EmployeeRole> allowed, QString offTitle, PageFactory page,
                   QWidget *parent = nullptr);

    // The role guard while there is a shop, else null.
    RoleGuard *guard() const { return m_guard; }
    // Replaces the role guard's refusal text.
    void setRefusalText(QString text);
    bool showsNoShop() const;

private:
    void refresh();

    AppAccess m_access;
    QList<EmployeeRole> m_allowed;
    QString m_offTitle;
    PageFactory m_page;
    std::optional<QString> m_refusal;
    QStackedLayout *m_stack;
    QWidget *m_noShop;
    QPointer<RoleGuard> m_guard;
    QString m_shopId;
};

// The card that names the period: a date icon, "الفترة الزمنية" and the period's text, the
// "تغيير" button, and under them a row of action chips.
class StatementPeriodCard : public QFrame {
    Q_OBJECT
public:
    StatementPeriodCard(const QStringList &chips, QWidget *parent = nullptr);
    void setPeriod(Timestamp start, Timestamp end);
    // The period as statementPeriodText gives it (the label adds direction marks around dates).
    const QString &periodText() const { return m_text; }
    QLabel *periodLabel() const { return m_period; }
    QPushButton *changeButton() const { return m_change; }
    const QList<QPushButton *> &chips() const { return m_chips; }

Q_SIGNALS:
    void changeRequested();
    void chipClicked(int index);

private:
    QLabel *m_period;
    QString m_text;
    QPushButton *m_change;
    QList<QPushButton *> m_chips;
};

// A statement card's column of blocks and lines. Every line is a row: its label at the start,
// its amount at the end; the label carries the object name "label" and the amount "amount", and
// the row the line's label as its accessible name, so a test finds a line by its text.
class StatementCard : public QFrame {
    Q_OBJECT
public:
    static inline const QColor kGreen = QColor(0x2E, 0x7D, 0x32);
    static inline const QColor kRed = QColor(0xC6, 0x28, 0x28);
    static inline const QColor kBlue = QColor(0x15, 0x65, 0xC0);
    static inline const QColor kOrange = QColor(0xE6, 0x51, 0x00);
    static inline const QColor kGrey = QColor(0x61, 0x61, 0x61);
    static inline const QColor kPurple = QColor(0x6A, 0x1B, 0x9A);

    explicit StatementCard(QWidget *parent = nullptr);

    // A band across the card: its icon and title on a tinted background.
    void header(const QString &icon, const QString &title, const QColor &tint);
    // A block under a thin rule (the first block has none), headed by its icon and bold title in
    // the section's colour; lines added after it belong to it. Answers the block.
    QWidget *section(const QString &icon, const QString &title, const QColor &colour);
    QWidget *plain(const QString &label, const QString &amount);
    QWidget *bold(const QString &label, const QString &amount);
    QWidget *highlighted(const QString &label, const QString &amount, const QColor &colour);
    // Indented, the amount between "(" and ")", red unless a colour is given.
    QWidget *negative(const QString &label, const QString &amount, bool strong = false,
                      const QColor &colour = kRed);
    // A small grey bold caption over the lines that follow in the block.
    void subheader(const QString &text);
    void thickRule();
    void thinRule();
    // A free widget in the current block.
    void add(QWidget *widget);

    // The amount text of the line labelled `label`, empty when there is none.
    QString amountOf(const QString &label) const;
    QWidget *lineOf(const QString &label) const;
    // The block titled `title`, or null.
    QWidget *sectionOf(const QString &title) const;

private:
    QWidget *line(const QString &label, const QString &amount, int indent, const QString &labelStyle,
                  const QString &amountStyle);
    QVBoxLayout *m_column;
    QVBoxLayout *m_block = nullptr;
    int m_blocks = 0;
};

// The statement page's top bar: a bold title on the statement's dark blue.
QWidget *statementAppBar(const QString &title, QWidget *parent);

} // namespace norvale
