/*
 * Draws one bundle as a fixed set of labels and turns mouse events into a quick add, a details
 * request or a tooltip. The labels are filled once in the constructor, so a changed bundle or
 * price needs a new card. A left press starts the long-press timer, and whichever comes first
 * decides the outcome: the timeout asks for the details, a release before it adds the bundle. The
 * hover timer runs apart from this, started on enter and stopped on leave.
 */
#include "features/pos/presentation/widgets/pos_composite_card.h"

#include "features/pos/presentation/widgets/pos_palette.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/iraqi_formatter.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

QString componentName(const CompositeComponent &component)
{
    // A component whose name is missing or empty is shown under a generic word, so the summary and
    // the tooltip have no blank entries.
    return component.componentName && !component.componentName->isEmpty() ? *component.componentName : u"منتج"_s;
}

} // namespace

PosCompositeCard::PosCompositeCard(CompositeProduct composite, double priceIqd, std::function<void()> onQuickAdd,
                                   std::function<void()> onShowDetails, QWidget *parent)
    : QFrame(parent), m_composite(std::move(composite)), m_price(priceIqd), m_onQuickAdd(std::move(onQuickAdd)),
      m_onShowDetails(std::move(onShowDetails)), m_longPress(new QTimer(this)), m_hover(new QTimer(this))
{
    setObjectName(u"posCompositeCard"_s);
    setCursor(Qt::PointingHandCursor);
    const PosPalette palette;
    const QString purple = PosPalette::css(PosPalette::purple());
    // The object names in the selectors matter: QLabel is itself a QFrame, so a plain QFrame rule
    // would draw the card's border around each label too. %2 is used twice, for the card's border
    // and for the fill of the badge and the chip.
    setStyleSheet(u"QFrame#posCompositeCard { background:%1; border:1.5px solid %2; border-radius:12px; }"
                  " QLabel { border:none; background:transparent; color:%3; }"
                  " QWidget#compositeTop { background:%4; border-radius:10px; }"
                  " QLabel#compositeBadge, QLabel#compositeChip { background:%2; color:white; border-radius:8px; padding:2px 8px;"
                  " font-size:12px; }"
                  " QLabel#compositeChip { padding:1px 8px; font-size:11px; }"
                  " QLabel#compositeName { font-weight:bold; font-size:14px; }"
                  " QLabel#compositeSummary { color:%5; font-size:12px; }"
                  " QLabel#compositePrice { color:%6; font-weight:bold; }"_s.arg(
                      PosPalette::css(palette.card()), purple, PosPalette::css(palette.text()),
                      PosPalette::css(withOpacity(PosPalette::purple(), 0.12)), PosPalette::css(palette.muted()),
                      PosPalette::css(palette.accent())));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    auto *top = new QWidget(this);
    top->setObjectName(u"compositeTop"_s);
    auto *topLayout = new QVBoxLayout(top);
    auto *gift = new QLabel(top);
    gift->setPixmap(MaterialIcons::icon(u"card_giftcard"_s, PosPalette::purple(), 44).pixmap(44, 44));
    gift->setAlignment(Qt::AlignCenter);
    auto *badge = new QLabel(QString::number(m_composite.components.size()) + u" منتجات"_s, top);
    badge->setObjectName(u"compositeBadge"_s);
    badge->setAlignment(Qt::AlignCenter);
    topLayout->addStretch();
    topLayout->addWidget(gift);
    topLayout->addWidget(badge, 0, Qt::AlignCenter);
    topLayout->addStretch();
    // Stretch 1 gives the spare height to the picture area, while the name, summary and price rows
    // keep their own heights.
    column->addWidget(top, 1);
    auto *name = new QLabel(m_composite.name, this);
    name->setObjectName(u"compositeName"_s);
    column->addWidget(name);
    const QString summary = componentSummary();
    // A bundle without components gets no summary line at all, rather than an empty one that takes
    // up space.
    if (!summary.isEmpty()) {
        auto *line = new QLabel(this);
        line->setObjectName(u"compositeSummary"_s);
        line->setText(line->fontMetrics().elidedText(summary, Qt::ElideRight, 180));
        line->setToolTip(QString());
        column->addWidget(line);
    }
    auto *row = new QHBoxLayout;
    auto *chip = new QLabel(u"📦 باقة"_s, this);
    chip->setObjectName(u"compositeChip"_s);
    auto *price = new QLabel(priceText(), this);
    price->setObjectName(u"compositePrice"_s);
    row->addWidget(chip);
    row->addStretch();
    row->addWidget(price);
    column->addLayout(row);

    m_longPress->setSingleShot(true);
    m_longPress->setInterval(kLongPressMs);
    connect(m_longPress, &QTimer::timeout, this, [this] {
        // Set before the callback runs, so a release handled while the callback is still busy
        // already finds the press used up.
        m_longPressed = true;
        if (m_onShowDetails)
            m_onShowDetails();
    });
    m_hover->setSingleShot(true);
    m_hover->setInterval(kTooltipDelayMs);
    connect(m_hover, &QTimer::timeout, this, [this] {
        QToolTip::showText(mapToGlobal(QPoint(width() / 2, 0)), tooltipText(), this);
    });
}

QString PosCompositeCard::componentSummary() const
{
    const QList<CompositeComponent> &components = m_composite.components;
    if (components.isEmpty())
        return {};
    QStringList names;
    // Names at most three components but counts them all: five give "5", three names and an
    // ellipsis, while exactly three give no ellipsis.
    for (qsizetype i = 0; i < std::min<qsizetype>(3, components.size()); ++i)
        names.append(componentName(components.at(i)));
    return QString::number(components.size()) + u" منتجات: "_s + names.join(u"، "_s)
           + (components.size() > 3 ? u"…"_s : QString());
}

QString PosCompositeCard::componentNames() const
{
    QStringList lines;
    // Unlike the summary, this lists the components without a limit and with their quantities.
    for (const CompositeComponent &component : m_composite.components)
        lines.append(componentName(component) + u" × "_s + QString::number(component.quantity));
    return lines.join(u'\n');
}

QString PosCompositeCard::tooltipText() const
{
    return u"المكونات:\n"_s + componentNames();
}

QString PosCompositeCard::priceText() const
{
    return IraqiFormatter::formatIqd(m_price);
}

void PosCompositeCard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Clears the mark of an earlier long press; without this, no later tap on the card would
        // add. A double click's second press also arrives here through QWidget's default handler,
        // so two quick taps add twice.
        m_longPressed = false;
        m_longPress->start();
    }
    event->accept();
}

void PosCompositeCard::mouseReleaseEvent(QMouseEvent *event)
{
    // Has to be read before stop(), which would make it false in every case. Released after 200 ms
    // the timer is still active and this is a tap; after 700 ms it has fired at 500 and the
    // release does nothing more.
    const bool wasPending = m_longPress->isActive();
    m_longPress->stop();
    event->accept();
    if (event->button() != Qt::LeftButton || m_longPressed || !wasPending)
        return;
    // Sliding off the card before letting go cancels the tap, as with a button.
    if (rect().contains(event->position().toPoint()) && m_onQuickAdd)
        m_onQuickAdd();
}

void PosCompositeCard::enterEvent(QEnterEvent *event)
{
    m_hover->start();
    QFrame::enterEvent(event);
}

void PosCompositeCard::leaveEvent(QEvent *event)
{
    m_hover->stop();
    // Stopping the timer here also cancels the tap, because the release then finds nothing
    // pending.
    m_longPress->stop();
    QFrame::leaveEvent(event);
}

} // namespace norvale
