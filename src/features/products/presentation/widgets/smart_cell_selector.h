#pragma once

#include "core/base/clock.h"

#include <QColor>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QFrame;
class QLineEdit;
class QVBoxLayout;

namespace norvale {

// A compact text cell with a list of the names it may take, made for keyboard entry in a table:
// typing narrows the list, the arrows move a highlight, Enter takes it and moves on, "بدون" clears
// the cell and "إنشاء: " takes a new name as typed. It only reports a name to its owner.
class SmartCellSelector : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxNames = 8;
    static constexpr std::chrono::milliseconds kLeaveDelay{200};
    static constexpr int kListWidth = 200;
    static constexpr int kListMaxHeight = 250;
    static inline const QString kNone = QStringLiteral("بدون");
    static inline const QString kCreate = QStringLiteral("إنشاء: ");

    using OnChanged = std::function<void(std::optional<QString>)>;

    SmartCellSelector(QString hint, QStringList options, std::optional<QString> value, OnChanged onChanged,
                      int width, QColor accentColor, Clock *clock = nullptr, QWidget *parent = nullptr);
    ~SmartCellSelector() override;

    // The owner's redraw: a different value replaces the text, the same one keeps what is typed.
    void setValue(const std::optional<QString> &value);
    void setOptions(QStringList options);
    void setReadOnly(bool readOnly);

    QLineEdit *field() const { return m_field; }
    const std::optional<QString> &value() const { return m_value; }
    bool isOverlayOpen() const { return m_overlay != nullptr; }
    QFrame *overlay() const { return m_overlay; }
    const QStringList &filteredNames() const { return m_filtered; }
    bool showsCreate() const { return m_showCreate; }
    int highlight() const { return m_highlight; }
    // The entries of the open list, top to bottom, as shown.
    QStringList entryTexts() const;

    void _onFocusChange(bool hasFocus);
    void _showOverlay();
    void _removeOverlay();
    void _updateFilter(const QString &text);
    // True when the key was taken.
    bool _handleKeyEvent(int key);
    void _selectHighlighted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void report(std::optional<QString> name);
    void moveOn();
    void redrawOverlay();
    void placeOverlay();
    void watchAncestors();
    void pickName(const QString &name);
    void pickNone();
    void pickCreate();
    int entryCount() const;

    QString m_hint;
    QStringList m_options;
    std::optional<QString> m_value;
    OnChanged m_onChanged;
    QColor m_accent;
    Clock *m_clock;
    QLineEdit *m_field;
    QPointer<QFrame> m_overlay;
    QVBoxLayout *m_entries = nullptr;
    QStringList m_filtered;
    bool m_showCreate = false;
    int m_highlight = -1;
    TimerHandle m_leave;
    QList<QPointer<QObject>> m_watched;
};

} // namespace norvale
