#pragma once

#include "core/base/clock.h"
#include "shared/widgets/kit_dialog.h"

#include <QByteArray>
#include <QColor>
#include <QCoroTask>
#include <QPlainTextEdit>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace norvale {

class FrameTicker;

// An invoice picture made light enough to send: at most kInvoiceMaxWidth pixels wide
// (nearest-neighbour), re-encoded as JPEG at quality 60. Bytes that do not decode come back as
// they are. Runs on any thread.
inline constexpr int kInvoiceMaxWidth = 1600;
inline constexpr int kInvoiceJpegQuality = 60;
QByteArray _compressInvoice(const QByteArray &bytes);
// The same on a worker thread, so the page keeps drawing while a large photo shrinks.
QCoro::Task<QByteArray> compressInvoiceOffThread(QByteArray bytes);

// Whether the bytes decode as a picture at all.
bool decodesAsPicture(const QByteArray &bytes);

// The typed line: 1 to 4 lines tall and scrolling beyond, at most kMaxLength characters; Enter
// submits, Shift+Enter starts a new line.
class ChatTextField final : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 1000;
    static constexpr int kMaxLines = 4;
    static inline const QString kHint = QStringLiteral("اكتب سؤالك أو أمرك...");
    explicit ChatTextField(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void submitted();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void onChanged();
    int m_lineHeight = 20;
};

// The strip that takes the text field's place while a voice message records: a red dot, seven
// moving bars, the elapsed time and "اضغط ⏹".
class RecordingIndicator final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCycleMs = 900;
    static inline const QString kHint = QStringLiteral("اضغط ⏹");
    explicit RecordingIndicator(Clock *clock, QWidget *parent = nullptr);
    ~RecordingIndicator() override;

    // "mm:ss": whole minutes with at least two digits, then the seconds of the minute.
    static QString elapsedText(std::int64_t elapsedMs);
    // Bar i's height (0 to 6) at the cycle's point t (0 to 1).
    static double barHeight(double t, int i);
    QString shownElapsed() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    Clock *m_clock;
    Timestamp m_startedAt;
    FrameTicker *m_ticker;
    QLabel *m_time;
};

// The bottom bar of the chat: the text field (or the recording strip), attach, microphone and
// send. Without an action a button does nothing.
class InputBar final : public QWidget {
    Q_OBJECT
public:
    InputBar(Clock *clock, QWidget *parent = nullptr);

    struct State {
        bool enabled = true;    // no reply pending
        bool recording = false;
        bool micActs = true;    // the microphone has an action
        bool attachActs = true; // the attach button has an action
    };
    void setState(State state);
    const State &state() const { return m_state; }

    ChatTextField *field() const { return m_field; }
    QToolButton *attachButton() const { return m_attach; }
    QToolButton *micButton() const { return m_mic; }
    QToolButton *sendButton() const { return m_send; }
    RecordingIndicator *recordingIndicator() const { return m_indicator; }

    static constexpr int kTintMs = 200;
    // The colours the microphone and send buttons are drawn in now; a change of state blends
    // them into the new ones over kTintMs.
    QColor micBackground() const { return m_micTint.now(m_tintT); }
    QColor sendBackground() const { return m_sendTint.now(m_tintT); }
    bool isTinting() const;

Q_SIGNALS:
    void sendRequested();
    void micRequested();
    void attachRequested();

private:
    struct Tint {
        QString icon;
        QColor fgFrom, bgFrom, fg, bg;
        QColor now(double t) const { return blend(bgFrom, bg, t); }
        QColor fgNow(double t) const { return blend(fgFrom, fg, t); }
        static QColor blend(const QColor &a, const QColor &b, double t);
    };
    void retint(Tint &tint, const QString &icon, const QColor &fg, const QColor &bg);
    void stepTint();
    void paintTints();

    Clock *m_clock;
    State m_state;
    FrameTicker *m_tintTicker;
    Tint m_micTint;
    Tint m_sendTint;
    double m_tintT = 1;
    bool m_tinted = false;
    ChatTextField *m_field;
    RecordingIndicator *m_indicator = nullptr;
    QWidget *m_fieldHost;
    QToolButton *m_attach;
    QToolButton *m_mic;
    QToolButton *m_send;
};

// The strip over the page's body while a file is dragged over it.
class DropBanner final : public QWidget {
    Q_OBJECT
public:
    static inline const QString kText = QStringLiteral("أفلت الفاتورة (صورة أو PDF) لتحليلها");
    explicit DropBanner(QWidget *parent = nullptr);
};

// The attach sheet's three choices.
enum class AttachChoice { none, camera, gallery, pdf };

// "تحليل الفاتورة": the picture (or the PDF box), the copy's box and the two actions.
class InvoiceConfirmDialog final : public KitDialog {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("تحليل الفاتورة");
    static inline const QString kKeepCopy = QStringLiteral("احفظ نسخة من الفاتورة في المتجر");
    InvoiceConfirmDialog(const QByteArray &bytes, bool isPdf, QWidget *parent);
    QCheckBox *keepCopy() const { return m_keep; }
    QPushButton *analyseButton() const { return m_analyse; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    QCheckBox *m_keep;
    QPushButton *m_analyse;
    QPushButton *m_cancel;
};

} // namespace norvale
