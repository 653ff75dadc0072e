/*
 * Holds the input side of the chat: preparing invoice pictures, the text field, the recording
 * strip, the bar that joins them, the drop banner and the invoice confirmation dialog. The bar is
 * driven by setState, which shows or hides its parts, enables the buttons and starts a colour
 * blend; presses and Enter go back out as signals, filtered by that same state. The field and the
 * strip share one host widget, and the strip exists only while recording. Strip and blend both
 * take their progress from elapsed time on each tick, not from a count of frames.
 */
#include "features/ai_assistant/presentation/chat_input.h"

#include "shared/theme/color_scheme.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/frame_ticker.h"

#include <QBuffer>
#include <QCheckBox>
#include <QCoroFuture>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QColor kBlue(0x1E, 0x88, 0xE5);
const QColor kRed(0xE5, 0x39, 0x35);

// Dark or light is judged from the window colour's lightness, with the application palette
// standing in when there is no widget. Callers read the colours once, while they are being built.
const ColorScheme &schemeOf(const QWidget *widget)
{
    const QPalette palette = widget ? widget->palette() : QGuiApplication::palette();
    const bool dark = palette.color(QPalette::Window).lightness() < 128;
    return ColorScheme::forMode(dark ? ThemeMode::dark : ThemeMode::light);
}

// Sets up the shape and the name only; colours and icon come from paintButton. The button shows no
// text, so the tip doubles as its accessible name.
QToolButton *roundButton(const QString &objectName, const QString &tip, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setFixedSize(44, 44);
    b->setIconSize({22, 22});
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// Replaces the whole style sheet on every call, so it can run once per blend step. The radius of
// 22 is half of roundButton's 44, which makes a circle, and HexArgb keeps the alpha that a blended
// colour may carry.
void paintButton(QToolButton *b, const QString &icon, const QColor &fg, const QColor &bg)
{
    b->setIcon(MaterialIcons::icon(icon, fg, 22));
    b->setStyleSheet(u"QToolButton { border:none; border-radius:22px; background:%1; }"_s.arg(bg.name(QColor::HexArgb)));
}

} // namespace

// Every failure, whether in decoding, scaling or encoding, returns the input untouched, so the
// caller gets an empty result only for empty input. Pictures within the width limit are still
// re-encoded.
QByteArray _compressInvoice(const QByteArray &bytes)
{
    QImage image;
    if (!image.loadFromData(bytes) || image.isNull())
        return bytes;
    if (image.width() > kInvoiceMaxWidth) {
        // Keeps the proportions: 4000 x 3000 gives 3000 * 1600 / 4000 = 1200. A 5000 x 1 strip
        // would round to 0, which the lower bound of 1 below turns into a usable height.
        const int height = int(std::lround(double(image.height()) * kInvoiceMaxWidth / image.width()));
        image = image.scaled(kInvoiceMaxWidth, std::max(1, height), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        if (image.isNull())
            return bytes;
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG", kInvoiceJpegQuality) || out.isEmpty())
        return bytes;
    return out;
}

// The bytes are taken by value so that they live in the coroutine itself and do not depend on the
// caller's buffer during the wait.
QCoro::Task<QByteArray> compressInvoiceOffThread(QByteArray bytes)
{
    // The worker gets its own copy of the bytes; the result is held in a local before it is returned.
    QFuture<QByteArray> future = QtConcurrent::run(&_compressInvoice, QByteArray(bytes));
    QByteArray result = co_await future;
    co_return result;
}

bool decodesAsPicture(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!reader.canRead())
        return false;
    // A header alone is not a picture: it must decode.
    if (size.isValid() && qint64(size.width()) * size.height() <= 64LL * 1024 * 1024) {
        QImage image;
        return reader.read(&image) && !image.isNull();
    }
    QImage image;
    return image.loadFromData(bytes) && !image.isNull();
}

// ---------------------------------------------------------------------------------------------

ChatTextField::ChatTextField(QWidget *parent) : QPlainTextEdit(parent)
{
    setObjectName(u"chatTextField"_s);
    setPlaceholderText(kHint);
    setLayoutDirection(Qt::RightToLeft);
    setTabChangesFocus(true);
    setAccessibleName(kHint);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    const ColorScheme &c = schemeOf(parent);
    setStyleSheet(u"QPlainTextEdit#chatTextField { border:1px solid %1; border-radius:20px; padding:4px 10px;"
                  " background:%2; color:%3; font-size:15px; }"
                  "QPlainTextEdit#chatTextField:disabled { color:%4; }"_s.arg(c.outline.name(), c.pageBackground.name(),
                                                                             c.onSurface.name(), c.hint.name()));
    // Must be set before the first sizeHint call below, which multiplies by it.
    m_lineHeight = fontMetrics().lineSpacing();
    connect(this, &QPlainTextEdit::textChanged, this, &ChatTextField::onChanged);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
}

// Counts laid-out lines, so a long wrapped paragraph counts as several; a block with no layout yet
// counts as one. With a line height of 20, three lines give 3 * 20 + 22 = 82, and six are held at
// four, giving 102.
QSize ChatTextField::sizeHint() const
{
    int lines = 1;
    if (document()) {
        lines = 0;
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
            lines += block.layout() && block.layout()->lineCount() > 0 ? block.layout()->lineCount() : 1;
    }
    lines = std::clamp(lines, 1, kMaxLines);
    return {200, lines * m_lineHeight + 22};
}

// Cuts text that is too long, then fits the height to what remains. The cut takes the end of the
// whole text, even when the excess was pasted in the middle.
void ChatTextField::onChanged()
{
    const QString text = toPlainText();
    if (text.size() > kMaxLength) {
        // setPlainText would emit textChanged and enter this method again.
        QSignalBlocker block(this);
        QTextCursor cursor = textCursor();
        // setPlainText moves the cursor to the start, so its place is saved first. With 1010
        // characters, a cursor at 300 stays there and one at 1005 lands on 1000.
        const int at = std::min(cursor.position(), kMaxLength);
        setPlainText(text.left(kMaxLength));
        cursor = textCursor();
        cursor.setPosition(at);
        setTextCursor(cursor);
    }
    setFixedHeight(sizeHint().height());
}

void ChatTextField::keyPressEvent(QKeyEvent *event)
{
    // Covers the main and the keypad Enter. The key is consumed, so no line break is added, and
    // the text is left for the receiver to clear; Shift+Enter falls through to the base class,
    // which inserts the break.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !(event->modifiers() & Qt::ShiftModifier)) {
        Q_EMIT submitted();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------------

RecordingIndicator::RecordingIndicator(Clock *clock, QWidget *parent)
    : QWidget(parent), m_clock(clock ? clock : &Clock::system()), m_startedAt(m_clock->now())
{
    setObjectName(u"recordingIndicator"_s);
    setFixedHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    // Reserves 12 + 42 = 54 pixels at the start side, so that the layout keeps the labels off the
    // part drawn in paintEvent.
    row->addSpacing(12 + 7 * 6);  // the dot and the bars are painted
    row->addStretch(1);
    m_time = new QLabel(elapsedText(0), this);
    m_time->setObjectName(u"recordingTime"_s);
    m_time->setStyleSheet(u"color:#C62828; font-weight:700; font-size:14px;"_s);
    row->addWidget(m_time);
    auto *hint = new QLabel(kHint, this);
    hint->setObjectName(u"recordingHint"_s);
    hint->setStyleSheet(u"color:#C62828; font-size:13px;"_s);
    row->addWidget(hint);
    m_ticker = new FrameTicker([this] {
        m_time->setText(shownElapsed());
        update();
    }, this);
    m_ticker->setClock(m_clock);
}

RecordingIndicator::~RecordingIndicator() = default;

// Rounds down to whole seconds and treats negative time as zero: 75400 ms gives "01:15". Minutes
// are not folded into hours, so 3725000 ms gives "62:05".
QString RecordingIndicator::elapsedText(std::int64_t elapsedMs)
{
    const std::int64_t seconds = std::max<std::int64_t>(0, elapsedMs) / 1000;
    return u"%1:%2"_s.arg(seconds / 60, 2, 10, QChar(u'0')).arg(seconds % 60, 2, 10, QChar(u'0'));
}

// A triangle wave between 6 and 20 pixels, with each bar 0.13 of a cycle ahead of the one before.
// Subtracting the floor wraps the phase: t = 0.9 with bar 1 gives 1.03, then 0.03, so a height of
// 6.84.
double RecordingIndicator::barHeight(double t, int i)
{
    double x = t + 0.13 * i;
    x -= std::floor(x);
    return 6 + 14 * (1 - std::abs(2 * x - 1));
}

// Measured from the strip's creation, not from when it was first shown, so hiding it does not
// pause the count.
QString RecordingIndicator::shownElapsed() const
{
    return elapsedText(m_clock->now().toMillis() - m_startedAt.toMillis());
}

// The ticker runs only between show and hide, so a hidden strip asks for no repaints.
void RecordingIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_ticker->start();
}

void RecordingIndicator::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_ticker->stop();
}

void RecordingIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE5, 0x39, 0x35, 28));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
    const std::int64_t elapsed = m_clock->now().toMillis() - m_startedAt.toMillis();
    // The position within the 900 ms cycle: 1125 ms leaves 225, so t = 0.25 and bar 0 is 13 pixels
    // high.
    const double t = double(elapsed % kCycleMs) / kCycleMs;
    // From the start side: the right edge in Arabic.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double cy = height() / 2.0;
    // x walks away from the start edge. In a right-to-left strip 300 wide the dot is centred at
    // 280 and the first bar spans 263 to 266; the shift by 3 is there because a rectangle is given
    // by its left side.
    double x = rtl ? width() - 20.0 : 20.0;
    p.setBrush(kRed);
    p.drawEllipse(QPointF(x, cy), 5, 5);
    x += rtl ? -14 : 14;
    for (int i = 0; i < 7; ++i) {
        const double h = barHeight(t, i);
        p.drawRoundedRect(QRectF(rtl ? x - 3 : x, cy - h / 2, 3, h), 1.5, 1.5);
        x += rtl ? -6 : 6;
    }
}

// ---------------------------------------------------------------------------------------------

InputBar::InputBar(Clock *clock, QWidget *parent)
    : QWidget(parent), m_clock(clock), m_tintTicker(new FrameTicker([this] { stepTint(); }, this))
{
    m_tintTicker->setClock(clock);
    setObjectName(u"chatInputBar"_s);
    // A plain QWidget subclass does not draw a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    const ColorScheme &c = schemeOf(parent);
    setStyleSheet(u"QWidget#chatInputBar { background:%1; border-top:1px solid %2; }"_s.arg(c.surface.name(),
                                                                                          c.outline.name()));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(6);
    m_fieldHost = new QWidget(this);
    auto *fieldRow = new QHBoxLayout(m_fieldHost);
    fieldRow->setContentsMargins(0, 0, 0, 0);
    m_field = new ChatTextField(m_fieldHost);
    fieldRow->addWidget(m_field);
    // Bottom alignment, here and for the buttons, keeps them level with the last line as the field
    // grows.
    row->addWidget(m_fieldHost, 1, Qt::AlignBottom);
    m_attach = roundButton(u"chatAttachButton"_s, u"فاتورة"_s, this);
    paintButton(m_attach, u"receipt"_s, kBlue, QColor(0xE3, 0xF2, 0xFD));
    m_mic = roundButton(u"chatMicButton"_s, u"رسالة صوتية"_s, this);
    m_send = roundButton(u"chatSendButton"_s, u"إرسال"_s, this);
    row->addWidget(m_attach, 0, Qt::AlignBottom);
    row->addWidget(m_mic, 0, Qt::AlignBottom);
    row->addWidget(m_send, 0, Qt::AlignBottom);
    // Enter in the field and the send button end in the same signal, behind the same check.
    connect(m_field, &ChatTextField::submitted, this, [this] {
        if (m_state.enabled)
            Q_EMIT sendRequested();
    });
    connect(m_send, &QToolButton::clicked, this, [this] {
        if (m_state.enabled)
            Q_EMIT sendRequested();
    });
    connect(m_mic, &QToolButton::clicked, this, [this] {
        if (m_state.micActs)
            Q_EMIT micRequested();
    });
    connect(m_attach, &QToolButton::clicked, this, [this] {
        if (m_state.attachActs)
            Q_EMIT attachRequested();
    });
    // Applies the default state, so the buttons have their icons and colours before the first
    // outside call. It runs last because it touches the widgets made above.
    setState(m_state);
}

// Safe to call repeatedly with the same state. The order matters: the colours on screen are saved
// as starting points before retint replaces the targets, and only then are the two compared.
void InputBar::setState(State state)
{
    m_state = state;
    // An existing strip is kept when recording is reported again, so its elapsed time does not
    // restart.
    if (state.recording && !m_indicator) {
        m_indicator = new RecordingIndicator(m_clock, m_fieldHost);
        m_fieldHost->layout()->addWidget(m_indicator);
        m_indicator->show();
    } else if (!state.recording && m_indicator) {
        // The strip's driver goes with it.
        delete m_indicator;
        m_indicator = nullptr;
    }
    m_field->setVisible(!state.recording);
    m_field->setEnabled(state.enabled);
    // The microphone is not hidden with the others: during recording it is the stop button.
    m_attach->setVisible(!state.recording);
    m_send->setVisible(!state.recording);
    m_attach->setEnabled(state.attachActs);
    m_mic->setEnabled(state.micActs);
    m_send->setEnabled(state.enabled);
    // Colours already under way restart from where they are drawn now.
    const double t = m_tintT;
    // If the microphone's green channel is halfway from 242 to 57 when recording stops, it turns
    // back from about 149 instead of jumping to 57 first.
    for (Tint *tint : {&m_micTint, &m_sendTint}) {
        tint->fgFrom = tint->fgNow(t);
        tint->bgFrom = tint->now(t);
    }
    if (state.recording)
        retint(m_micTint, u"stop"_s, Qt::white, kRed);
    else
        retint(m_micTint, u"mic"_s, kBlue, QColor(0xE3, 0xF2, 0xFD));
    if (state.enabled)
        retint(m_sendTint, u"send"_s, Qt::white, kBlue);
    else
        retint(m_sendTint, u"send"_s, QColor(0x9E, 0xA7, 0xB3), QColor(0xE6, 0xEA, 0xEF));
    // Icons are left out of the comparison, as they switch at once; only colours blend. A call in
    // the middle of a blend still finds a difference and starts a new one from the current
    // colours.
    const bool changed = m_micTint.bgFrom != m_micTint.bg || m_micTint.fgFrom != m_micTint.fg
        || m_sendTint.bgFrom != m_sendTint.bg || m_sendTint.fgFrom != m_sendTint.fg;
    // The first state is drawn at once; later changes blend.
    m_tintT = (changed && m_tinted) ? 0.0 : 1.0;
    m_tinted = true;
    // Drawn here as well as on ticks, so the new icon does not wait for the first frame.
    paintTints();
    if (m_tintT < 1.0)
        m_tintTicker->start();
    else
        m_tintTicker->stop();
}

QColor InputBar::Tint::blend(const QColor &a, const QColor &b, double t)
{
    const auto mixF = [t](float x, float y) { return float(x + (y - x) * t); };
    return QColor::fromRgbF(mixF(a.redF(), b.redF()), mixF(a.greenF(), b.greenF()), mixF(a.blueF(), b.blueF()),
                            mixF(a.alphaF(), b.alphaF()));
}

void InputBar::retint(Tint &tint, const QString &icon, const QColor &fg, const QColor &bg)
{
    // Before the first state there is no earlier colour to blend from, so start and target are
    // made equal.
    if (!m_tinted)
        tint.fgFrom = fg, tint.bgFrom = bg;
    tint.icon = icon;
    tint.fg = fg;
    tint.bg = bg;
}

void InputBar::stepTint()
{
    // 50 ms of the 200 gives 0.25; a late frame at 230 ms is held at 1, so the blend ends exactly
    // on its target and the ticker stops.
    m_tintT = std::min(1.0, double(m_tintTicker->elapsedMs()) / kTintMs);
    paintTints();
    if (m_tintT >= 1.0)
        m_tintTicker->stop();
}

void InputBar::paintTints()
{
    paintButton(m_mic, m_micTint.icon, m_micTint.fgNow(m_tintT), m_micTint.now(m_tintT));
    paintButton(m_send, m_sendTint.icon, m_sendTint.fgNow(m_tintT), m_sendTint.now(m_tintT));
}

bool InputBar::isTinting() const
{
    return m_tintTicker->isRunning();
}

// ---------------------------------------------------------------------------------------------

DropBanner::DropBanner(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"chatDropBanner"_s);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(u"QWidget#chatDropBanner { background:#E3F2FD; border-bottom:2px dashed #1E88E5; }"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    // The matching stretch at the end keeps icon and text centred together.
    row->addStretch(1);
    row->addWidget(MaterialIcons::label(u"file_download"_s, kBlue, 22, this));
    auto *text = new QLabel(kText, this);
    text->setObjectName(u"chatDropText"_s);
    text->setStyleSheet(u"color:#1565C0; font-weight:700; font-size:14px;"_s);
    row->addWidget(text);
    row->addStretch(1);
}

// ---------------------------------------------------------------------------------------------

InvoiceConfirmDialog::InvoiceConfirmDialog(const QByteArray &bytes, bool isPdf, QWidget *parent)
    : KitDialog(kTitle, parent)
{
    setObjectName(u"invoiceConfirmDialog"_s);
    // The page reads the answer and the box after it closes, then lets it go.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setLayoutDirection(Qt::RightToLeft);
    setModal(true);
    auto *column = new QVBoxLayout(this);
    column->setSpacing(12);
    // The bytes are used only in the picture branch; a PDF gets a fixed box with no preview.
    if (isPdf) {
        auto *box = new QWidget(this);
        box->setObjectName(u"invoicePdfBox"_s);
        box->setAttribute(Qt::WA_StyledBackground);
        box->setStyleSheet(u"QWidget#invoicePdfBox { background:#FDECEA; border-radius:12px; }"_s);
        auto *boxColumn = new QVBoxLayout(box);
        boxColumn->setContentsMargins(16, 20, 16, 20);
        boxColumn->addWidget(MaterialIcons::label(u"picture_as_pdf"_s, kRed, 64, box), 0, Qt::AlignHCenter);
        auto *ready = new QLabel(u"ملف PDF جاهز للتحليل"_s, box);
        ready->setAlignment(Qt::AlignCenter);
        ready->setStyleSheet(u"font-weight:700; font-size:15px;"_s);
        boxColumn->addWidget(ready);
        column->addWidget(box);
    } else {
        auto *preview = new QLabel(this);
        preview->setObjectName(u"invoicePreview"_s);
        preview->setAlignment(Qt::AlignCenter);
        QImage image;
        // Bytes that do not decode leave the preview blank, and the dialog can still be answered.
        // The picture is fitted into 360 x 320 with its proportions kept: 1600 x 1200 shows as 360
        // x 270, and a smaller one is enlarged.
        if (image.loadFromData(bytes))
            preview->setPixmap(QPixmap::fromImage(image.scaled(360, 320, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        column->addWidget(preview);
    }
    // Starts unchecked, so keeping a copy is the user's own choice. The box is separate from the
    // dialog's result and is read through keepCopy.
    m_keep = new QCheckBox(kKeepCopy, this);
    m_keep->setObjectName(u"invoiceKeepCopy"_s);
    column->addWidget(m_keep);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    m_cancel = new QPushButton(u"إلغاء"_s, this);
    m_cancel->setObjectName(u"invoiceCancel"_s);
    m_analyse = new QPushButton(u"حلّل الفاتورة"_s, this);
    m_analyse->setObjectName(u"invoiceAnalyse"_s);
    // Makes Enter in the dialog press this button.
    m_analyse->setDefault(true);
    m_analyse->setStyleSheet(u"QPushButton { background:#1E88E5; color:white; border:none; border-radius:8px; padding:8px 16px;"
                             " font-weight:700; }"_s);
    actions->addWidget(m_cancel);
    actions->addWidget(m_analyse);
    column->addLayout(actions);
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    // One answer only: a second press while the dialog closes does nothing.
    connect(m_analyse, &QPushButton::clicked, this, [this] {
        m_analyse->setEnabled(false);
        done(QDialog::Accepted);
    });
}

} // namespace norvale
