#pragma once

#include "shared/widgets/frame_ticker.h"
#include "shared/widgets/kit_dialog.h"

#include <QCoroTask>
#include <QVariant>

#include <functional>
#include <optional>

class QFrame;
class QVBoxLayout;

namespace norvale {

class Clock;

// The heights a draggable sheet may take, as fractions of its window's height: it opens at
// `initial` and its handle drags it between `minimum` and `maximum`.
struct SheetHeights {
    double initial = 0.7;
    double minimum = 0.5;
    double maximum = 0.9;
};

// A form in a sheet anchored to the bottom of the application window, in the kit's dialog frame:
// full width up to a comfortable reading width, rounded top corners on a transparent background,
// as tall as its content (at most the window), titled when it is given a window title.
// It rises with an on-screen keyboard so the form stays visible above it. Given drag heights, it
// takes a share of the window's height instead and its handle drags it between two heights.
class FormBottomSheet : public KitDialog {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 720;
    static constexpr std::chrono::milliseconds kInsetAnimation{150};

    explicit FormBottomSheet(QWidget *context);

    // The form; the sheet takes ownership.
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }

    // Closes the sheet with a result (accepted).
    void finish(const QVariant &result);
    QVariant result() const { return m_result; }

    // The height the on-screen keyboard covers at the bottom of the window; the form's bottom
    // padding moves to it over 150 ms with an ease-out curve.
    void setKeyboardInset(int height);
    int bottomInset() const { return m_currentInset; }
    void setClock(Clock *clock);

    // Makes the sheet a share of its window's height that the handle can drag; without it the
    // sheet is as tall as its content. Fractions are clamped to (0, 1] and put in order.
    void setDragHeights(const SheetHeights &heights);
    std::optional<SheetHeights> dragHeights() const { return m_heights; }
    // The share of the window's height the sheet takes now (only with drag heights).
    double heightFraction() const { return m_fraction; }
    void setHeightFraction(double fraction);
    // The strip at the top of the sheet that is dragged to resize it.
    QWidget *dragHandle() const { return m_handleArea; }

    // Places the sheet at the bottom of its context's window.
    void anchor();

protected:
    void place() override { anchor(); }
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void stepInset();
    QRect windowArea() const;

    QWidget *m_context;
    QFrame *m_card;
    QVBoxLayout *m_cardLayout;
    QWidget *m_content = nullptr;
    QVariant m_result;
    FrameTicker *m_ticker;
    int m_fromInset = 0;
    int m_targetInset = 0;
    int m_currentInset = 0;
    QWidget *m_handleArea;
    std::optional<SheetHeights> m_heights;
    double m_fraction = 0;
    bool m_dragging = false;
    double m_dragStartY = 0;
    double m_dragStartFraction = 0;
};

// Opens a form in a bottom sheet and answers what it finished with, or nothing when it was
// dismissed. The builder receives the sheet so that the form can call finish().
QCoro::Task<std::optional<QVariant>> showFormBottomSheet(QWidget *context,
                                                          std::function<QWidget *(FormBottomSheet *)> builder);
// The same in a sheet that opens at a share of the window's height and can be dragged.
QCoro::Task<std::optional<QVariant>> showFormBottomSheet(QWidget *context, SheetHeights heights,
                                                          std::function<QWidget *(FormBottomSheet *)> builder);

} // namespace norvale
