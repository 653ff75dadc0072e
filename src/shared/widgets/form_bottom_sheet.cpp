/*
 * Runs a form in a sheet along the bottom edge of a window. anchor() works out the geometry,
 * either from the content's size or, once drag heights are set, from m_fraction. Two inputs change
 * it while the sheet is open: the keyboard inset, which the ticker animates into the card's bottom
 * margin, and the handle, whose drags arrive through eventFilter(). runSheet() ties the sheet's
 * life to a coroutine: build, open, wait for the dialog to finish, hand back the result, delete.
 */
#include "shared/widgets/form_bottom_sheet.h"

#include <QCoroSignal>
#include <QEasingCurve>
#include <QFrame>
#include <QGuiApplication>
#include <QInputMethod>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

FormBottomSheet::FormBottomSheet(QWidget *context)
    : KitDialog(context ? context->window() : nullptr, Placement::bottomSheet),
      m_context(context),
      m_card(new QFrame(this)),
      m_cardLayout(new QVBoxLayout(m_card)),
      m_ticker(new FrameTicker([this] { stepInset(); }, this)),
      m_handleArea(new QWidget(m_card))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_card);
    m_cardLayout->setContentsMargins(20, 10, 20, 20);
    m_cardLayout->setSpacing(12);
    // The bar is small; the strip around it is what a finger or the mouse grabs.
    auto *handleLayout = new QVBoxLayout(m_handleArea);
    handleLayout->setContentsMargins(0, 6, 0, 6);
    auto *handle = new QFrame(m_handleArea);
    handle->setProperty("kitRole", u"sheetHandle"_s);
    handle->setFixedSize(40, 4);
    handleLayout->addWidget(handle, 0, Qt::AlignHCenter);
    m_handleArea->installEventFilter(this);
    m_cardLayout->addWidget(m_handleArea);

    if (QInputMethod *im = QGuiApplication::inputMethod()) {
        connect(im, &QInputMethod::keyboardRectangleChanged, this, [this, im] {
            setKeyboardInset(im->isVisible() ? static_cast<int>(im->keyboardRectangle().height()) : 0);
        });
    }
}

void FormBottomSheet::setContent(QWidget *content)
{
    if (m_content)
        m_content->deleteLater();
    m_content = content;
    if (content)
        m_cardLayout->addWidget(content);
}

void FormBottomSheet::finish(const QVariant &result)
{
    // Stored before accept(), because closing emits finished, and runSheet() then reads the
    // result.
    m_result = result;
    accept();
}

void FormBottomSheet::setClock(Clock *clock)
{
    m_ticker->setClock(clock);
}

void FormBottomSheet::setKeyboardInset(int height)
{
    // Starts from the inset reached so far, so a change in the middle of an animation goes on
    // without a jump. start() does nothing on a running ticker, hence the stop() that resets the
    // elapsed time.
    m_fromInset = m_currentInset;
    m_targetInset = std::max(0, height);
    m_ticker->stop();
    m_ticker->start();
}

void FormBottomSheet::stepInset()
{
    // Going from 0 to 300, after 75 ms t is 0.5, the curve gives 0.875, the inset is 263 and the
    // bottom margin 283. The cap at 1 makes a late frame land exactly on the target.
    const double t = std::min(1.0, static_cast<double>(m_ticker->elapsedMs()) / kInsetAnimation.count());
    const double eased = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
    m_currentInset = static_cast<int>(std::lround(m_fromInset + (m_targetInset - m_fromInset) * eased));
    QMargins margins = m_cardLayout->contentsMargins();
    // 20 is the card's resting bottom margin from the constructor.
    margins.setBottom(20 + m_currentInset);
    m_cardLayout->setContentsMargins(margins);
    if (t >= 1.0)
        m_ticker->stop();
    anchor();
}

void FormBottomSheet::setDragHeights(const SheetHeights &heights)
{
    auto clampShare = [](double f) { return std::clamp(f, 0.05, 1.0); };
    SheetHeights h{clampShare(heights.initial), clampShare(heights.minimum), clampShare(heights.maximum)};
    // std::clamp needs its bounds in order, so the swap comes before the initial height is
    // clamped. For example, initial 0.95, minimum 0.9 and maximum 0.5 become 0.9, 0.5 and 0.9.
    if (h.minimum > h.maximum)
        std::swap(h.minimum, h.maximum);
    h.initial = std::clamp(h.initial, h.minimum, h.maximum);
    m_heights = h;
    m_fraction = h.initial;
    m_handleArea->setCursor(Qt::SizeVerCursor);
    if (isVisible())
        anchor();
}

void FormBottomSheet::setHeightFraction(double fraction)
{
    if (!m_heights)
        return;
    m_fraction = std::clamp(fraction, m_heights->minimum, m_heights->maximum);
    if (isVisible())
        anchor();
}

bool FormBottomSheet::eventFilter(QObject *watched, QEvent *event)
{
    // Without drag heights the handle does nothing and its events take the normal path.
    if (watched != m_handleArea || !m_heights)
        return KitDialog::eventFilter(watched, event);
    // Global positions: the sheet itself moves under the pointer while it is dragged.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        m_dragging = true;
        m_dragStartY = mouse->globalPosition().y();
        m_dragStartFraction = m_fraction;
        return true;
    }
    case QEvent::MouseMove: {
        if (!m_dragging)
            break;
        auto *mouse = static_cast<QMouseEvent *>(event);
        const int areaHeight = std::max(1, windowArea().height());
        const double raised = m_dragStartY - mouse->globalPosition().y();
        // Measured from where the press began, not from the last move, so rounding doesn't add up
        // and the sheet meets the pointer again after hitting a limit. In a window 800 high,
        // pulling up 80 pixels from 0.7 gives 0.8.
        setHeightFraction(m_dragStartFraction + raised / areaHeight);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (!m_dragging)
            break;
        m_dragging = false;
        return true;
    default:
        break;
    }
    return KitDialog::eventFilter(watched, event);
}

QRect FormBottomSheet::windowArea() const
{
    // Falls back to the primary screen without a context, and to a fixed rectangle without a
    // screen.
    const QWidget *window = m_context ? m_context->window() : nullptr;
    return window ? window->geometry()
                  : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                      : QRect(0, 0, 1024, 768));
}

void FormBottomSheet::anchor()
{
    const QRect area = windowArea();
    const int width = std::min(area.width(), kMaxWidth);
    int height = 0;
    if (m_heights) {
        height = static_cast<int>(std::lround(area.height() * m_fraction));
    } else {
        adjustSize();
        // Content taller than the window is capped at the window's height.
        height = std::min(area.height(), std::max(sizeHint().height(), minimumSizeHint().height()));
    }
    // Centred horizontally with its lower edge on the window's: in a window 1000 wide, the 720
    // wide sheet starts 140 from the left.
    setGeometry(area.x() + (area.width() - width) / 2, area.y() + area.height() - height, width, height);
}

namespace {

// Parameters are taken by value because the coroutine outlives the call; references could dangle
// once it is suspended.
QCoro::Task<std::optional<QVariant>> runSheet(QWidget *context, std::optional<SheetHeights> heights,
                                              std::function<QWidget *(FormBottomSheet *)> builder)
{
    QPointer<FormBottomSheet> sheet = new FormBottomSheet(context);
    // The sheet must survive closing so that its result can still be read; it is deleted
    // explicitly below.
    sheet->setAttribute(Qt::WA_DeleteOnClose, false);
    if (heights)
        sheet->setDragHeights(*heights);
    sheet->setContent(builder ? builder(sheet) : nullptr);
    sheet->open();
    const auto code = co_await qCoro(sheet.data(), &QDialog::finished);
    std::optional<QVariant> answer;
    // The QPointer is null if the sheet was destroyed meanwhile, for example with its parent
    // window. A dismissed sheet leaves the answer empty, while finish() with an invalid QVariant
    // still gives an engaged optional.
    if (sheet && code == QDialog::Accepted)
        answer = sheet->result();
    if (sheet)
        sheet->deleteLater();
    co_return answer;
}

} // namespace

QCoro::Task<std::optional<QVariant>> showFormBottomSheet(QWidget *context,
                                                          std::function<QWidget *(FormBottomSheet *)> builder)
{
    return runSheet(context, std::nullopt, std::move(builder));
}

QCoro::Task<std::optional<QVariant>> showFormBottomSheet(QWidget *context, SheetHeights heights,
                                                          std::function<QWidget *(FormBottomSheet *)> builder)
{
    return runSheet(context, heights, std::move(builder));
}

} // namespace norvale
