#pragma once

#include "features/accounting/domain/account.h"

#include <QFrame>
#include <QList>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QStackedLayout;
class QVBoxLayout;

namespace norvale {

class ErrorMessageWidget;
class TavoSearchBox;

// A card or row that is pressed like a button (mouse, Enter or Space) but draws only what its
// own style sheet says, so the theme's button padding never squeezes its contents.
class AccountPressable : public QFrame {
    Q_OBJECT
public:
    explicit AccountPressable(QWidget *parent = nullptr);

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

// A type's card of the summary row: its label and how many accounts of the chart have it. Pressed,
// it chooses the type as the list's filter.
class AccountSummaryCard : public AccountPressable {
    Q_OBJECT
public:
    AccountSummaryCard(AccountType type, QWidget *parent = nullptr);
    AccountType type() const { return m_type; }
    void setCount(int count);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QLabel *countLabel() const { return m_count; }

private:
    AccountType m_type;
    QLabel *m_label;
    QLabel *m_count;
    bool m_selected = false;
};

// One account as a row of its group: indented by its level, its code, its name (bold at the top
// level), its description, the "نظام" badge of a system account and a chevron. Pressed, it asks for
// the account's details.
class AccountTile : public AccountPressable {
    Q_OBJECT
public:
    static constexpr int kBaseIndent = 16;
    static constexpr int kIndentPerLevel = 20;

    explicit AccountTile(Account account, QWidget *parent = nullptr);
    const Account &account() const { return m_account; }
    // The start-side indent: 16 + 20 x (level - 1).
    int indent() const;
    QLabel *codeChip() const { return m_code; }
    QLabel *nameLabel() const { return m_name; }
    QLabel *systemBadge() const { return m_system; }

private:
    Account m_account;
    QLabel *m_code;
    QLabel *m_name;
    QLabel *m_system = nullptr;
};

// The accounts of one type: the type's header (icon, label, normal balance, count) over its tiles.
class AccountGroupCard : public QFrame {
    Q_OBJECT
public:
    AccountGroupCard(AccountType type, const QList<Account> &accounts, QWidget *parent = nullptr);
    AccountType type() const { return m_type; }
    const QList<AccountTile *> &tiles() const { return m_tiles; }
    QLabel *countLabel() const { return m_count; }
    QLabel *balanceLabel() const { return m_balance; }

    static QString iconOf(AccountType type);
    // The type's colour dark enough for text and for white text on it.
    static QColor inkOf(AccountType type);
    // "الرصيد الطبيعي: مدين" or "... دائن".
    static QString normalBalanceText(AccountType type);

Q_SIGNALS:
    void accountChosen(const Account &account);

private:
    AccountType m_type;
    QLabel *m_count;
    QLabel *m_balance;
    QList<AccountTile *> m_tiles;
};

// The shop's chart of accounts: the app bar with its help button, the five summary cards that
// filter by type, the search by code or name, and the chart grouped by type; the spinner while it
// loads and the error view with its retry when it could not be read. It shows what it is given
// and asks for a load through `retry`.
class ChartOfAccountsView : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("دليل الحسابات");
    static inline const QString kSearchHint = QStringLiteral("بحث برقم أو اسم الحساب...");
    static inline const QString kNoAccounts = QStringLiteral("ما في حسابات");
    static inline const QString kNewAccount = QStringLiteral("حساب جديد");
    static inline const QString kNewAccountHint =
        QStringLiteral("💡 الحسابات الأساسية مُعدة تلقائياً. يمكنك إضافة حسابات فرعية حسب الحاجة.");
    static inline const QString kHelpTooltip = QStringLiteral("مساعدة");
    static inline const QString kHelpButton = QStringLiteral("فهمت");
    static inline const QString kSystemWarning = QStringLiteral("⚠️ هذا حساب نظام ولا يمكن حذفه");
    static const QStringList &helpLines();

    explicit ChartOfAccountsView(std::function<void()> retry, QWidget *parent = nullptr);

    void setLoading();
    void setAccounts(QList<Account> accounts);
    void setError(const QString &message);

    // A card pressed: its type becomes the filter, or the filter goes when it is the chosen one.
    void pressType(AccountType type);
    std::optional<AccountType> selectedType() const { return m_selected; }
    void setSearchText(const QString &text);
    // The loaded accounts the filter and the search keep, by code as text.
    QList<Account> filteredAccounts() const;

    // The details sheet of an account and the help dialog, opened on the window.
    void openDetails(const Account &account);
    void openHelp();
    void showNewAccountHint();

    enum class Content { loading, error, empty, accounts };
    Content content() const { return m_content; }
    const QList<AccountSummaryCard *> &summaryCards() const { return m_cards; }
    const QList<AccountGroupCard *> &groupCards() const { return m_groups; }
    QLineEdit *searchField() const;
    QWidget *helpButton() const { return m_help; }
    QPushButton *newAccountButton() const { return m_fab; }
    QLabel *emptyText() const { return m_emptyText; }
    ErrorMessageWidget *errorView() const { return m_error; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void redraw();
    void placeNewAccountButton();

    std::function<void()> m_retry;
    QList<Account> m_accounts;
    std::optional<AccountType> m_selected;
    QString m_search;
    Content m_content = Content::loading;

    QWidget *m_help;
    QList<AccountSummaryCard *> m_cards;
    TavoSearchBox *m_searchBox;
    QStackedLayout *m_pages;
    QWidget *m_loadingPage;
    QWidget *m_errorPage;
    ErrorMessageWidget *m_error;
    QWidget *m_emptyPage;
    QLabel *m_emptyText;
    QWidget *m_listScroll;
    QWidget *m_listPage;
    QVBoxLayout *m_listColumn;
    QList<AccountGroupCard *> m_groups;
    QPushButton *m_fab;
};

} // namespace norvale
