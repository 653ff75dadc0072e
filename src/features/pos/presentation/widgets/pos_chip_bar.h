#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QScrollArea;

namespace norvale {

class Clock;
class FrameTicker;

// One chip of the selling screen's category and brand bars: an icon, a one-line text cut with an
// ellipsis, and on request a count badge or a small dot on the icon's corner. A selected chip is
// filled with its bar's gradient; the change between the looks takes 200 ms.
class PosFilterChip final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kAnimation{200};

    struct Look {
        QString icon;
        QString text;
        bool selected = false;
        int badge = 0;     // shown when above 0
        bool dot = false;  // the orange dot on the icon
        friend bool operator==(const Look &, const Look &) = default;
    };

    PosFilterChip(Look look, QColor from, QColor to, Clock *clock, QWidget *parent = nullptr);

    const Look &look() const { return m_look; }
    void setLook(const Look &look);
    void setDark(bool dark);
    void setWidthRange(int minimum, int maximum, int height);
    // How far the chip is drawn as selected, 0 to 1: it moves over 200 ms after a change.
    double selectedShare() const { return m_share; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void step();

    Look m_look;
    QColor m_from;
    QColor m_to;
    bool m_dark = false;
    int m_minimum = 80;
    int m_maximum = 200;
    int m_height = 48;
    double m_share = 0;
    double m_shareFrom = 0;
    FrameTicker *m_ticker;
};

// A row of chips that scrolls sideways and is dragged sideways with the mouse or a finger; a
// press that became a drag taps no chip, a finger lifted where it landed taps one. `embedded` leaves out the bar's own background and edge,
// for a bar sitting in another row.
class PosChipBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNarrowWidth = 600;
    // Pixels a press moves before it is a drag.
    static constexpr int kDragThreshold = 8;

    struct Sizes {
        int narrowHeight;
        int narrowMinimum;
        int narrowMaximum;
        int wideHeight;
        int wideMinimum;
        int wideMaximum;
    };

    PosChipBar(Sizes sizes, QColor from, QColor to, bool embedded, Clock *clock, QWidget *parent = nullptr);

    void setScreenWidth(int width);
    void setDark(bool dark);
    bool embedded() const { return m_embedded; }
    int barHeight() const;

    const QList<PosFilterChip *> &chips() const { return m_chips; }
    // The selection with the name taken out when it is in, else appended: a chip's tap.
    static QStringList toggled(QStringList chosen, const QString &name);
    // The chip showing `text`; null when none does.
    PosFilterChip *chip(const QString &text) const;
    QScrollArea *scrollArea() const { return m_scroll; }

protected:
    // The chips in order, with what a tap on each does. Chips of unchanged texts are kept, so a
    // change of selection animates instead of starting over.
    void showChips(const QList<PosFilterChip::Look> &looks, const QList<std::function<void()>> &taps);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applySizes();
    // A press (mouse or finger) on the row, and its moves: a move past the threshold drags.
    bool followPress(QPoint at);
    bool followMove(QObject *watched, QPoint at);

    Sizes m_sizes;
    QColor m_from;
    QColor m_to;
    bool m_embedded;
    Clock *m_clock;
    bool m_dark = false;
    int m_screenWidth = 1024;
    QScrollArea *m_scroll;
    QWidget *m_row;
    QHBoxLayout *m_rowLayout;
    QList<PosFilterChip *> m_chips;
    QList<std::function<void()>> m_taps;

    // A press being followed, and whether it has become a drag.
    bool m_pressed = false;
    bool m_dragging = false;
    QPoint m_pressAt;
    int m_scrollAtPress = 0;
};

} // namespace norvale
