/*
 * Puts a two-slide welcome card over a window once per preferences store, and builds a separate
 * about sheet from the same text helpers. showAiWelcomeOnce() checks the stored key, creates the
 * modal and waits for closed() before it writes the key. Inside the modal, buttons and swipes go
 * through setCurrentPage(), the pager's change signal brings dots and buttons up to date, and
 * step() works out entrance and slide positions from one ticker, which it stops when nothing
 * moves. finish() is the one way out that emits closed(). The about sheet is a dialog whose
 * coroutine waits for finished().
 */
#include "features/ai_assistant/presentation/ai_welcome.h"

#include "core/config/preferences_store.h"
#include "shared/theme/app_icon.h"
#include "shared/theme/color_scheme.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/form_bottom_sheet.h"
#include "shared/widgets/frame_ticker.h"

#include <QCoroSignal>
#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QColor kBlue(0x1E, 0x88, 0xE5);

QLabel *textLine(const QString &text, const QString &style, QWidget *parent, Qt::Alignment align = Qt::AlignCenter)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(align);
    label->setStyleSheet(style);
    return label;
}

// Builds one row with a lead at its start: leadWidget if given, and then the lead text is ignored,
// otherwise a label made from lead. The lead is aligned to the top so that it stays beside the
// first line when the text wraps.
QWidget *line(const QString &lead, QWidget *leadWidget, const QString &text, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 4, 0, 4);
    h->setSpacing(10);
    if (leadWidget) {
        // The row takes ownership here, so a caller can pass a widget that has no parent yet, as
        // check() does.
        leadWidget->setParent(row);
        h->addWidget(leadWidget, 0, Qt::AlignTop);
    } else {
        auto *emoji = new QLabel(lead, row);
        emoji->setStyleSheet(u"font-size:18px;"_s);
        h->addWidget(emoji, 0, Qt::AlignTop);
    }
    // AlignLeading follows the layout direction, so the text sits at the right in the
    // right-to-left card and sheet.
    auto *label = textLine(text, u"font-size:14px;"_s, row, Qt::AlignLeading | Qt::AlignVCenter);
    label->setObjectName(u"welcomeLine"_s);
    h->addWidget(label, 1);
    return row;
}

QWidget *bullet(const QString &emoji, const QString &text, QWidget *parent)
{
    return line(emoji, nullptr, text, parent);
}

QWidget *check(const QString &text, QWidget *parent)
{
    return line({}, MaterialIcons::label(u"check_circle"_s, QColor(0x2E, 0x7D, 0x32), 20), text, parent);
}

QWidget *row(const QString &emoji, const QString &text, QWidget *parent)
{
    return line(emoji, nullptr, text, parent);
}

QFrame *highlighted(const QString &text, QWidget *parent)
{
    auto *box = new QFrame(parent);
    box->setObjectName(u"welcomeHighlight"_s);
    // The selector names the box, so the fill and border stay off the label inside it, which also
    // clears its own background and border.
    box->setStyleSheet(u"QFrame#welcomeHighlight { background:#FFF8E1; border:1px solid #FFE082; border-radius:12px; }"_s);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(12, 10, 12, 10);
    v->addWidget(textLine(text, u"font-size:14px; color:#5D4037; background:transparent; border:none;"_s, box));
    return box;
}

QFrame *divider(QWidget *parent)
{
    auto *d = new QFrame(parent);
    d->setFrameShape(QFrame::HLine);
    d->setStyleSheet(u"color:#E0E6ED;"_s);
    return d;
}

// Wraps content, which may come without a parent, because setWidget() hands it to the area. With a
// resizable widget and no horizontal bar, long lines wrap to the width and the rest scrolls
// vertically. The transparent rules let the card's own background show through.
QScrollArea *scrolling(QWidget *content, QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(content);
    area->setStyleSheet(u"QScrollArea { background:transparent; } QScrollArea > QWidget > QWidget { background:transparent; }"_s);
    return area;
}

QWidget *Slide1(QWidget *parent)
{
    auto *content = new QWidget;
    auto *v = new QVBoxLayout(content);
    v->setSpacing(8);
    auto *tile = new QLabel(content);
    tile->setFixedSize(84, 84);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(u"background:#1E88E5; border-radius:22px;"_s);
    // A 60 pixel picture centred in the 84 pixel tile leaves 12 pixels of blue around it.
    tile->setPixmap(QPixmap::fromImage(AppIcon::image().scaled(60, 60, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    v->addWidget(tile, 0, Qt::AlignHCenter);
    v->addWidget(textLine(u"Norvale AI"_s, u"font-size:24px; font-weight:900;"_s, content));
    v->addWidget(textLine(u"مساعدك الذكي اللي يفهمك ويشتغل معك"_s, u"font-size:14px; color:#6B7785;"_s, content));
    v->addWidget(divider(content));
    v->addWidget(textLine(u"⚡ يخلّص شغلك بثوانٍ"_s, u"font-size:16px; font-weight:800; color:#1565C0;"_s, content));
    v->addWidget(bullet(u"💬"_s, u"اسأله: «شنو مبيعات اليوم؟» — جواب فوري."_s, content));
    v->addWidget(bullet(u"➕"_s, u"قول له: «أضف منتج…» — كارت تأكيد ويُحفظ."_s, content));
    v->addWidget(bullet(u"🧾"_s, u"صوّر فاتورة المورّد: منتجات + مورّد + أمر شراء + دين — مرتبط بمحاسبتك."_s, content));
    // Takes up the spare height, so the lines stay together at the top of a tall card.
    v->addStretch(1);
    return scrolling(content, parent);
}

QWidget *Slide2(QWidget *parent)
{
    auto *content = new QWidget;
    auto *v = new QVBoxLayout(content);
    v->setSpacing(8);
    v->addWidget(textLine(u"🔒 السيطرة بإيدك"_s, u"font-size:18px; font-weight:800; color:#1565C0;"_s, content));
    v->addWidget(check(u"ما يكتب شي بقاعدة بياناتك بدون موافقتك."_s, content));
    v->addWidget(check(u"يحوّل الوحدات لحالك (لفّة → متر، كرتون → قطعة)."_s, content));
    v->addWidget(check(u"يفهمك حتى بإنترنت ضعيف."_s, content));
    v->addSpacing(6);
    v->addWidget(highlighted(u"✨ نسير قدّم: نضيف ميزات جديدة بانتظام حسب احتياجكم — كل تحديث يخلّيه أذكى وأقرب لشغلك."_s,
                             content));
    v->addStretch(1);
    return scrolling(content, parent);
}

const QColor kGrey(0xCF, 0xD8, 0xDC);

// Blends each channel in a straight line, with t = 0 giving a and t = 1 giving b. Halfway from
// kGrey to kBlue, red goes from 207 to about 118.
QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// One dot per slide: the current one wide and blue. A change of slide moves width and colour
// from the old dot to the new one, linearly, as the owner steps `progress` from 0 to 1.
class Dots final : public QWidget {
public:
    explicit Dots(QWidget *parent) : QWidget(parent) { setFixedHeight(14); }
    void setCurrent(int index)
    {
        // Asking for the current slide again must not restart the move, and refresh() does ask for
        // it at construction.
        if (index == m_index)
            return;
        m_from = m_index;
        m_index = index;
        // The move starts at the old dot; the owner has to step setProgress() up to 1 or the new
        // dot stays narrow and grey.
        m_progress = 0;
        update();
    }
    void setProgress(double progress)
    {
        m_progress = std::clamp(progress, 0.0, 1.0);
        update();
    }
    double progress() const { return m_progress; }
    int current() const { return m_index; }
    // How wide and blue dot `i` is now: 1 for the current slide's once settled, 0 for the others.
    double weight(int i) const
    {
        // With no move behind it yet, m_from equals m_index and the dot counts as settled. During
        // a move the two weights add up to 1: at progress 0.25 the new dot has 0.25 and the old
        // one 0.75, so the row keeps its total width.
        if (i == m_index)
            return m_from == m_index ? 1.0 : m_progress;
        if (i == m_from)
            return 1.0 - m_progress;
        return 0.0;
    }
    double dotWidth(int i) const
    {
        return AiWelcomeModal::kNarrowDot + (AiWelcomeModal::kWideDot - AiWelcomeModal::kNarrowDot) * weight(i);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Starts with the 6 pixel gaps between the dots; the loop adds the dots at their present
        // widths.
        double total = 6.0 * (AiWelcomeModal::kSlides - 1);
        for (int i = 0; i < AiWelcomeModal::kSlides; ++i)
            total += dotWidth(i);
        // The first slide's dot on the start side.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // In right-to-left layout x is the right edge of the next dot and moves left, otherwise it
        // is the left edge and moves right. With a widget 100 wide and a total of 40, x starts at
        // 70 or at 30.
        double x = rtl ? (width() + total) / 2 : (width() - total) / 2;
        for (int i = 0; i < AiWelcomeModal::kSlides; ++i) {
            const double w = dotWidth(i);
            p.setBrush(mix(kGrey, kBlue, weight(i)));
            const double left = rtl ? x - w : x;
            p.drawRoundedRect(QRectF(left, 4, w, 6), 3, 3);
            x += rtl ? -(w + 6) : (w + 6);
        }
    }

private:
    int m_index = 0;
    int m_from = 0;
    double m_progress = 1;
};

} // namespace

// Covers the given window, which must not be null, and shows itself at once. The modal is a child
// of that window and deletes itself after finish(), so callers should hold it through a guarded
// pointer.
AiWelcomeModal::AiWelcomeModal(QWidget *window, Clock *clock)
    : QWidget(window), m_ticker(new FrameTicker([this] { step(); }, this))
{
    m_ticker->setClock(clock);
    setObjectName(u"aiWelcomeModal"_s);
    setLayoutDirection(Qt::RightToLeft);
    setAccessibleName(u"Norvale AI welcome"_s);
    m_card = new QWidget(this);
    m_card->setObjectName(u"aiWelcomeCard"_s);
    m_card->setAttribute(Qt::WA_StyledBackground);
    // The mode is read from the window's palette: a background of lightness below 128 counts as
    // dark. Through the card's style sheet the matching text colour reaches the labels that set
    // none of their own.
    const bool dark = window->palette().color(QPalette::Window).lightness() < 128;
    const ColorScheme &c = ColorScheme::forMode(dark ? ThemeMode::dark : ThemeMode::light);
    m_card->setStyleSheet(u"QWidget#aiWelcomeCard { background:%1; border-radius:20px; } QLabel { color:%2; }"_s.arg(
        c.surface.name(), c.onSurface.name()));
    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(18, 12, 18, 16);
    auto *top = new QHBoxLayout;
    m_close = new QToolButton(m_card);
    m_close->setObjectName(u"aiWelcomeClose"_s);
    m_close->setIcon(MaterialIcons::icon(u"close"_s, QColor(0x60, 0x6B, 0x78), 20));
    m_close->setToolTip(u"إغلاق"_s);
    m_close->setAccessibleName(u"إغلاق"_s);
    m_close->setAutoRaise(true);
    top->addWidget(m_close);
    top->addStretch(1);
    column->addLayout(top);
    m_pages = new QStackedWidget(m_card);
    m_pages->setObjectName(u"aiWelcomePager"_s);
    // The number of slides added here has to agree with kSlides, which sets the page limit, the
    // number of dots and the page on which the forward button changes its text.
    m_pages->addWidget(Slide1(m_pages));
    m_pages->addWidget(Slide2(m_pages));
    m_pages->installEventFilter(this);
    // Mouse events go first to the label or viewport under the pointer, so each descendant is
    // watched as well as the pager. The search runs once: a widget added to a slide later would
    // not be covered.
    for (QWidget *w : m_pages->findChildren<QWidget *>())
        w->installEventFilter(this);
    column->addWidget(m_pages, 1);
    auto *dots = new Dots(m_card);
    m_dots = dots;
    column->addWidget(m_dots);
    auto *buttons = new QHBoxLayout;
    m_back = new QPushButton(kBack, m_card);
    m_back->setObjectName(u"aiWelcomeBack"_s);
    m_back->setFlat(true);
    m_back->setStyleSheet(u"QPushButton { color:#1565C0; border:none; padding:8px 12px; font-weight:700; }"_s);
    m_forward = new QPushButton(kNext, m_card);
    m_forward->setObjectName(u"aiWelcomeForward"_s);
    m_forward->setStyleSheet(u"QPushButton { background:#1E88E5; color:white; border:none; border-radius:10px;"
                             " padding:10px 20px; font-weight:800; }"_s);
    buttons->addWidget(m_back);
    buttons->addStretch(1);
    buttons->addWidget(m_forward);
    column->addLayout(buttons);
    // The card fades in with the barrier while it rises into place.
    m_fade = new QGraphicsOpacityEffect(m_card);
    m_fade->setOpacity(0);
    m_card->setGraphicsEffect(m_fade);
    connect(m_close, &QToolButton::clicked, this, &AiWelcomeModal::finish);
    connect(m_forward, &QPushButton::clicked, this, &AiWelcomeModal::_next);
    connect(m_back, &QPushButton::clicked, this, &AiWelcomeModal::_prev);
    // Connected only after the slides were added, because the first addWidget() already changes
    // the current index and refresh() needs the dots and both buttons. The direct call below makes
    // up for that missed signal.
    connect(m_pages, &QStackedWidget::currentChanged, this, &AiWelcomeModal::refresh);
    // The modal is in no layout of the window, so it watches the window's resize events to keep
    // covering it.
    window->installEventFilter(this);
    refresh();
    place();
    m_ticker->start();
    // Read after start(), so the entrance is timed from the ticker's own clock at this moment.
    m_enterStart = m_ticker->elapsedMs();
    show();
    raise();
}

int AiWelcomeModal::currentPage() const
{
    return m_pages->currentIndex();
}

void AiWelcomeModal::setCurrentPage(int page)
{
    const int from = currentPage();
    // Out-of-range pages are clamped, so a swipe back on the first slide or forward on the last
    // ends as no change.
    const int to = std::clamp(page, 0, kSlides - 1);
    if (to == from)
        return;
    // Changing the index first runs refresh() through currentChanged, which puts the dots at
    // progress 0 before startSlide() begins to time them.
    m_pages->setCurrentIndex(to);
    startSlide(from, to);
}

void AiWelcomeModal::startSlide(int from, int to)
{
    m_slideSign = to > from ? 1 : -1;
    if (!m_ticker->isRunning()) {
        m_ticker->start();
        // The entrance is over when the ticker is idle. A start of -kEnterMs makes step() compute
        // it as complete for any elapsed time from 0 up, so the card does not fade in again. If
        // the ticker still runs, entrance and slide go on together.
        m_enterStart = -kEnterMs;
    }
    m_slideStart = m_ticker->elapsedMs();
    // Called directly so that the new page is moved to its starting offset now, not shown in its
    // final place until the next tick.
    step();
}

// Computes one frame from elapsed time, not from a count of ticks, so late or dropped frames do
// not lengthen an animation. A negative m_slideStart means that no slide is under way.
void AiWelcomeModal::step()
{
    const std::int64_t now = m_ticker->elapsedMs();
    const QEasingCurve outCubic(QEasingCurve::OutCubic);
    const double enter = std::min(1.0, double(now - m_enterStart) / kEnterMs);
    m_enter = outCubic.valueForProgress(enter);
    m_fade->setOpacity(m_enter);
    bool running = enter < 1.0;
    if (m_slideStart >= 0) {
        const std::int64_t since = now - m_slideStart;
        const double slide = std::min(1.0, double(since) / kSlideMs);
        auto *dots = static_cast<Dots *>(m_dots);
        dots->setProgress(std::min(1.0, double(since) / kDotsMs));
        // The incoming slide glides in from the side the next one lies on (the left in Arabic).
        if (QWidget *page = m_pages->currentWidget()) {
            const bool rtl = layoutDirection() == Qt::RightToLeft;
            const int side = (rtl ? -1 : 1) * m_slideSign;
            // The remaining distance shrinks from the pager's width to 0. Moving forward in Arabic
            // with a pager 400 wide, the page starts at x = -400, and at half time the curve gives
            // 0.875, which puts it at -50.
            const double left = (1.0 - outCubic.valueForProgress(slide)) * m_pages->width();
            page->move(int(std::lround(side * left)), 0);
        }
        // Dots and page have their own durations, so the slide ends only when both are complete.
        if (slide >= 1.0 && dots->progress() >= 1.0)
            m_slideStart = -1;
        else
            running = true;
    }
    place();
    update();
    // An idle card uses no ticks; startSlide() starts the ticker again when needed.
    if (!running)
        m_ticker->stop();
}

double AiWelcomeModal::dotWidth(int index) const
{
    return static_cast<Dots *>(m_dots)->dotWidth(index);
}

double AiWelcomeModal::entrance() const
{
    return m_enter;
}

bool AiWelcomeModal::isAnimating() const
{
    return m_ticker->isRunning();
}

QWidget *AiWelcomeModal::pager() const
{
    return m_pages;
}

int AiWelcomeModal::wideDotIndex() const
{
    return static_cast<Dots *>(m_dots)->current();
}

void AiWelcomeModal::_next()
{
    // Only the first slide leads on; from there the forward button moves to slide 1, and on the
    // other it closes the card.
    if (currentPage() != 0)
        finish();
    else
        setCurrentPage(1);
}

void AiWelcomeModal::_prev()
{
    setCurrentPage(currentPage() - 1);
}

void AiWelcomeModal::refresh()
{
    const int page = currentPage();
    static_cast<Dots *>(m_dots)->setCurrent(page);
    m_back->setVisible(page >= 1);
    m_forward->setText(page == kSlides - 1 ? kStart : kNext);
}

// Can be called more than once, since deleteLater() leaves the object alive until the event loop
// gets to it; m_done makes sure closed() goes out a single time. The deferred deletion also keeps
// the modal valid while the handlers of closed() run.
void AiWelcomeModal::finish()
{
    if (m_done)
        return;
    m_done = true;
    m_ticker->stop();
    hide();
    Q_EMIT closed();
    deleteLater();
}

// Used for each frame and each window resize. A window of 1000 × 900 gives a card of 460 × 640 at
// (270, 130), and at the start of the entrance it lies 51 pixels lower. A window 400 wide gives a
// card of 368, with 16 pixels free at each side.
void AiWelcomeModal::place()
{
    if (QWidget *host = parentWidget())
        setGeometry(host->rect());
    const int w = std::min(460, width() - 32);
    const int h = std::min(640, height() - 48);
    // Rising from 8 % of its height below its place as it enters.
    const int rise = int(std::lround((1.0 - m_enter) * 0.08 * h));
    m_card->setGeometry((width() - w) / 2, (height() - h) / 2 + rise, w, h);
}

void AiWelcomeModal::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, int(std::lround(140 * m_enter))));  // 55 % once entered
}

void AiWelcomeModal::mousePressEvent(QMouseEvent *event)
{
    // The barrier takes the tap and does nothing with it.
    event->accept();
}

bool AiWelcomeModal::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize)
            place();
        // The event is only observed; the window must still handle its own resize.
        return false;
    }
    // A horizontal swipe over the slides: towards the end side moves on, towards the start back.
    if (event->type() == QEvent::MouseButtonPress) {
        auto *e = static_cast<QMouseEvent *>(event);
        // Global coordinates, because the press and the release may be reported by different
        // watched widgets.
        m_pressAt = e->globalPosition().toPoint();
        m_pressed = true;
    } else if (event->type() == QEvent::MouseButtonRelease && m_pressed) {
        auto *e = static_cast<QMouseEvent *>(event);
        // Cleared before the distance is tested: a release that is let through can travel on to a
        // watched parent and must not be judged twice.
        m_pressed = false;
        const int dx = e->globalPosition().toPoint().x() - m_pressAt.x();
        if (std::abs(dx) >= kSwipePx) {
            // In Arabic the next slide lies to the left: a drag to the right brings it in.
            const bool forward = layoutDirection() == Qt::RightToLeft ? dx > 0 : dx < 0;
            setCurrentPage(currentPage() + (forward ? 1 : -1));
            // A swipe is consumed, while a shorter movement falls through and reaches the widget
            // as an ordinary click.
            return true;
        }
    }
    return false;
}

// Returns without touching the key if there is no context or store, or if the context is not
// visible, so a later call can still show the card. The store is used again after the wait and has
// to outlive the card; the context is not.
QCoro::Task<void> showAiWelcomeOnce(QWidget *context, PreferencesStore *preferences, Clock *clock)
{
    QPointer<QWidget> guard(context);
    if (!guard || !preferences)
        co_return;
    if (preferences->getBool(AiWelcomeModal::kWelcomedKey).value_or(false))
        co_return;
    if (!guard || !guard->isVisible())
        co_return;
    // The top-level window is the host, so the barrier covers all of it and not just the context
    // widget.
    QWidget *window = guard->window();
    QPointer<AiWelcomeModal> modal = new AiWelcomeModal(window, clock);
    co_await qCoro(modal.data(), &AiWelcomeModal::closed);
    // Written after the card has closed, whichever button closed it, and not when it appears.
    preferences->setBool(AiWelcomeModal::kWelcomedKey, true);
}

QLabel *SectionHeader(const QString &text, QWidget *parent)
{
    auto *label = textLine(text, u"font-size:16px; font-weight:800; color:#1565C0;"_s, parent,
                           Qt::AlignLeading | Qt::AlignVCenter);
    label->setObjectName(u"aboutSectionHeader"_s);
    return label;
}

// Builds the sheet's content. With a null parent the caller owns the result and has to place it,
// as showAiAboutSheet() does through setContent(). The start button is left unconnected and is
// found by its object name.
QWidget *AiAboutSheet(QWidget *parent)
{
    auto *content = new QWidget;
    content->setObjectName(u"aiAboutSheet"_s);
    content->setLayoutDirection(Qt::RightToLeft);
    auto *v = new QVBoxLayout(content);
    v->setSpacing(8);
    // The drag handle is the kit sheet's own.
    auto *title = new QHBoxLayout;
    title->addStretch(1);
    title->addWidget(textLine(u"✨"_s, u"font-size:22px; color:#1E88E5;"_s, content));
    title->addWidget(textLine(u"Norvale AI"_s, u"font-size:20px; font-weight:900;"_s, content));
    title->addStretch(1);
    v->addLayout(title);
    v->addWidget(SectionHeader(u"شنو يسوّي حالياً"_s, content));
    v->addWidget(row(u"💬"_s, u"يحجي ويسمع (نص + صوت)"_s, content));
    v->addWidget(row(u"📊"_s, u"يقرأ مبيعاتك وجردك"_s, content));
    v->addWidget(row(u"➕"_s, u"يضيف منتج / زبون / مصروف (بتأكيدك)"_s, content));
    v->addWidget(row(u"🧾"_s, u"يمسح فاتورة المورد كاملة مع تحويل الوحدات والمتغيّرات"_s, content));
    v->addWidget(row(u"🔒"_s, u"ما يكتب شي بلا موافقتك"_s, content));
    v->addWidget(row(u"📶"_s, u"يفهمك حتى بإنترنت ضعيف"_s, content));
    v->addWidget(divider(content));
    v->addWidget(SectionHeader(u"نسير قدّم"_s, content));
    v->addWidget(highlighted(u"نضيف ميزات جديدة بانتظام حسب احتياجكم — كل تحديث يخلّيه أذكى وأسرع وأقرب لشغلك."_s, content));
    auto *start = new QPushButton(AiWelcomeModal::kStart, content);
    start->setObjectName(u"aboutStart"_s);
    start->setStyleSheet(u"QPushButton { background:#1E88E5; color:white; border:none; border-radius:10px;"
                         " padding:10px; font-weight:800; }"_s);
    v->addWidget(start);
    if (parent)
        content->setParent(parent);
    return content;
}

QCoro::Task<void> showAiAboutSheet(QWidget *context)
{
    if (!context)
        co_return;
    QPointer<FormBottomSheet> sheet = new FormBottomSheet(context);
    sheet->setObjectName(u"aiAboutSheetDialog"_s);
    // The sheet must not delete itself on closing, as this function disposes of it after the wait.
    sheet->setAttribute(Qt::WA_DeleteOnClose, false);
    QWidget *content = AiAboutSheet(nullptr);
    sheet->setContent(content);
    // The sheet is also the connection's context, so the lambda with its plain pointer is dropped
    // together with the sheet.
    if (auto *start = content->findChild<QPushButton *>(u"aboutStart"_s))
        QObject::connect(start, &QPushButton::clicked, sheet.data(), [s = sheet.data()] { s->accept(); });
    // open() returns at once, and the coroutine then waits for finished(), which QDialog emits for
    // acceptance and rejection alike.
    sheet->open();
    co_await qCoro(sheet.data(), &QDialog::finished);
    // The guarded pointer is tested again because the sheet may have been destroyed by the time
    // the coroutine goes on.
    if (sheet)
        sheet->deleteLater();
}

} // namespace norvale
