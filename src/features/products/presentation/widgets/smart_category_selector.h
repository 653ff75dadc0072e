#pragma once

#include <QColor>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QGraphicsOpacityEffect;
class QLabel;
class QLineEdit;
class QPropertyAnimation;
class QToolButton;
class QVBoxLayout;

namespace norvale {

// One chip of the selector's panel: filled with the accent and bold white with a check mark when
// selected, white with a light grey border otherwise.
class QuickChip : public QPushButton {
    Q_OBJECT
public:
    QuickChip(const QString &label, const QString &icon, bool selected, int height, int fontSize,
              const QColor &accent, std::function<void()> onTap, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    bool isSelectedChip() const { return m_selected; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    QString m_label;
    bool m_selected;
    int m_height;
};

// Picks one value from a known list or takes a typed new one: a field whose panel of chips (the
// first ten matches, a "بدون" chip, a create row for a new value) opens under it while it is used.
// The owner decides what a chosen value means; the selector only reports it, a typed value like a
// listed one.
class SmartCategorySelector : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxChips = 10;
    static constexpr int kFadeMs = 200;

    SmartCategorySelector(const QString &label, const QString &hint, const QString &icon, QStringList items,
                          std::optional<QString> selected, std::function<void(std::optional<QString>)> onSelected,
                          const QColor &accent, QWidget *parent = nullptr);

    // The owner's current choice: marks its chip; the field's text stays as typed.
    void setSelectedValue(std::optional<QString> selected);
    void setItems(QStringList items);

    static QString noResultsText();
    static QString noneChipText();

    QLineEdit *field() const { return m_field; }
    QToolButton *clearButton() const { return m_clear; }
    QToolButton *toggleButton() const { return m_toggle; }
    QWidget *panel() const { return m_panel; }
    bool isOpen() const { return m_open; }
    QString query() const { return m_query; }
    QList<QuickChip *> chips() const;
    // The create row while one is offered, else null.
    QPushButton *createRow() const { return m_createRow; }
    // The grey no-results line while it is shown, else null.
    QLabel *noResultsLabel() const { return m_noResults; }

    QStringList _filteredItems() const;
    bool _isNewValue() const;
    void _selectItem(const std::optional<QString> &item);
    void _createNew();
    void _onFocusChange();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setOpen(bool open);
    void setFieldText(const QString &text);
    void rebuildPanel();
    void refreshButtons();
    bool isWide() const;

    QStringList m_items;
    std::optional<QString> m_selected;
    std::function<void(std::optional<QString>)> m_onSelected;
    QColor m_accent;
    QLineEdit *m_field;
    QToolButton *m_clear;
    QToolButton *m_toggle;
    QWidget *m_panel;
    QVBoxLayout *m_panelLayout;
    QGraphicsOpacityEffect *m_fade;
    QPropertyAnimation *m_fadeAnimation;
    QPushButton *m_createRow = nullptr;
    QLabel *m_noResults = nullptr;
    bool m_open = false;
    bool m_settingText = false;
    QString m_query;
};

} // namespace norvale
