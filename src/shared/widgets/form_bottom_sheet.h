#pragma once

#include "shared/widgets/frame_ticker.h"

#include <QCoroTask>
#include <QDialog>
#include <QVariant>

#include <functional>
#include <optional>

class QFrame;
class QVBoxLayout;

namespace norvale {

class Clock;

// A form in a sheet anchored to the bottom of the application window: full width up to a
// comfortable reading width, rounded top corners, as tall as its content (at most the window).
// It rises with an on-screen keyboard so the form stays visible above it.
class FormBottomSheet : public QDialog {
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

    // Places the sheet at the bottom of its context's window.
    void anchor();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void stepInset();

    QWidget *m_context;
    QFrame *m_card;
    QVBoxLayout *m_cardLayout;
    QWidget *m_content = nullptr;
    QVariant m_result;
    FrameTicker *m_ticker;
    int m_fromInset = 0;
    int m_targetInset = 0;
    int m_currentInset = 0;
};

// Opens a form in a bottom sheet and answers what it finished with, or nothing when it was
// dismissed. The builder receives the sheet so that the form can call finish().
QCoro::Task<std::optional<QVariant>> showFormBottomSheet(QWidget *context,
                                                          std::function<QWidget *(FormBottomSheet *)> builder);

} // namespace norvale
