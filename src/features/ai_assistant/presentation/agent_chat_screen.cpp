/*
 * Shows the assistant's chat page and carries typed text, voice messages and invoice files to the
 * AgentChatController. The page listens for the controller's stateChanged, and onState pushes the
 * new state into the message list, the empty state, the follow-up chips, the quota bar and the
 * input. MessageListView keeps bubbles for the messages near the visible part and replaces
 * estimated heights by real ones as it builds them. Sending, recording, picking and uploading run
 * as coroutines on the page, which hold a QPointer to it because it may close while they wait.
 */
#include "features/ai_assistant/presentation/agent_chat_screen.h"

#include "core/base/async.h"
#include "core/config/preferences_store.h"
#include "core/routing/navigator.h"
#include "features/ai_assistant/application/agent_chat_controller.h"
#include "features/ai_assistant/data/ai_chat_repository.h"
#include "core/cloud/cloud_file_store.h"
#include "features/ai_assistant/application/voice_recorder.h"
#include "features/ai_assistant/presentation/ai_quota_bar.h"
#include "features/ai_assistant/presentation/ai_welcome.h"
#include "features/ai_assistant/presentation/camera_capture.h"
#include "features/ai_assistant/presentation/chat_input.h"
#include "shared/features/access_sources.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/form_bottom_sheet.h"
#include "shared/theme/color_scheme.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/chip_flow_layout.h"
#include "shared/widgets/frame_ticker.h"
#include "shared/widgets/loading_spinner.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoroSignal>
#include <QDir>
#include <QDragEnterEvent>
#include <QEasingCurve>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QGuiApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyleOptionSlider>
#include <QTimeZone>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcChatScreen, "norvale.ai_assistant.chat_screen")

namespace norvale {

namespace {

const QColor kBlue(0x19, 0x76, 0xD2);
const QColor kRed(0xD3, 0x2F, 0x2F);

const ColorScheme &schemeOf(const QWidget *widget)
{
    // A view not yet placed in a window takes the application's palette, which the theme sets.
    const QPalette palette = widget ? widget->palette() : QGuiApplication::palette();
    // The theme is told from the window colour: a lightness below 128, on a scale to 255, counts
    // as dark.
    const bool dark = palette.color(QPalette::Window).lightness() < 128;
    return ColorScheme::forMode(dark ? ThemeMode::dark : ThemeMode::light);
}

QPushButton *chip(const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    // The style sheet below selects by this name, so the two have to change together. The colours
    // are read once here, and a chip already built keeps them.
    b->setObjectName(u"chatChip"_s);
    b->setCursor(Qt::PointingHandCursor);
    const ColorScheme &c = schemeOf(parent);
    b->setStyleSheet(u"QPushButton#chatChip { background:%1; color:%2; border:1px solid %3; border-radius:16px;"
                     " padding:6px 14px; }"_s
                         .arg(cssColor(withOpacity(kBlue, 0.08)), c.onSurface.name(), cssColor(withOpacity(kBlue, 0.35))));
    return b;
}

QToolButton *barButton(const QString &icon, const QString &tip, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setIcon(MaterialIcons::icon(icon, Qt::white, 22));
    b->setIconSize({22, 22});
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(u"QToolButton { border:none; padding:6px; background:transparent; }"_s);
    return b;
}

const QTimeZone &iraq()
{
    // A fixed offset of 10800 seconds, three hours ahead of UTC, so no daylight saving rule of the
    // machine can shift a date.
    static const QTimeZone zone = QTimeZone(10800);
    return zone;
}

} // namespace

// ---------------------------------------------------------------------------------------------

EmptyState::EmptyState(std::function<void(const QString &)> send, std::function<void()> onScanInvoice, QWidget *strip,
                       QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"chatEmptyState"_s);
    const ColorScheme &c = schemeOf(parent);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);
    column->addStretch(1);
    auto *badge = new QLabel(this);
    badge->setFixedSize(72, 72);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(MaterialIcons::icon(u"auto_awesome"_s, Qt::white, 36).pixmap(36, 36));
    badge->setStyleSheet(u"background: qlineargradient(x1:0,y1:0,x2:1,y2:1, stop:0 #1565C0, stop:1 #42A5F5);"
                         " border-radius:36px;"_s);
    column->addWidget(badge, 0, Qt::AlignHCenter);
    auto *title = new QLabel(AgentChatScreen::kTitle, this);
    title->setStyleSheet(u"font-size:22px; font-weight:900; color:%1;"_s.arg(c.onSurface.name()));
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto *line = new QLabel(u"✨ مساعدك الذكي للمتجر — اسأل، تحدّث، أو امسح فاتورة"_s, this);
    line->setWordWrap(true);
    line->setAlignment(Qt::AlignCenter);
    line->setStyleSheet(u"color:%1; font-size:14px;"_s.arg(c.secondaryText.name()));
    column->addWidget(line);
    auto *chips = new QWidget(this);
    auto *flow = new ChipFlowLayout(chips, 8, 8);
    const std::pair<QString, QString> prompts[] = {
        {u"📊 مبيعات اليوم"_s, u"شنو مبيعات اليوم؟"_s},
        {u"📦 المخزون الناقص"_s, u"شنو المنتجات الناقصة؟"_s},
    };
    for (const auto &[text, prompt] : prompts) {
        QPushButton *b = chip(text, chips);
        // The handler copies the send function and its own prompt, since the loop's variables are
        // gone by the time the chip is clicked.
        connect(b, &QPushButton::clicked, this, [send, prompt] { send(prompt); });
        flow->addWidget(b);
        m_chips.append(b);
    }
    QPushButton *scan = chip(u"🧾 امسح فاتورة"_s, chips);
    connect(scan, &QPushButton::clicked, this, [onScanInvoice] {
        // The scan action may be left empty; the chip is then shown but does nothing.
        if (onScanInvoice)
            onScanInvoice();
    });
    flow->addWidget(scan);
    m_chips.append(scan);
    column->addWidget(chips);
    if (strip) {
        // The strip is handed over without a parent, and from here on it is destroyed together
        // with this widget.
        strip->setParent(this);
        column->addWidget(strip);
    }
    column->addStretch(1);
}

// ---------------------------------------------------------------------------------------------

FeatureStrip::FeatureStrip(PreferencesStore *preferences, Clock *clock, QWidget *parent)
    : QWidget(parent), m_preferences(preferences), m_clock(clock ? clock : &Clock::system()),
      m_effect(nullptr), m_ticker(new FrameTicker([this] { step(); }, this))
{
    setObjectName(u"featureStrip"_s);
    // The fade and the wait before it are measured on the same clock, the system one when none was
    // given.
    m_ticker->setClock(m_clock);
    const ColorScheme &c = schemeOf(parent);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    auto *heading = new QLabel(u"✨ شنو يميّزه"_s, this);
    heading->setStyleSheet(u"font-weight:bold; font-size:15px; color:%1;"_s.arg(c.onSurface.name()));
    column->addWidget(heading);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(146);
    scroll->setStyleSheet(u"QScrollArea { background:transparent; }"_s);
    auto *row = new QWidget(scroll);
    row->setStyleSheet(u"background:transparent;"_s);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    struct Card {
        QString emoji, title, description;
    };
    const Card cards[] = {
        {u"🧾"_s, u"فحص فاتورة ذكي"_s, u"صوّر، يستخرج، يدخل بمحاسبتك كاملة"_s},
        {u"🔄"_s, u"تحويل وحدات تلقائي"_s, u"تشتري بلفّة، تبيع بالمتر"_s},
        {u"🇮🇶"_s, u"يفهم لهجتك"_s, u"احجي طبيعي، ما يحتاج فصحى"_s},
        {u"🔒"_s, u"بتأكيدك دائماً"_s, u"ما يكتب شي بلا موافقتك"_s},
    };
    for (const Card &card : cards) {
        auto *box = new QFrame(row);
        box->setObjectName(u"featureCard"_s);
        box->setFixedSize(168, 128);
        box->setStyleSheet(u"QFrame#featureCard { background:%1; border:1px solid %2; border-radius:14px; }"
                           " QLabel { border:none; background:transparent; }"_s
                               .arg(c.surface.name(), c.outline.name()));
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(10, 8, 10, 8);
        v->setSpacing(2);
        auto *emoji = new QLabel(card.emoji, box);
        emoji->setStyleSheet(u"font-size:20px;"_s);
        v->addWidget(emoji);
        auto *title = new QLabel(box);
        title->setStyleSheet(u"font-weight:bold; color:%1;"_s.arg(c.onSurface.name()));
        // 148 is the card's width of 168 less the margin of 10 on both sides. A longer title is
        // cut with an ellipsis and stays whole in the tooltip.
        title->setText(title->fontMetrics().elidedText(card.title, Qt::ElideRight, 148));
        title->setToolTip(card.title);
        v->addWidget(title);
        auto *description = new QLabel(card.description, box);
        description->setWordWrap(true);
        // Room for three lines of text; the card's height is fixed, so a longer description is cut
        // off instead of stretching the row.
        description->setMaximumHeight(description->fontMetrics().lineSpacing() * 3);
        description->setStyleSheet(u"color:%1; font-size:12px;"_s.arg(c.secondaryText.name()));
        // AlignAbsolute keeps the text at the right edge. Without it Qt mirrors AlignRight in a
        // right-to-left layout and the text would move to the left.
        description->setAlignment(Qt::AlignTop | Qt::AlignRight | Qt::AlignAbsolute);
        v->addWidget(description, 1);
        h->addWidget(box);
        m_titles.append(card.title);
    }
    h->addStretch(1);
    scroll->setWidget(row);
    column->addWidget(scroll);
    // Comes last, when the contents are in place, because it may make the whole strip transparent
    // at once.
    _maybeFadeInOnce();
}

FeatureStrip::~FeatureStrip()
{
    // A strip closed during the wait does not run its callback, so the preference stays unwritten
    // and the fade is still due when a strip is next built.
    m_dim.cancel();
}

QStringList FeatureStrip::cardTitles() const
{
    return m_titles;
}

void FeatureStrip::_maybeFadeInOnce()
{
    // Three answers are possible: true shows the strip plainly, while false or none means the fade
    // is still due. A missing store and a failed read both count as seen, so a broken preference
    // costs the fade and not the strip.
    std::optional<bool> seen;
    try {
        seen = m_preferences ? m_preferences->getBool(kSeenKey) : std::optional<bool>(true);
    } catch (const std::exception &e) {
        qCWarning(lcChatScreen) << "the strip's preference could not be read:" << e.what();
        seen = true;
    }
    if (seen.value_or(false))
        return;
    m_opacity = 0.0;
    setShownOpacity(0.0);
    m_dim = m_clock->callAfter(std::chrono::milliseconds(kDimMs), this, [this] {
        // The fade starts from the opacity shown at this moment. The flag is written as the fade
        // begins, not when it ends, so closing the page halfway does not bring it back.
        m_from = m_shownOpacity;
        m_opacity = 1.0;
        m_ticker->start();
        try {
            // The store is not null here: without one the strip counted as seen and this callback
            // was not set up.
            m_preferences->setBool(kSeenKey, true);
        } catch (const std::exception &e) {
            qCWarning(lcChatScreen) << "the strip's preference could not be written:" << e.what();
        }
    });
}

void FeatureStrip::step()
{
    // Progress runs from 0 to 1 over kFadeMs. Easing is fast at first: halfway through, OutCubic
    // gives 1 - 0.5³ = 0.875, so a fade from 0 to 1 already stands at 0.875.
    const double progress = std::min(1.0, double(m_ticker->elapsedMs()) / kFadeMs);
    const double eased = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(progress);
    setShownOpacity(m_from + (m_opacity - m_from) * eased);
    if (progress >= 1.0)
        m_ticker->stop();
}

void FeatureStrip::setShownOpacity(double opacity)
{
    m_shownOpacity = opacity;
    // The effect only while the strip is not fully shown: drawn through it, the strip's scrolling
    // row would cost a redraw of the whole strip for every frame of the page.
    if (opacity >= 1.0) {
        if (m_effect) {
            // Taking the effect off also deletes it, so the pointer has to be cleared with it;
            // otherwise the next call with a lower opacity would use a dead object.
            setGraphicsEffect(nullptr);
            m_effect = nullptr;
        }
        return;
    }
    if (!m_effect) {
        m_effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(m_effect);
    }
    m_effect->setOpacity(opacity);
}

// ---------------------------------------------------------------------------------------------

FollowUpChips::FollowUpChips(std::function<void(const QString &)> onPick, QWidget *parent) : QWidget(parent)
{
    setObjectName(u"followUpChips"_s);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The chips stay in one row that scrolls sideways, so a narrow window does not make this bar
    // taller and take room from the messages.
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setFixedHeight(48);
    scroll->setStyleSheet(u"QScrollArea { background:transparent; }"_s);
    auto *row = new QWidget(scroll);
    row->setStyleSheet(u"background:transparent;"_s);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(12, 6, 12, 6);
    const std::pair<QString, QString> prompts[] = {
        {u"📊 مبيعات اليوم"_s, u"شنو مبيعات اليوم؟"_s},
        {u"📦 المخزون الناقص"_s, u"شنو المنتجات الناقصة بالمخزون؟"_s},
        {u"➕ أضف منتج"_s, u"أريد أضيف منتج جديد"_s},
    };
    for (const auto &[text, prompt] : prompts) {
        QPushButton *b = chip(text, row);
        // The prompt sent differs from the chip's label: the label is short, the prompt is a full
        // question.
        connect(b, &QPushButton::clicked, this, [onPick, prompt] { onPick(prompt); });
        h->addWidget(b);
        m_chips.append(b);
    }
    h->addStretch(1);
    scroll->setWidget(row);
    outer->addWidget(scroll);
}

// ---------------------------------------------------------------------------------------------

HistoryRow::HistoryRow(AiConversation conversation, QString age, QWidget *parent)
    : QWidget(parent), m_conversation(std::move(conversation)), m_content(new QWidget(this))
{
    setObjectName(u"historyRow"_s);
    // The row must be able to hold the keyboard focus, otherwise keyPressEvent would not receive
    // the keys that open or delete it.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(60);
    const ColorScheme &c = schemeOf(parent);
    m_content->setObjectName(u"historyRowContent"_s);
    m_content->setAttribute(Qt::WA_StyledBackground);
    m_content->setStyleSheet(u"QWidget#historyRowContent { background:%1; }"_s.arg(c.surface.name()));
    auto *h = new QHBoxLayout(m_content);
    h->setContentsMargins(12, 6, 12, 6);
    h->addWidget(MaterialIcons::label(u"chat_bubble_outline"_s, kBlue, 20, m_content));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new QLabel(m_content);
    title->setObjectName(u"historyTitle"_s);
    // A title may hold characters that look like markup; as plain text they are shown as they are
    // and not read as rich text.
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(u"font-weight:bold; color:%1;"_s.arg(c.onSurface.name()));
    title->setText(title->fontMetrics().elidedText(m_conversation.title, Qt::ElideRight, HistoryDrawer::kWidth - 80));
    texts->addWidget(title);
    auto *when = new QLabel(age, m_content);
    when->setObjectName(u"historyAge"_s);
    when->setStyleSheet(u"color:%1; font-size:12px;"_s.arg(c.secondaryText.name()));
    texts->addWidget(when);
    h->addLayout(texts, 1);
}

void HistoryRow::place()
{
    // The content is a child that covers the row. Sliding it right by m_offset uncovers the band
    // that the row itself paints underneath, so m_offset and this geometry must change together.
    m_content->setGeometry(m_offset, 0, width(), height());
}

void HistoryRow::resizeEvent(QResizeEvent *)
{
    place();
}

void HistoryRow::paintEvent(QPaintEvent *)
{
    // At offset 0 the content hides the row completely and there is nothing to paint.
    if (m_offset <= 0)
        return;
    // The red band the row is pulled off, its bin on the side it is pulled from.
    QPainter p(this);
    p.fillRect(rect(), kRed);
    MaterialIcons::icon(u"delete"_s, Qt::white, 22).paint(&p, QRect(16, (height() - 22) / 2, 22, 22));
}

void HistoryRow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    m_dragged = false;
    // Kept in the row's own coordinates, the same ones the move handler uses. The row itself does
    // not move during a drag, only its content, so the difference stays true.
    m_pressAt = event->position().toPoint();
    setFocus(Qt::MouseFocusReason);
}

void HistoryRow::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    const int dx = event->position().toPoint().x() - m_pressAt.x();
    // Movement up to 6 pixels still counts as a click. Once set, the flag holds until the next
    // press, so a row pulled out and pushed back is not opened on release.
    if (std::abs(dx) > 6)
        m_dragged = true;
    // Only the one direction deletes: from the end side (the left in Arabic) towards the start.
    m_offset = std::max(0, dx);
    place();
    update();
}

void HistoryRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    if (m_dragged) {
        // Read before the offset is reset. In a row 300 wide, letting go at 151 deletes and at 150
        // puts the row back.
        const bool past = m_offset > width() / 2;
        m_offset = 0;
        place();
        update();
        if (past)
            Q_EMIT deleted(m_conversation);
        return;
    }
    // Reached for a press that did not become a drag, also when the pointer moved a few pixels.
    Q_EMIT opened(m_conversation);
}

void HistoryRow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete) {
        Q_EMIT deleted(m_conversation);
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        Q_EMIT opened(m_conversation);
        return;
    }
    // Other keys go to the base class, which leaves them unaccepted so that a parent can still use
    // them.
    QWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------------

HistoryDrawer::HistoryDrawer(AgentChatController *controller, AiConversations *conversations, Clock *clock,
                             QWidget *parent)
    : QWidget(parent), m_controller(controller), m_conversations(conversations),
      m_clock(clock ? clock : &Clock::system())
{
    setObjectName(u"historyDrawer"_s);
    setLayoutDirection(Qt::RightToLeft);
    // A subclass of QWidget does not paint a style sheet's background by itself; this attribute
    // makes it do so, and without it the page would show through the drawer.
    setAttribute(Qt::WA_StyledBackground);
    const ColorScheme &c = schemeOf(parent);
    setStyleSheet(u"QWidget#historyDrawer { background:%1; }"_s.arg(c.surface.name()));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(8);
    auto *head = new QHBoxLayout;
    head->setContentsMargins(16, 0, 16, 0);
    head->addWidget(MaterialIcons::label(u"history"_s, kBlue, 22, this));
    auto *title = new QLabel(u"المحادثات السابقة"_s, this);
    title->setStyleSheet(u"font-weight:bold; font-size:16px; color:%1;"_s.arg(c.onSurface.name()));
    head->addWidget(title, 1);
    column->addLayout(head);
    m_newChat = new QPushButton(MaterialIcons::icon(u"add"_s, kBlue, 18), u"محادثة جديدة"_s, this);
    m_newChat->setObjectName(u"drawerNewChat"_s);
    m_newChat->setStyleSheet(u"QPushButton { border:1px solid %1; border-radius:10px; padding:8px; color:%1; background:transparent; }"_s
                                 .arg(kBlue.name()));
    connect(m_newChat, &QPushButton::clicked, this, [this] {
        // Without a controller the button still closes the drawer.
        if (m_controller)
            m_controller->newChat();
        Q_EMIT closeRequested();
    });
    auto *buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(16, 0, 16, 0);
    buttonRow->addWidget(m_newChat);
    column->addLayout(buttonRow);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(u"color:%1;"_s.arg(c.outline.name()));
    column->addWidget(divider);
    auto *body = new QWidget(this);
    // refresh switches by index, so the order in which the three pages are added matters: 0 is the
    // spinner, 1 the message, 2 the list.
    m_stack = new QStackedLayout(body);
    auto *waiting = new QWidget(body);
    auto *waitingColumn = new QVBoxLayout(waiting);
    waitingColumn->addWidget(new LoadingSpinner(waiting), 0, Qt::AlignCenter);
    m_stack->addWidget(waiting);
    m_message = new QLabel(body);
    m_message->setObjectName(u"historyMessage"_s);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setStyleSheet(u"color:%1;"_s.arg(c.secondaryText.name()));
    m_stack->addWidget(m_message);
    auto *scroll = new QScrollArea(body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listHost = new QWidget(scroll);
    m_list = new QVBoxLayout(m_listHost);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(0);
    scroll->setWidget(m_listHost);
    m_stack->addWidget(scroll);
    column->addWidget(body, 1);
    // Later changes arrive through the signal. The call after it fills the drawer with what is
    // already there, since no signal will come for that.
    if (m_conversations)
        connect(m_conversations, &AiConversations::changed, this, &HistoryDrawer::refresh);
    refresh();
}

QList<HistoryRow *> HistoryDrawer::rows() const
{
    // Rows are direct children of the list's host, as are the dividers, which the type filters
    // out.
    return m_listHost->findChildren<HistoryRow *>(Qt::FindDirectChildrenOnly);
}

void HistoryDrawer::refresh()
{
    // The list is built anew on each call. Row pointers handed out by rows() before are dangling
    // from here on.
    for (HistoryRow *row : rows())
        delete row;
    while (QLayoutItem *item = m_list->takeAt(0)) {
        // A taken item may be the stretch at the end, which has no widget, and the item itself has
        // to be deleted separately.
        if (item->widget())
            delete item->widget();
        delete item;
    }
    // A missing conversation list looks the same as one that is still loading.
    if (!m_conversations || m_conversations->loading()) {
        m_shown = Shown::loading;
        m_stack->setCurrentIndex(0);
        return;
    }
    if (m_conversations->failed()) {
        m_shown = Shown::failed;
        m_message->setText(kFailed);
        m_stack->setCurrentIndex(1);
        return;
    }
    QList<AiConversation> list;
    for (const AiConversation &c : m_conversations->conversations()) {
        // Conversations deleted from this drawer stay hidden even while the store still lists
        // them, as it may until the background deletion is through.
        if (!m_removed.contains(c.id))
            list.append(c);
    }
    // Tested after the filter, so deleting the last remaining row leads to the empty message and
    // not to a blank list.
    if (list.isEmpty()) {
        m_shown = Shown::empty;
        m_message->setText(kEmpty);
        m_stack->setCurrentIndex(1);
        return;
    }
    m_shown = Shown::rows;
    // One reading of the clock serves the whole list, so two rows of the same age cannot show
    // different texts.
    const QDateTime now = m_clock->now().toDateTime();
    const ColorScheme &c = schemeOf(this);
    for (int i = 0; i < list.size(); ++i) {
        if (i > 0) {
            auto *divider = new QFrame(m_listHost);
            divider->setFrameShape(QFrame::HLine);
            divider->setStyleSheet(u"color:%1;"_s.arg(c.outline.name()));
            m_list->addWidget(divider);
        }
        auto *row = new HistoryRow(list.at(i), AgentChatScreen::_relativeTime(list.at(i).updatedAt, now), m_listHost);
        connect(row, &HistoryRow::opened, this, [this](const AiConversation &conversation) {
            // The conversation is handed to the controller first; its state change redraws the
            // page, and then the drawer is asked to close.
            if (m_controller)
                m_controller->loadConversation(conversation);
            Q_EMIT closeRequested();
        });
        connect(row, &HistoryRow::deleted, this, [this](const AiConversation &conversation) {
            // Off the list at once; the stored copy goes in the background and a failure says nothing.
            m_removed.insert(conversation.id);
            if (m_controller)
                startDetached(m_controller->deleteConversation(conversation.id), u"delete a conversation"_s);
            // Put off to the next turn of the event loop: refresh deletes the rows, and this
            // signal is sent from inside a mouse or key handler of one of them.
            QTimer::singleShot(0, this, &HistoryDrawer::refresh);
        });
        m_list->addWidget(row);
    }
    m_list->addStretch(1);
    m_stack->setCurrentIndex(2);
}

// ---------------------------------------------------------------------------------------------

namespace {

// The list's scroll bar, painted as the theme draws scroll bars (a thin rounded handle on no
// background), by hand: a style's bar cost a fifth of every frame of a scroll. The handle stays
// where the style puts it, so a drag or a click lands the same.
class ChatScrollBar final : public QScrollBar {
public:
    explicit ChatScrollBar(QWidget *parent) : QScrollBar(Qt::Vertical, parent)
    {
        // The page shows through around the handle.
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        setAutoFillBackground(false);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // With nothing to scroll there is no handle, and the bar paints nothing at all.
        if (maximum() <= minimum())
            return;
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect handle = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
        // Two pixels are taken off every side, so a handle 10 wide is drawn 6 wide. The area that
        // reacts to the mouse keeps its full size.
        const QRectF shown = QRectF(handle).adjusted(2, 2, -2, -2);
        if (shown.isEmpty())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The window's scheme: a style sheet may have made this bar's own palette transparent.
        p.setBrush(withOpacity(schemeOf(window()).hint, isSliderDown() ? 0.7 : 0.45));
        p.drawRoundedRect(shown, 4, 4);
    }
};

} // namespace

MessageListView::MessageListView(ChatViewServices services, QWidget *parent)
    : QAbstractScrollArea(parent), m_services(std::move(services)), m_scroll(new FrameTicker([this] { stepScroll(); }, this))
{
    setObjectName(u"messageList"_s);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (m_services.clock)
        m_scroll->setClock(m_services.clock);
    // Without a shared memory the list makes one of its own, so setContent can use it unchecked.
    if (!m_services.memory)
        m_services.memory = std::make_shared<MessageViewMemory>();
    viewport()->setAutoFillBackground(false);
    setVerticalScrollBar(new ChatScrollBar(this));
    verticalScrollBar()->setSingleStep(24);
}

MessageListView::~MessageListView() = default;

QString MessageListView::lastItemKey() const
{
    // The typing dots lie below the last message, so while a reply is awaited they are the last
    // item.
    if (m_pending)
        return u"typing"_s;
    return m_messages.isEmpty() ? QString() : m_messages.last().id;
}

void MessageListView::setReferenceWidth(int width)
{
    // Stored as well as passed on, because relayout gives this width to bubbles it builds later.
    m_referenceWidth = width;
    for (MessageBubble *view : std::as_const(m_views))
        view->setAvailableWidth(width);
    relayout();
}

// Takes the complete list every time and brings the existing views in line with it. Views, heights
// and marks of messages that are gone are dropped, changed messages are passed to their views, and
// unchanged views are left alone. New messages get no view here; relayout builds one when the
// message comes near the visible part.
void MessageListView::setContent(const QList<AgentMessage> &messages, bool pending,
                                 const std::optional<QString> &animateId)
{
    // Read before the content changes: it decides whether the list goes on following its end, and
    // afterwards the old scroll value would say nothing about that.
    const bool wasAtBottom = atBottom();
    QSet<QString> ids;
    ids.reserve(messages.size());
    m_index.clear();
    m_index.reserve(messages.size());
    for (int i = 0; i < messages.size(); ++i) {
        ids.insert(messages.at(i).id);
        // Positions by id, which releaseFarViews uses to find a view's place without searching the
        // list.
        m_index.insert(messages.at(i).id, i);
    }
    m_services.memory->keepOnly(ids);
    // Ids of messages no longer in the list are forgotten, so the set does not grow from one
    // conversation to the next.
    for (auto it = m_revealed.begin(); it != m_revealed.end();)
        it = ids.contains(*it) ? std::next(it) : m_revealed.erase(it);
    // A view belongs to its message: one whose message is gone goes with it.
    for (auto it = m_views.begin(); it != m_views.end();) {
        if (!ids.contains(it.key())) {
            bury(it.value());
            m_heights.remove(it.key());
            m_placed.remove(it.key());
            m_dirty.remove(it.key());
            it = m_views.erase(it);
        } else {
            ++it;
        }
    }
    for (const AgentMessage &m : messages) {
        // Compared by value, so a state change that did not touch this message does not rebuild
        // its bubble.
        if (MessageBubble *view = m_views.value(m.id); view && !(view->message() == m))
            view->setMessage(m);
    }
    m_messages = messages;
    m_animateId = animateId;
    m_pending = pending;
    if (pending && !m_typing) {
        m_typing = new TypingDots(m_services.clock, viewport());
    } else if (!pending && m_typing) {
        // The pointer is cleared in the same step, so contentHeight and relayout stop counting the
        // dots at once, although the widget is deleted later.
        bury(std::exchange(m_typing, nullptr));
    }
    // Must come before relayout, which indexes m_offsets by message and counts on one more entry
    // than there are messages.
    recomputeOffsets();
    m_stickToBottom = wasAtBottom;
    relayout();
}

int MessageListView::heightOf(QWidget *view) const
{
    const int w = viewport()->width();
    // Wrapped text has a height that depends on the width, so such views are asked for it; the
    // others give their size hint. The minimum hint is a floor in both cases.
    const int h = view->hasHeightForWidth() ? view->heightForWidth(w) : view->sizeHint().height();
    return std::max(h, view->minimumSizeHint().height());
}

void MessageListView::recomputeOffsets()
{
    // One entry per message plus the end of the last one. With heights 50 and 70 the offsets are
    // 8, 58 and 128. A message not yet measured counts as kEstimate.
    m_offsets.resize(m_messages.size() + 1);
    int y = 8;
    for (int i = 0; i < m_messages.size(); ++i) {
        m_offsets[i] = y;
        y += m_heights.value(m_messages.at(i).id, kEstimate);
    }
    m_offsets[m_messages.size()] = y;
}

int MessageListView::contentHeight() const
{
    // The same margin of 8 lies above and below: with the offsets 8, 58, 128 and no typing dots
    // the content is 136 high.
    const int end = m_offsets.isEmpty() ? 8 : m_offsets.last();
    return end + (m_typing ? m_typing->height() : 0) + 8;
}

bool MessageListView::atBottom() const
{
    const QScrollBar *bar = verticalScrollBar();
    // Two pixels of tolerance, so a bar that rounding left just short of its end still counts as
    // being there.
    return bar->value() >= bar->maximum() - 2;
}

void MessageListView::relayout()
{
    // Moving the bar below calls scrollContentsBy, and other steps may ask for a layout too. The
    // flag turns such nested calls away, since they would change the offsets this one is using.
    if (m_inLayout)
        return;
    m_inLayout = true;
    const int w = viewport()->width();
    const int h = viewport()->height();
    // A few passes: building views replaces estimates by real heights, which moves what is in view.
    for (int pass = 0; pass < 4; ++pass) {
        bool changed = false;
        // While following, the bar goes to the new end in each pass, so the messages measured are
        // those that will really be seen there.
        if (m_stickToBottom) {
            QScrollBar *bar = verticalScrollBar();
            bar->setRange(0, std::max(0, contentHeight() - h));
            bar->setValue(bar->maximum());
        }
        const int top = verticalScrollBar()->value() - kOverscan;
        const int bottom = verticalScrollBar()->value() + h + kOverscan;
        // Finds the message that contains top: the first offset beyond it, less one. With offsets
        // 8 and 58 and the end at 128, top 60 gives index 1. A top above the first message would
        // give -1, which the max turns into 0.
        auto first = std::upper_bound(m_offsets.cbegin(), m_offsets.cend() - 1, top);
        int i = std::max(0, int(first - m_offsets.cbegin()) - 1);
        for (; i < m_messages.size() && m_offsets[i] < bottom; ++i) {
            const AgentMessage &m = m_messages.at(i);
            MessageBubble *view = m_views.value(m.id);
            if (!view) {
                // A reply is revealed once: built again after a scroll, it is whole.
                const bool animate = m_animateId && *m_animateId == m.id && !m_revealed.contains(m.id);
                if (animate)
                    m_revealed.insert(m.id);
                view = new MessageBubble(m_services, m, animate, viewport());
                view->setAvailableWidth(m_referenceWidth);
                // The filter catches the bubble's layout requests; without it a bubble that grows
                // later would keep its old height in the list.
                view->installEventFilter(this);
                m_views.insert(m.id, view);
            }
            const int vh = heightOf(view);
            // -1 marks a message not yet measured, so its first height counts as a change. Offsets
            // are recomputed after the pass and not here, because the loop condition is still
            // reading them.
            if (m_heights.value(m.id, -1) != vh) {
                m_heights.insert(m.id, vh);
                changed = true;
            }
        }
        if (changed)
            recomputeOffsets();
        else
            break;
    }
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(h);
    // Set again because the last pass may have changed heights after the bar was set.
    bar->setRange(0, std::max(0, contentHeight() - h));
    if (m_stickToBottom)
        bar->setValue(bar->maximum());
    const int scrollY = bar->value();
    // Only the messages near the visible part are placed; those placed before and now out of
    // reach are hidden. A list of thousands is never walked whole for a frame.
    auto from = std::upper_bound(m_offsets.cbegin(), m_offsets.cend() - 1, scrollY - kOverscan);
    const int first = std::max(0, int(from - m_offsets.cbegin()) - 1);
    QSet<QString> placed;
    for (int i = first; i < m_messages.size() && m_offsets[i] - scrollY <= h + kOverscan; ++i) {
        const QString &id = m_messages.at(i).id;
        MessageBubble *view = m_views.value(id);
        if (!view)
            continue;
        // The views are children of the viewport, so scrolling means placing them anew: a message
        // at offset 900 with the bar at 850 lies 50 below the top edge.
        view->setGeometry(0, m_offsets[i] - scrollY, w, m_heights.value(id, kEstimate));
        view->show();
        placed.insert(id);
    }
    for (const QString &id : std::as_const(m_placed)) {
        if (!placed.contains(id)) {
            if (MessageBubble *view = m_views.value(id))
                view->hide();
        }
    }
    m_placed = std::move(placed);
    // Comes after placing, with the final scroll position. Bubbles that are merely hidden are kept
    // for a while, and those beyond kKeep are given up.
    releaseFarViews(scrollY);
    if (m_typing) {
        // The last offset is the end of the last message, so the dots take the place of the next
        // one.
        m_typing->setGeometry(0, m_offsets.last() - scrollY, w, m_typing->height());
        m_typing->show();
    }
    m_inLayout = false;
}

void MessageListView::bury(QWidget *view)
{
    // Deleted on the next turn of the event loop, when no handler of the view is running. Not
    // by deleteLater(): outside a running loop (QCoreApplication::processEvents alone) those
    // deletions never come and the hidden views would pile up as children of the list.
    view->hide();
    // Otherwise a layout request from the hidden view could still mark its message as changed and
    // queue a layout.
    view->removeEventFilter(this);
    m_graveyard.append(view);
    // Views buried before the timer runs share one deletion.
    if (m_burialQueued)
        return;
    m_burialQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_burialQueued = false;
        // The list is emptied before the deletions start, and the flag is already down, so a view
        // buried meanwhile goes into a new batch with a timer of its own. A view that died earlier
        // is null here, and deleting null does nothing.
        const QList<QPointer<QWidget>> views = std::exchange(m_graveyard, {});
        for (const QPointer<QWidget> &gone : views)
            delete gone.data();
    });
}

void MessageListView::releaseFarViews(int scrollY)
{
    const int top = scrollY - kKeep;
    const int bottom = scrollY + viewport()->height() + kKeep;
    QWidget *focused = QApplication::focusWidget();
    for (auto it = m_views.begin(); it != m_views.end();) {
        MessageBubble *view = it.value();
        const int i = m_index.value(it.key(), -1);
        // True when any part of the message lies within kKeep of the visible area. The extra last
        // offset makes i + 1 valid for the last message too.
        const bool near = i >= 0 && m_offsets[i + 1] >= top && m_offsets[i] <= bottom;
        // A reply still being revealed, or a view holding the keyboard, stays.
        const bool busy = view->isRevealing() || (focused && view->isAncestorOf(focused));
        if (near || busy) {
            ++it;
            continue;
        }
        // The measured height stays in m_heights, so the content keeps its length and nothing
        // jumps while the bubble is gone.
        m_placed.remove(it.key());
        m_dirty.remove(it.key());
        it = m_views.erase(it);
        bury(view);
    }
}

void MessageListView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new width wraps the text differently, so old heights are worthless. Existing bubbles are
    // measured again; messages without one go back to the estimate until they come into reach.
    m_heights.clear();
    for (auto it = m_views.cbegin(); it != m_views.cend(); ++it)
        m_heights.insert(it.key(), heightOf(it.value()));
    recomputeOffsets();
    relayout();
}

void MessageListView::scrollContentsBy(int, int)
{
    if (!m_inLayout) {
        // Scrolling away from the end stops the following, and coming back to it starts it again.
        // Moves made by relayout itself are left out, as they do not show what the user wants.
        m_stickToBottom = atBottom();
        relayout();
    }
}

bool MessageListView::viewportEvent(QEvent *event)
{
    return QAbstractScrollArea::viewportEvent(event);
}

bool MessageListView::eventFilter(QObject *watched, QEvent *event)
{
    // A view that grows (a reveal, a footer that became a banner) asks for a new layout; only
    // the views that asked are measured again.
    if (event->type() == QEvent::LayoutRequest) {
        if (auto *view = qobject_cast<MessageBubble *>(watched))
            m_dirty.insert(view->message().id);
        // Several bubbles asking in the same turn share one layout; their ids gather in m_dirty
        // until it runs.
        if (!m_relayoutQueued) {
            m_relayoutQueued = true;
            QTimer::singleShot(0, this, [this] {
                m_relayoutQueued = false;
                // Read before the new heights are applied. A list at its end, or one already
                // following it, goes on doing so when a bubble grows.
                const bool bottom = atBottom();
                bool changed = false;
                for (const QString &id : std::as_const(m_dirty)) {
                    MessageBubble *view = m_views.value(id);
                    // The bubble may have been given up between the request and this turn.
                    if (!view)
                        continue;
                    const int height = heightOf(view);
                    if (m_heights.value(id, -1) != height) {
                        m_heights.insert(id, height);
                        changed = true;
                    }
                }
                m_dirty.clear();
                // A request that changed no height costs no layout.
                if (!changed)
                    return;
                recomputeOffsets();
                m_stickToBottom = bottom || m_stickToBottom;
                relayout();
            });
        }
    }
    // The event is passed on, so the bubble still handles its own layout request.
    return QAbstractScrollArea::eventFilter(watched, event);
}

void MessageListView::_scrollToBottom()
{
    // After the frame that lays out the new content; nothing when the list is not on screen.
    QTimer::singleShot(0, this, [this] {
        if (!isVisible())
            return;
        // Lays out first, so that the bar's range already includes the new content when the
        // movement starts. A movement still under way begins again from where the bar stands now.
        relayout();
        m_scrollFrom = verticalScrollBar()->value();
        m_scroll->stop();
        m_scroll->start();
    });
}

void MessageListView::stepScroll()
{
    QScrollBar *bar = verticalScrollBar();
    const double progress = std::min(1.0, double(m_scroll->elapsedMs()) / kScrollMs);
    const double eased = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(progress);
    // The target is read at each step, so content that grows during the movement is still reached.
    // From 200 to a maximum of 1000, half the time gives an eased 0.875 and the value 900.
    bar->setValue(m_scrollFrom + int(std::lround((bar->maximum() - m_scrollFrom) * eased)));
    if (progress >= 1.0) {
        m_scroll->stop();
        // Needed for a bar that was already at its end: its value does not change, so
        // scrollContentsBy is not called and would not set the flag.
        m_stickToBottom = true;
    }
}

// ---------------------------------------------------------------------------------------------

AgentChatScreen::AgentChatScreen(Services services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services)), m_controller(m_services.views.controller)
{
    setObjectName(u"agentChatScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    const ColorScheme &c = schemeOf(parent);
    // The page's own colour as an opaque fill, not a style sheet: what lies under the page is then
    // not painted at all, and the page's many views are not polished through a style sheet.
    QPalette page = palette();
    page.setColor(QPalette::Window, c.pageBackground);
    setPalette(page);
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildAppBar());
    // Lies above the messages and is hidden until files are dragged over the page; setDragOver is
    // what shows it.
    m_dropBanner = new DropBanner(this);
    m_dropBanner->hide();
    column->addWidget(m_dropBanner);
    setAcceptDrops(true);
    m_quota = new AiQuotaBar(QuotaInfo{0, 0}, this);
    // Stays hidden until the controller's state carries a quota, so the placeholder of 0 of 0 is
    // not seen.
    m_quota->hide();
    column->addWidget(m_quota);
    auto *main = new QWidget(this);
    m_main = new QStackedLayout(main);
    // Built without a parent, because EmptyState adopts it in the next statement.
    m_strip = new FeatureStrip(m_services.preferences, m_services.views.clock, nullptr);
    m_empty = new EmptyState([this](const QString &prompt) { send(prompt); },
                             [this] {
                                 _pickInvoice();
                             },
                             m_strip, main);
    m_main->addWidget(m_empty);
    m_list = new MessageListView(m_services.views, main);
    m_main->addWidget(m_list);
    column->addWidget(main, 1);
    m_followUps = new FollowUpChips([this](const QString &prompt) {
        // The prompt is sent as if it had been typed, but the text standing in the input field is
        // left alone.
        send(prompt);
        m_list->_scrollToBottom();
    }, this);
    column->addWidget(m_followUps);
    m_input = new InputBar(m_services.views.clock, this);
    // A file dropped on the field goes to the page like one dropped anywhere else.
    m_input->field()->setAcceptDrops(false);
    column->addWidget(m_input);
    connect(m_input, &InputBar::sendRequested, this, [this] { startDetached(_send(), u"send a typed turn"_s); });
    connect(m_input, &InputBar::micRequested, this,
            [this] { startDetached(_toggleRecording(), u"start or stop a voice message"_s); });
    connect(m_input, &InputBar::attachRequested, this, &AgentChatScreen::_pickInvoice);

    // The scrim and the drawer belong to the page but to no layout. openHistory and resizeEvent
    // place them by hand, over everything else.
    m_scrim = new QWidget(this);
    m_scrim->setObjectName(u"historyScrim"_s);
    m_scrim->setAttribute(Qt::WA_StyledBackground);
    m_scrim->setStyleSheet(u"QWidget#historyScrim { background: rgba(0,0,0,90); }"_s);
    m_scrim->hide();
    // A button fills the whole scrim, so a click anywhere beside the drawer closes it.
    auto *scrimButton = new QPushButton(m_scrim);
    scrimButton->setObjectName(u"historyScrimButton"_s);
    scrimButton->setFlat(true);
    scrimButton->setStyleSheet(u"background:transparent; border:none;"_s);
    auto *scrimLayout = new QVBoxLayout(m_scrim);
    scrimLayout->setContentsMargins(0, 0, 0, 0);
    scrimLayout->addWidget(scrimButton);
    connect(scrimButton, &QPushButton::clicked, this, &AgentChatScreen::closeHistory);
    m_drawer = new HistoryDrawer(m_controller, m_services.conversations, m_services.views.clock, this);
    m_drawer->hide();
    connect(m_drawer, &HistoryDrawer::closeRequested, this, &AgentChatScreen::closeHistory);
    // Moves the drawer in: progress goes from 0 to 1 over kDrawerSlideMs, placeDrawer turns it
    // into a position, and the ticker stops itself at the end.
    m_drawerTicker = new FrameTicker(
        [this] {
            m_drawerProgress = std::min(1.0, double(m_drawerTicker->elapsedMs()) / kDrawerSlideMs);
            placeDrawer();
            if (m_drawerProgress >= 1.0)
                m_drawerTicker->stop();
        },
        this);
    m_drawerTicker->setClock(m_services.views.clock);

    if (m_controller) {
        // The state is applied first, so the scroll that follows aims at the end of the new
        // content.
        connect(m_controller, &AgentChatController::stateChanged, this, [this] {
            onState();
            m_list->_scrollToBottom();
        });
        startDetached(m_controller->loadQuota(), u"load the assistant's quota"_s);
    }
    // Brings the parts into their first state, which no signal announces. It touches nearly all
    // the widgets made above, so it has to stay at the end, and it works without a controller too.
    onState();
}

AgentChatScreen::~AgentChatScreen()
{
    // A recording under way when the page closes is not sent, and its file does not stay behind.
    m_recordingLimit.cancel();
    if (_recorder && _recorder->isRecording())
        _recorder->stop();
    // The recorder goes before its file is removed, so it cannot write to that file any more.
    _recorder.reset();
    forgetVoiceFile();
}

QWidget *AgentChatScreen::buildAppBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(u"chatAppBar"_s);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(u"#chatAppBar { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #1565C0, stop:1 #1E88E5); }"_s);
    bar->setFixedHeight(56);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 0, 8, 0);
    // Its own way back as a page; the side panel has none (a tap beside it closes it).
    m_back = barButton(MaterialIcons::directional(u"arrow_back"_s, Qt::RightToLeft), u"رجوع"_s, bar);
    m_back->setObjectName(u"chatBackButton"_s);
    m_back->setProperty("navigatorBack", true);
    connect(m_back, &QToolButton::clicked, this, [this] {
        // Outside a navigator, as in a side panel, there is no page to go back to and the click
        // does nothing.
        if (Navigator *navigator = Navigator::enclosing(this))
            navigator->goBack();
    });
    row->addWidget(m_back);
    auto *title = new QLabel(kTitle, bar);
    title->setObjectName(u"chatTitle"_s);
    title->setStyleSheet(u"color:white; font-size:18px; font-weight:900;"_s);
    row->addWidget(title);
    row->addStretch(1);
    m_history = barButton(u"history"_s, u"المحادثات السابقة"_s, bar);
    m_history->setObjectName(u"chatHistoryButton"_s);
    connect(m_history, &QToolButton::clicked, this, &AgentChatScreen::openHistory);
    row->addWidget(m_history);
    m_about = barButton(u"info_outline"_s, u"عن Norvale AI"_s, bar);
    m_about->setObjectName(u"chatAboutButton"_s);
    connect(m_about, &QToolButton::clicked, this, [this] {
        // A given callback replaces the built-in sheet.
        if (m_services.showAbout)
            m_services.showAbout(this);
        else
            startDetached(showAiAboutSheet(this), u"show the assistant's about sheet"_s);
    });
    row->addWidget(m_about);
    m_newChat = barButton(u"add_comment"_s, u"محادثة جديدة"_s, bar);
    m_newChat->setObjectName(u"chatNewButton"_s);
    connect(m_newChat, &QToolButton::clicked, this, [this] {
        if (m_controller)
            m_controller->newChat();
    });
    row->addWidget(m_newChat);
    return bar;
}

void AgentChatScreen::send(const QString &prompt)
{
    if (m_controller)
        startDetached(m_controller->sendMessage(prompt), u"send an assistant turn"_s);
}

void AgentChatScreen::onState()
{
    const AgentChatState empty;
    // Without a controller the page shows an empty state. It is bound by reference, so the local
    // object has to live until the end of the function.
    const AgentChatState &state = m_controller ? m_controller->state() : empty;
    const QList<AgentMessage> &messages = state.messages;
    // Decided once per new last message; later changes of the same message keep the choice. A
    // plain reply of the assistant is revealed bit by bit, while one with an invoice or with
    // actions to confirm is shown whole.
    if (!messages.isEmpty() && messages.last().id != _lastMessageId) {
        const AgentMessage &last = messages.last();
        _lastMessageId = last.id;
        const bool reveal = last.role == AgentRole::assistant && !last.text.trimmed().isEmpty() &&
                            !last.parsedInvoice && last.actions.isEmpty();
        _animateMessageId = reveal ? std::optional<QString>(last.id) : std::nullopt;
    }
    m_newChat->setVisible(!messages.isEmpty());
    if (state.quota) {
        m_quota->setQuota(*state.quota);
        m_quota->show();
    } else {
        m_quota->hide();
    }
    // During the first turn the list is shown even with no message yet, because it holds the
    // typing dots.
    const bool showEmpty = messages.isEmpty() && !state.isLoading;
    m_main->setCurrentWidget(showEmpty ? static_cast<QWidget *>(m_empty) : m_list);
    // Set before the content, so that bubbles built for new messages get the right width from the
    // start.
    m_list->setReferenceWidth(mediaWidth());
    m_list->setContent(messages, state.isLoading, _animateMessageId);
    // Suggestions appear when the assistant has finished and nothing waits for an answer: not
    // during a turn, not right after the user's own message, and not below actions still to be
    // confirmed.
    const bool followUps = !messages.isEmpty() && !state.isLoading && messages.last().role != AgentRole::user &&
                           !messages.last().hasActions();
    m_followUps->setVisible(followUps);
    updateInput();
}

bool AgentChatScreen::emptyStateShown() const
{
    return m_main->currentWidget() == m_empty;
}

bool AgentChatScreen::followUpsShown() const
{
    // isHidden asks about the chips' own state, so the answer holds even when the page itself is
    // not on screen.
    return !m_followUps->isHidden();
}

void AgentChatScreen::setBackVisible(bool visible)
{
    m_back->setVisible(visible);
}

void AgentChatScreen::setMediaWidth(std::optional<int> width)
{
    // None goes back to following the window's width.
    m_mediaWidth = width;
    m_list->setReferenceWidth(mediaWidth());
}

int AgentChatScreen::mediaWidth() const
{
    // A width set from outside wins. Otherwise the whole window counts and not the page, which may
    // be a narrow panel inside it.
    if (m_mediaWidth)
        return *m_mediaWidth;
    const QWidget *w = window();
    return w ? w->width() : width();
}

void AgentChatScreen::openHistory()
{
    // Opening an open drawer refreshes its list but does not slide it in a second time.
    const bool wasOpen = isHistoryOpen();
    m_scrim->setGeometry(rect());
    m_scrim->show();
    m_scrim->raise();
    if (!wasOpen) {
        // Must be 0 before placeDrawer runs, otherwise the drawer would flash at its final place
        // before sliding in.
        m_drawerProgress = 0;
        m_drawerTicker->start();
    }
    placeDrawer();
    m_drawer->refresh();
    m_drawer->show();
    // Raised after the scrim, which would otherwise cover the drawer and take its clicks.
    m_drawer->raise();
}

void AgentChatScreen::placeDrawer()
{
    // From the left edge, the page's end side in Arabic.
    const int w = std::min(HistoryDrawer::kWidth, width());
    const double eased = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(m_drawerProgress);
    // Negative x hides the drawer beyond the left edge. For a width of 300, half the time gives an
    // eased 0.875, leaving 37.5 pixels hidden, rounded to x = -38.
    m_drawer->setGeometry(-int(std::lround((1.0 - eased) * w)), 0, w, height());
}

void AgentChatScreen::closeHistory()
{
    // Closing does not slide. A ticker left running would keep moving the hidden drawer.
    m_drawerTicker->stop();
    m_drawerProgress = 1.0;
    m_drawer->hide();
    m_scrim->hide();
}

bool AgentChatScreen::isHistoryOpen() const
{
    return !m_drawer->isHidden();
}

void AgentChatScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout looks after these two, so they follow the page's size here, also in the middle of
    // the slide.
    if (isHistoryOpen()) {
        m_scrim->setGeometry(rect());
        placeDrawer();
    }
    // The window may have changed width together with the page, and the bubbles are measured by
    // it.
    m_list->setReferenceWidth(mediaWidth());
}

QString AgentChatScreen::_relativeTime(const QDateTime &t, const QDateTime &now)
{
    // Whole units, rounded down: 119 seconds read as 1 minute and 47 hours as 1 day, and from 7
    // days on the date is shown. A time later than now gives a negative number and falls into the
    // first case.
    const qint64 seconds = t.secsTo(now);
    if (seconds < 60)
        return u"الآن"_s;
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return u"قبل %1 دقيقة"_s.arg(minutes);
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return u"قبل %1 ساعة"_s.arg(hours);
    const qint64 days = hours / 24;
    if (days < 7)
        return u"قبل %1 يوم"_s.arg(days);
    // The shop's calendar day, whatever zone the machine is set to.
    const QDate date = t.toTimeZone(iraq()).date();
    // Month and day are padded to two digits, as in 2024/03/05.
    return u"%1/%2/%3"_s.arg(date.year()).arg(date.month(), 2, 10, QChar(u'0')).arg(date.day(), 2, 10, QChar(u'0'));
}

// ---------------------------------------------------------------------------------------------
// The sending side.

Clock &AgentChatScreen::clock() const
{
    // The same clock names the voice and invoice files and limits a recording, so replacing it
    // controls both.
    return m_services.views.clock ? *m_services.views.clock : Clock::system();
}

void AgentChatScreen::toast(const QString &message)
{
    // Only while the page is still on screen.
    if (isVisible())
        AppToast::of(this)->show(message, ToastKind::info, kToast);
}

void AgentChatScreen::updateInput()
{
    if (!m_input)
        return;
    // During a turn the field, the microphone and the attach button are all off. During a
    // recording the microphone stays on, because pressing it again is what ends and sends the
    // message, while attaching has to wait.
    const bool loading = m_controller && m_controller->state().isLoading;
    InputBar::State state;
    state.enabled = !loading;
    state.recording = _isRecording;
    state.micActs = !loading;
    state.attachActs = !loading && !_isRecording;
    m_input->setState(state);
}

void AgentChatScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_welcomed)
        return;
    // Set before the timer runs, so a page hidden and shown again at once does not ask for the
    // welcome twice.
    m_welcomed = true;
    // After the first frame; a page closed before then shows and writes nothing.
    QTimer::singleShot(0, this, [this] {
        startDetached(showAiWelcomeOnce(this, m_services.preferences, m_services.views.clock), u"show the assistant's welcome"_s);
    });
}

QCoro::Task<void> AgentChatScreen::_send()
{
    // Pressing enter again during a turn sends nothing and leaves the text in the field.
    if (!m_controller || m_controller->state().isLoading)
        co_return;
    const QString text = m_input->field()->toPlainText().trimmed();
    if (text.isEmpty())
        co_return;
    // Cleared before the wait and not after it, so what is typed in the meantime is not wiped.
    m_input->field()->clear();
    QPointer<AgentChatScreen> self(this);
    co_await m_controller->sendMessage(text);
    // The page may have been closed during the wait, and its members may be touched only after
    // this check.
    if (self)
        m_list->_scrollToBottom();
}

void AgentChatScreen::forgetVoiceFile()
{
    // An empty path means there is no recording to clean up, so calling this twice does no harm.
    if (!m_voicePath.isEmpty())
        QFile::remove(m_voicePath);
    m_voicePath.clear();
}

QCoro::Task<void> AgentChatScreen::_toggleRecording()
{
    QPointer<AgentChatScreen> self(this);
    // The same button starts and ends a recording. The first call starts it and returns; the next
    // one skips this block, stops the recorder, reads the file, deletes it and sends the sound.
    if (!_isRecording) {
        // Made at the first use and kept for later recordings. When none can be made, the user
        // gets the same message as for a refused microphone.
        if (!_recorder && m_services.recorder)
            _recorder = m_services.recorder();
        if (!_recorder || !_recorder->hasPermission()) {
            toast(u"محتاج إذن استخدام المايكروفون"_s);
            co_return;
        }
        _voiceMime = u"audio/wav"_s;
        const QString folder = m_services.voiceFolder.isEmpty() ? QDir::tempPath() : m_services.voiceFolder;
        // The time in milliseconds keeps the names of successive recordings apart.
        const QString path =
            QDir(folder).filePath(u"norvale_voice_%1.wav"_s.arg(clock().now().toMillis()));
        if (!_recorder->start(path)) {
            // A start that failed may already have created the file.
            QFile::remove(path);
            toast(u"تعذّر بدء التسجيل"_s);
            co_return;
        }
        // Remembered so that closing the page, or a stop that gives no path, can still remove the
        // file.
        m_voicePath = path;
        _isRecording = true;
        // A voice message has an end: past two minutes it would outgrow what a request carries.
        m_recordingLimit = clock().callAfter(kMaxRecording, this, [this] {
            // The recording may have ended by hand before the limit.
            if (!_isRecording)
                return;
            // The page is passed as a parameter and not captured: a coroutine keeps copies of its
            // parameters, while captures live in the lambda object, which is gone after this
            // statement.
            startDetached([](QPointer<AgentChatScreen> page) -> QCoro::Task<void> {
                if (!page)
                    co_return;
                page->toast(u"وقّفت التسجيل عند دقيقتين"_s);
                // A recording is running, so this call takes the stopping branch and sends what
                // was said up to the limit.
                co_await page->_toggleRecording();
            }(this),
                          u"stop a voice message at its limit"_s);
        });
        updateInput();
        co_return;
    }

    // The flag falls first, so that the input already shows the stopped state while the file is
    // read and sent.
    _isRecording = false;
    // Otherwise the old limit could cut short a recording started soon after this one.
    m_recordingLimit.cancel();
    updateInput();
    const std::optional<QString> path = _recorder ? _recorder->stop() : std::nullopt;
    // No file means nothing to send, and the recording ends without a message.
    if (!path || path->isEmpty()) {
        forgetVoiceFile();
        co_return;
    }
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        forgetVoiceFile();
        toast(u"تعذّر إرسال الرسالة الصوتية، حاول مرة ثانية"_s);
        co_return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    // The file has done its work once read: the voice is not left on disk.
    QFile::remove(*path);
    // Cleared only if it names the file just removed; another path stays remembered for the
    // clean-up.
    if (m_voicePath == *path)
        m_voicePath.clear();
    // Only the header: nothing was heard.
    if (bytes.size() <= WavVoiceRecorder::kHeaderBytes)
        co_return;
    if (!m_controller)
        co_return;
    try {
        // The sound travels as base64 text. By now the file is gone, so a failed message cannot be
        // sent again and has to be recorded anew.
        co_await m_controller->sendVoice(QString::fromLatin1(bytes.toBase64()), _voiceMime);
    } catch (...) {
        // The failure may arrive after the page was closed, and then there is nowhere to show it.
        if (self)
            self->toast(u"تعذّر إرسال الرسالة الصوتية، حاول مرة ثانية"_s);
        co_return;
    }
    if (self)
        m_list->_scrollToBottom();
}

void AgentChatScreen::_pickInvoice()
{
    // A given picker replaces the whole sheet, including what happens with the choice.
    if (m_services.pickInvoice) {
        m_services.pickInvoice(this);
        return;
    }
    auto *sheet = new FormBottomSheet(this);
    sheet->setObjectName(u"attachSheet"_s);
    // The finished handler still reads the sheet's result, so the sheet must not delete itself on
    // closing; the handler does it with deleteLater.
    sheet->setAttribute(Qt::WA_DeleteOnClose, false);
    auto *content = new QWidget;
    content->setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(8, 8, 8, 8);
    struct Row {
        QString icon, title, subtitle, name;
        AttachChoice choice;
    };
    const Row rows[] = {
        {u"photo_camera"_s, u"التقط صورة الفاتورة"_s, {}, u"attachCamera"_s, AttachChoice::camera},
        {u"photo_library"_s, u"اختر من المعرض"_s, {}, u"attachGallery"_s, AttachChoice::gallery},
        {u"picture_as_pdf"_s, u"ملف PDF"_s, u"فاتورة وصلتك PDF (واتساب/إيميل)"_s, u"attachPdf"_s, AttachChoice::pdf},
    };
    for (const Row &row : rows) {
        auto *button = new QPushButton(content);
        button->setObjectName(row.name);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(row.subtitle.isEmpty() ? 52 : 64);
        button->setStyleSheet(u"QPushButton { border:none; text-align:right; border-radius:10px; }"
                              "QPushButton:hover { background:#F1F5FA; }"_s);
        // The icon and the texts are laid out inside the button, whose own text stays empty. For
        // this reason the accessible name has to be set by hand below.
        auto *h = new QHBoxLayout(button);
        h->setContentsMargins(12, 6, 12, 6);
        h->setSpacing(14);
        h->addWidget(MaterialIcons::label(row.icon, QColor(0x1E, 0x88, 0xE5), 26, button));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *title = new QLabel(row.title, button);
        title->setStyleSheet(u"font-size:15px; font-weight:700;"_s);
        texts->addWidget(title);
        if (!row.subtitle.isEmpty()) {
            auto *subtitle = new QLabel(row.subtitle, button);
            subtitle->setStyleSheet(u"font-size:12px; color:#6B7785;"_s);
            texts->addWidget(subtitle);
        }
        h->addLayout(texts, 1);
        button->setAccessibleName(row.title);
        // Copied out of the loop's row, since the handler outlives the local table.
        const AttachChoice choice = row.choice;
        connect(button, &QPushButton::clicked, sheet, [sheet, choice] { sheet->finish(int(choice)); });
        column->addWidget(button);
    }
    sheet->setContent(content);
    QPointer<AgentChatScreen> self(this);
    connect(sheet, &QDialog::finished, this, [self, sheet](int) {
        // A chosen row passes its number to finish. A sheet dismissed without a choice leaves an
        // invalid value, and nothing follows.
        const QVariant result = sheet->result();
        sheet->deleteLater();
        if (!self)
            return;
        if (!result.isValid())
            return;
        switch (AttachChoice(result.toInt())) {
        case AttachChoice::camera:
            startDetached(self->_captureAndAnalyze(true), u"photograph an invoice"_s);
            break;
        case AttachChoice::gallery:
            startDetached(self->_captureAndAnalyze(false), u"pick an invoice picture"_s);
            break;
        case AttachChoice::pdf:
            startDetached(self->_pickPdfAndAnalyze(), u"pick an invoice PDF"_s);
            break;
        case AttachChoice::none:
            break;
        }
    });
    // Returns at once; the choice is handled in the finished handler above.
    sheet->open();
}

namespace {

QString chooseFile(const AgentChatScreen::Services &services, QWidget *context, const QString &caption,
                   const QString &filter)
{
    // The file dialog runs an event loop of its own, during which the page may be closed, so
    // callers check their pointer to it afterwards. An empty path means nothing was chosen.
    if (services.openFile)
        return services.openFile(context, caption, filter);
    return QFileDialog::getOpenFileName(context, caption, QString(), filter);
}

std::optional<QByteArray> readWhole(const QString &path)
{
    QFile file(path);
    // None means the file could not be opened. An empty file gives empty bytes instead, and
    // callers treat the two differently.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Both letter cases are listed for file dialogs that compare names exactly.
const QString kPictureFilter = QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.bmp *.PNG *.JPG *.JPEG *.WEBP *.BMP)");

} // namespace

QCoro::Task<void> AgentChatScreen::_captureAndAnalyze(bool camera)
{
    QPointer<AgentChatScreen> self(this);
    QByteArray bytes;
    // Starts as the wish for a photo and falls to false when there is no camera, so the user is
    // told and led on to the file dialog instead of being left with nothing.
    bool fromCamera = camera;
    if (camera) {
        const bool has = m_services.hasCamera ? m_services.hasCamera() : invoiceCameraAvailable();
        if (!has) {
            toast(u"ما لقيت كاميرا — اختر صورة من الملفات"_s);
            fromCamera = false;
        }
    }
    if (fromCamera) {
        // Two awaits in one conditional expression trip the compiler's coroutine frames: kept apart.
        if (m_services.capturePhoto) {
            QByteArray photo = co_await m_services.capturePhoto(this);
            bytes = std::move(photo);
        } else {
            QByteArray photo = co_await captureInvoicePhoto(this);
            bytes = std::move(photo);
        }
        // An empty photo is taken as a cancelled capture and ends without a message.
        if (!self || bytes.isEmpty())
            co_return;
    } else {
        const QString path = chooseFile(m_services, this, u"اختر من المعرض"_s, kPictureFilter);
        if (!self || path.isEmpty())
            co_return;
        const std::optional<QByteArray> read = readWhole(path);
        if (!read) {
            toast(u"تعذّر فتح الصورة"_s);
            co_return;
        }
        bytes = *read;
    }
    // A page no longer on screen does not open a confirmation.
    if (bytes.isEmpty() || !isVisible())
        co_return;
    // A file that is not a picture is not sent (and not charged for).
    if (!decodesAsPicture(bytes)) {
        toast(u"تعذّر فتح الصورة"_s);
        co_return;
    }
    // The picture's bytes are replaced by the compressed ones, and these are what the user
    // confirms, stores and sends.
    QByteArray compressed = co_await compressInvoiceOffThread(QByteArray(bytes));
    if (!self)
        co_return;
    co_await _confirmAndSend(compressed, false);
}

QCoro::Task<void> AgentChatScreen::_pickPdfAndAnalyze()
{
    QPointer<AgentChatScreen> self(this);
    const QString path = chooseFile(m_services, this, u"ملف PDF"_s, u"PDF (*.pdf *.PDF)"_s);
    if (!self || path.isEmpty())
        co_return;
    const std::optional<QByteArray> bytes = readWhole(path);
    if (!bytes) {
        toast(u"تعذّر فتح ملف PDF"_s);
        co_return;
    }
    if (bytes->isEmpty() || !isVisible())
        co_return;
    // Checked before the confirmation, so the user is not asked about a file that would then be
    // refused. A PDF is passed on unchanged, whereas pictures are compressed.
    if (bytes->size() > kPdfLimit) {
        toast(u"ملف PDF كبير — جرّب صفحة واحدة أو صورة"_s);
        co_return;
    }
    co_await _confirmAndSend(*bytes, true);
}

void AgentChatScreen::setDragOver(bool over)
{
    _dragOver = over;
    m_dropBanner->setVisible(over);
}

void AgentChatScreen::dragEnterEvent(QDragEnterEvent *event)
{
    // On entry it is known only that addresses are being dragged; whether they are usable files is
    // decided at the drop.
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
        setDragOver(true);
    }
}

void AgentChatScreen::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void AgentChatScreen::dragLeaveEvent(QDragLeaveEvent *event)
{
    QWidget::dragLeaveEvent(event);
    setDragOver(false);
}

void AgentChatScreen::dropEvent(QDropEvent *event)
{
    QList<QUrl> files;
    for (const QUrl &url : event->mimeData()->urls()) {
        // Web links can be dragged too, and only files on this machine are kept.
        if (url.isLocalFile())
            files.append(url);
    }
    // Accepted even with no usable file. _handleDrop still has to run then, to take the banner
    // away.
    event->acceptProposedAction();
    startDetached(_handleDrop(files), u"take a dropped invoice"_s);
}

QCoro::Task<void> AgentChatScreen::_handleDrop(QList<QUrl> files)
{
    // A drop is not followed by a leave event, so the banner has to be hidden here, before any of
    // the early returns.
    setDragOver(false);
    if (files.isEmpty())
        co_return;
    QPointer<AgentChatScreen> self(this);
    // Of several dropped files the first is taken and the rest are ignored.
    const QString path = files.first().toLocalFile();
    const QString name = QFileInfo(path).fileName().toLower();
    // The kind is told by the name's ending, already in lower case, so "SCAN.PDF" counts. A
    // picture is also decoded further down before it is sent.
    const bool isPdf = name.endsWith(u".pdf"_s);
    static const QStringList pictures{u".png"_s, u".jpg"_s, u".jpeg"_s, u".webp"_s, u".bmp"_s};
    const bool isPicture = std::any_of(pictures.begin(), pictures.end(), [&](const QString &e) { return name.endsWith(e); });
    if (!isPdf && !isPicture) {
        toast(u"أفلت صورة أو ملف PDF لفاتورة"_s);
        co_return;
    }
    const std::optional<QByteArray> read = readWhole(path);
    if (!read || read->isEmpty() || !isVisible())
        co_return;
    QByteArray bytes = *read;
    if (isPdf) {
        // The same limit and the same message as for a PDF chosen from the sheet.
        if (bytes.size() > kPdfLimit) {
            toast(u"ملف PDF كبير — جرّب صفحة واحدة أو صورة"_s);
            co_return;
        }
    } else {
        if (!decodesAsPicture(bytes)) {
            toast(u"تعذّر فتح الصورة"_s);
            co_return;
        }
        QByteArray compressed = co_await compressInvoiceOffThread(QByteArray(bytes));
        if (!self)
            co_return;
        bytes = compressed;
    }
    co_await _confirmAndSend(bytes, isPdf);
}

QCoro::Task<void> AgentChatScreen::_confirmAndSend(QByteArray bytes, bool isPdf)
{
    // One confirmation at a time, and one send for it.
    if (m_confirming || !m_controller)
        co_return;
    // Stays up through the upload and the send, not just while the dialog is open, so a second
    // file dropped meanwhile is ignored. It comes down after a refusal or once the send has
    // returned.
    m_confirming = true;
    QPointer<AgentChatScreen> self(this);
    // The dialog is a child of the page and dies with it, which is why it is held by a QPointer
    // and tested again after the wait.
    QPointer<InvoiceConfirmDialog> dialog = new InvoiceConfirmDialog(bytes, isPdf, this);
    dialog->open();
    // Deleted only once its answer is read: a dialog deleted on close would take the wait with it.
    const int answer = co_await qCoro(dialog.data(), &QDialog::finished);
    // The checkbox is read before the dialog is given up for deletion.
    const bool keep = dialog && dialog->keepCopy()->isChecked();
    if (dialog)
        dialog->deleteLater();
    if (!self)
        co_return;
    if (answer != QDialog::Accepted) {
        m_confirming = false;
        co_return;
    }
    std::optional<QString> url;
    // Uploaded only on request. A failed upload gives none, and the invoice is still sent, without
    // a link.
    if (keep)
        url = co_await _uploadInvoice(bytes, isPdf);
    if (!self)
        co_return;
    AgentChatController *controller = m_controller;
    // The type must match the bytes: a PDF arrives here unchanged, and both picture paths go
    // through compressInvoiceOffThread first.
    co_await controller->sendInvoice(QString::fromLatin1(bytes.toBase64()),
                                     isPdf ? u"application/pdf"_s : u"image/jpeg"_s, url);
    if (!self)
        co_return;
    m_confirming = false;
    m_list->_scrollToBottom();
}

QCoro::Task<std::optional<QString>> AgentChatScreen::_uploadInvoice(QByteArray bytes, bool isPdf)
{
    QString shopId;
    if (m_services.shop) {
        const ShopState state = m_services.shop->shopState();
        // The id is taken from a shop that is fully loaded; in any other state it stays empty and
        // no copy is stored.
        if (state.status == LoadStatus::loaded && state.shop)
            shopId = state.shop->id;
    }
    // Without a shop or a file store the copy is skipped with no message, unlike an upload that
    // was tried and failed.
    if (shopId.isEmpty() || !m_services.files)
        co_return std::nullopt;
    QPointer<AgentChatScreen> self(this);
    // For shop A7 a PDF goes to shops/A7/invoices/ under the current time in milliseconds, so
    // successive invoices do not share a name.
    const QString objectPath =
        u"shops/%1/invoices/%2.%3"_s.arg(shopId).arg(clock().now().toMillis()).arg(isPdf ? u"pdf"_s : u"jpg"_s);
    try {
        // Held in a local variable, so the second request does not read a member of a page that
        // may have closed during the first.
        CloudFileStore *files = m_services.files;
        co_await files->putData(objectPath, bytes, isPdf ? u"application/pdf"_s : u"image/jpeg"_s);
        const QUrl url = co_await files->downloadUrl(objectPath);
        // Only the store's own address goes into the message, never a path on this machine.
        const QString scheme = url.scheme().toLower();
        // Handled like a failed upload: the exception is caught right below, the user is told, and
        // the result is none.
        if (!url.isValid() || (scheme != u"https"_s && scheme != u"http"_s))
            throw std::runtime_error("not a download address");
        co_return url.toString(QUrl::FullyEncoded);
    } catch (...) {
        // No exception leaves this function, so _confirmAndSend can go on with the analysis
        // whatever happened to the copy.
        if (self)
            self->toast(u"تعذّر حفظ نسخة الفاتورة (التحليل راح يكمل)"_s);
        co_return std::nullopt;
    }
}

} // namespace norvale
