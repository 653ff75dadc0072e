/*
 * Builds the widgets of the installment dashboard out of plain values: the strip of four figures,
 * the alert box for late plans, the instructions for starting a new plan, and the card of a single
 * plan. The strip, box and instructions come from free functions that read their inputs once, so
 * new figures need a new widget. User actions leave through the callbacks passed in or, for a
 * card, through its tapped signal, and nothing here loads or changes a plan. Widgets are created
 * under the parent given by the caller, which then owns them through Qt's object tree. Object
 * names are set on the parts so that style rules and lookups can find them.
 */
#include "features/installments/presentation/installment_dashboard_views.h"

#include "shared/theme/material_icons.h"
#include "shared/utils/number_text.h"

#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QColor kRed(0xD3, 0x2F, 0x2F);
const QColor kBlue(0x19, 0x76, 0xD2);

// Plain text format matters because client and product names come through here: with Qt's
// automatic detection, a name containing markup would be rendered as rich text instead of being
// shown as typed. An empty name leaves the label without an object name.
QLabel *text(const QString &value, const QString &style, QWidget *parent, const QString &name = {})
{
    auto *label = new QLabel(value, parent);
    label->setStyleSheet(style);
    label->setTextFormat(Qt::PlainText);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

QLabel *circle(const QString &name, const QColor &fill, const QColor &ink, int size, QWidget *parent)
{
    auto *label = new QLabel(installment_views::initial(name), parent);
    label->setObjectName(u"planInitial"_s);
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(size, size);
    // The radius is half the side, so a 40 px square gets 20 px corners and is drawn as a disc.
    // The fill is written with its alpha because callers may pass a tinted colour, and the default
    // colour name would drop the transparency.
    label->setStyleSheet(QStringLiteral("background:%1; color:%2; font-weight:bold; border-radius:%3px;")
                             .arg(fill.name(QColor::HexArgb), ink.name())
                             .arg(size / 2));
    return label;
}

QColor statusColor(InstallmentStatus status)
{
    return QColor::fromRgba(installmentStatusColor(status));
}

// The colour is taken by value, so the caller's colour stays opaque. Alpha runs from 0 to 255: 40
// gives roughly a 16% wash of the colour.
QColor tint(QColor color, int alpha)
{
    color.setAlpha(alpha);
    return color;
}

// A column of the strip: icon, small label, value.
QWidget *statColumn(const QString &iconName, const QColor &color, const QString &label, const QString &value,
                    const QString &key, QWidget *parent)
{
    auto *column = new QFrame(parent);
    // The key ends up in two object names, one for the column and one for its value label. The
    // strip's highlight rule for overdue plans selects the column by this name, so the two must
    // stay in step.
    column->setObjectName(u"statColumn_"_s + key);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(6, 8, 6, 8);
    layout->setSpacing(2);
    layout->addWidget(MaterialIcons::label(iconName, color, 22, column), 0, Qt::AlignHCenter);
    QLabel *caption = text(label, u"color:#757575; font-size:12px;"_s, column);
    caption->setAlignment(Qt::AlignCenter);
    layout->addWidget(caption);
    QLabel *shown = text(value, u"color:#212121; font-size:15px; font-weight:bold;"_s, column, u"statValue_"_s + key);
    shown->setAlignment(Qt::AlignCenter);
    layout->addWidget(shown);
    return column;
}

// Stands in for a figure while there are no stats. The three grey blocks follow the icon, caption
// and value of a real column and keep the same margins, so the strip keeps a similar shape when
// the figures arrive.
QWidget *placeholderColumn(QWidget *parent)
{
    auto *column = new QWidget(parent);
    column->setObjectName(u"statPlaceholder"_s);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(6, 8, 6, 8);
    layout->setSpacing(6);
    const auto block = [column](int w, int h) {
        auto *bar = new QFrame(column);
        bar->setFixedSize(w, h);
        bar->setStyleSheet(u"background:#E0E0E0; border-radius:4px;"_s);
        return bar;
    };
    layout->addWidget(block(22, 22), 0, Qt::AlignHCenter);
    layout->addWidget(block(44, 10), 0, Qt::AlignHCenter);
    layout->addWidget(block(64, 14), 0, Qt::AlignHCenter);
    return column;
}

QFrame *separator(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setStyleSheet(u"color:#E0E0E0;"_s);
    return line;
}

// A small rounded chip with an icon and a text.
QFrame *chip(const QString &iconName, const QColor &color, QLabel *label, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setStyleSheet(QStringLiteral("QFrame { background:%1; border-radius:10px; }").arg(tint(color, 30).name(QColor::HexArgb)));
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(4);
    row->addWidget(MaterialIcons::label(iconName, color, 14, frame));
    // The label arrives with the caller's widget as its parent. From here the chip owns it, so a
    // pointer the caller keeps to it is valid only as long as the chip lives.
    label->setParent(frame);
    row->addWidget(label);
    return frame;
}

} // namespace

namespace installment_views {

// Gives the number only; the callers here append the currency text themselves.
QString amount(double value)
{
    return number_text::wholeGrouped(value);
}

QString initial(const QString &name)
{
    return name.isEmpty() ? u"?"_s : name.left(1);
}

QLabel *boldLabel(const QString &value, int pixelSize, QWidget *parent)
{
    return text(value, QStringLiteral("font-weight:bold; font-size:%1px; color:#212121;").arg(pixelSize), parent);
}

// Without stats all four columns are placeholders and isApproximate has no effect. Otherwise the
// order is active, overdue, due this month and remaining, each with the same stretch so they share
// the width evenly.
QWidget *buildStatsStrip(const std::optional<InstallmentStats> &stats, bool isApproximate, QWidget *parent)
{
    auto *strip = new QFrame(parent);
    strip->setObjectName(u"statsStrip"_s);
    strip->setStyleSheet(u"#statsStrip { background:white; border:1px solid #E0E0E0; border-radius:12px; }"_s);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(0);
    for (int i = 0; i < 4; ++i) {
        // A separator goes before each column but the first, which gives three lines between four
        // columns and none at the edges.
        if (i > 0)
            row->addWidget(separator(strip));
        if (!stats) {
            row->addWidget(placeholderColumn(strip), 1);
            continue;
        }
        QWidget *column = nullptr;
        switch (i) {
        case 0:
            column = statColumn(u"trending_up"_s, kBlue, u"نشطة"_s, QString::number(stats->activeCount), u"active"_s, strip);
            break;
        case 1:
            column = statColumn(u"warning"_s, kRed, u"متأخرة"_s, QString::number(stats->overdueCount), u"overdue"_s, strip);
            // The pink background appears only when something is overdue, so a count of 0 looks
            // like the other columns. Selecting by object name keeps the rule off the labels
            // inside.
            if (stats->overdueCount > 0)
                column->setStyleSheet(u"#statColumn_overdue { background:#FFEBEE; border-radius:8px; }"_s);
            break;
        case 2:
            column = statColumn(u"calendar_today"_s, QColor(0xF5, 0x7C, 0x00), u"هذا الشهر"_s,
                                amount(stats->dueThisMonth) + u" د.ع"_s, u"month"_s, strip);
            break;
        // The last column is the default branch rather than a case 3, so column is set on every
        // path before it is added to the row.
        default:
            column = statColumn(u"account_balance_wallet"_s, QColor(0x38, 0x8E, 0x3C), u"المستحق"_s,
                                amount(stats->totalRemaining) + u" د.ع"_s, u"remaining"_s, strip);
            if (isApproximate) {
                QLabel *note = text(u"(تقديري)"_s, u"color:#757575; font-size:11px; font-style:italic;"_s, column,
                                    u"statApproximate"_s);
                note->setAlignment(Qt::AlignCenter);
                // The column's layout is the vertical one made by statColumn, so the note lands
                // beneath the value.
                column->layout()->addWidget(note);
            }
            break;
        }
        row->addWidget(column, 1);
    }
    return strip;
}

// Shows the first three plans in the order given, so the caller decides which ones matter most.
// Both callbacks are copied into the button handlers and must hold a function, since calling an
// empty std::function throws.
QWidget *buildAlertBox(const QList<InstallmentPlan> &late, const InstallmentDashboardRules &rules,
                       const std::function<void()> &showAll,
                       const std::function<void(const InstallmentPlan &)> &openPlan, QWidget *parent)
{
    auto *box = new QFrame(parent);
    box->setObjectName(u"alertBox"_s);
    box->setStyleSheet(u"#alertBox { background:#FFF3F3; border:1px solid #FFCDD2; border-radius:12px; }"_s);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(12, 10, 12, 10);
    auto *head = new QHBoxLayout;
    head->addWidget(MaterialIcons::label(u"notifications_active"_s, kRed, 24, box));
    auto *titles = new QVBoxLayout;
    titles->addWidget(boldLabel(u"🔔 تنبيهات الأقساط المتأخرة"_s, 15, box));
    // Counts the whole list, not the rows below: with 5 late plans it says 5 while three rows are
    // drawn.
    titles->addWidget(text(QString::number(late.size()) + u" عميل متأخر عن الدفع"_s, u"color:#C62828;"_s, box,
                           u"alertCount"_s));
    head->addLayout(titles, 1);
    column->addLayout(head);

    // The template argument is spelled out because the literal 3 is an int and size() returns
    // qsizetype, so std::min could not deduce one type.
    for (qsizetype i = 0; i < std::min<qsizetype>(3, late.size()); ++i) {
        const InstallmentPlan &plan = late.at(i);
        auto *row = new QFrame(box);
        row->setObjectName(u"alertRow"_s);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        line->addWidget(circle(plan.clientName, kRed, Qt::white, 32, row));
        auto *who = new QVBoxLayout;
        who->addWidget(boldLabel(plan.clientName, 14, row));
        const int days = rules.daysLate(plan);
        // Below one day the text says today instead of a zero count: 0 reads "متأخر اليوم", 4
        // reads "متأخر 4 يوم".
        who->addWidget(text(u"متأخر "_s + (days < 1 ? u"اليوم"_s : QString::number(days) + u" يوم"_s),
                            u"color:#C62828; font-size:12px;"_s, row, u"alertLate"_s));
        line->addLayout(who, 1);
        line->addWidget(text(amount(plan.installmentAmount) + u" د.ع"_s, u"font-weight:bold;"_s, row));
        auto *call = new QToolButton(row);
        call->setObjectName(u"alertCall"_s);
        call->setIcon(MaterialIcons::icon(u"phone"_s, kBlue, 20));
        call->setToolTip(u"تواصل مع الزبون"_s);
        call->setAutoRaise(true);
        // The plan is captured by copy because the loop variable refers into the caller's list,
        // which may be gone by the time of the click. The button places no call itself; it hands
        // the plan to openPlan. With row as the context object, the connection ends when the row
        // is destroyed.
        QObject::connect(call, &QToolButton::clicked, row, [openPlan, plan] { openPlan(plan); });
        line->addWidget(call);
        column->addWidget(row);
    }
    // Exactly three plans already fit in the rows, so the button starts at four.
    if (late.size() > 3) {
        auto *all = new QPushButton(u"عرض الكل ("_s + QString::number(late.size()) + u")"_s, box);
        all->setObjectName(u"alertShowAll"_s);
        all->setFlat(true);
        all->setStyleSheet(u"color:#C62828; font-weight:bold;"_s);
        QObject::connect(all, &QPushButton::clicked, box, [showAll] { showAll(); });
        column->addWidget(all, 0, Qt::AlignLeading);
    }
    return box;
}

QWidget *_stepRow(int number, const QString &value, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(u"stepRow"_s);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    auto *badge = new QLabel(QString::number(number), row);
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(24, 24);
    badge->setStyleSheet(u"background:#1976D2; color:white; border-radius:12px; font-weight:bold;"_s);
    line->addWidget(badge);
    QLabel *said = text(value, u"font-size:14px;"_s, row, u"stepText"_s);
    said->setWordWrap(true);
    line->addWidget(said, 1);
    return row;
}

// Only explains how a plan is started from a sale; it creates none. The button runs close, so
// whoever shows this content decides how it is dismissed, and close must not be empty.
QWidget *buildNewPlanContent(const std::function<void()> &close, QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(u"newPlanContent"_s);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 12, 20, 20);
    column->setSpacing(10);
    column->addWidget(boldLabel(u"إنشاء خطة تقسيط"_s, 18, page));
    QLabel *lead = text(u"خطط التقسيط دائماً مرتبطة ببيعة محددة. لإنشاء خطة جديدة:"_s, u"color:#424242;"_s, page);
    lead->setWordWrap(true);
    column->addWidget(lead);
    const QStringList steps{u"افتح شاشة الكاشير وأضف المنتجات للسلة"_s,
                            u"اضغط زر \"بيع بالتقسيط\" الأزرق"_s,
                            u"اختر الزبون (موجود أو جديد)"_s,
                            u"حدد الدفعة المقدمة وعدد الأقساط"_s};
    for (int i = 0; i < steps.size(); ++i)
        column->addWidget(_stepRow(i + 1, steps.at(i), page));
    auto *info = new QFrame(page);
    info->setObjectName(u"newPlanInfo"_s);
    info->setStyleSheet(u"#newPlanInfo { background:#E3F2FD; border-radius:10px; }"_s);
    auto *infoRow = new QHBoxLayout(info);
    infoRow->addWidget(MaterialIcons::label(u"info"_s, kBlue, 20, info));
    QLabel *note = text(u"نفس الزبون يقدر يكون عنده عدة خطط أقساط بنفس الوقت — كل خطة مربوطة ببيعة منفصلة."_s,
                        u"color:#0D47A1;"_s, info);
    note->setWordWrap(true);
    infoRow->addWidget(note, 1);
    column->addWidget(info);
    auto *done = new QPushButton(u"فهمت"_s, page);
    done->setObjectName(u"newPlanDone"_s);
    done->setStyleSheet(u"background:#1976D2; color:white; padding:10px; border-radius:8px; font-weight:bold;"_s);
    QObject::connect(done, &QPushButton::clicked, page, [close] { close(); });
    column->addWidget(done);
    return page;
}

} // namespace installment_views

// Lateness is worked out once, in the initializer, and then picks the colour and icon of the date
// chip, so both always agree within a card. The rules object is also asked for the next due day.
InstallmentPlanCard::InstallmentPlanCard(const InstallmentPlan &plan, const InstallmentDashboardRules &rules,
                                         std::optional<double> effectiveRemaining, QWidget *parent)
    : QFrame(parent), m_plan(plan), m_late(rules.isLate(plan))
{
    setObjectName(u"planCard"_s);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(u"#planCard { background:white; border:1px solid #E0E0E0; border-radius:12px; }"_s);
    const QColor color = statusColor(plan.status);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);

    auto *top = new QHBoxLayout;
    top->addWidget(circle(plan.clientName, tint(color, 40), color, 40, this));
    auto *who = new QVBoxLayout;
    QLabel *name = installment_views::boldLabel(plan.clientName, 15, this);
    name->setObjectName(u"planClientName"_s);
    who->addWidget(name);
    who->addWidget(text(plan.productNames.join(u", "_s), u"color:#757575; font-size:12px;"_s, this, u"planProducts"_s));
    top->addLayout(who, 1);
    QLabel *status = text(installmentStatusLabel(plan.status),
                          QStringLiteral("background:%1; color:%2; border-radius:10px; padding:2px 10px;")
                              .arg(tint(color, 35).name(QColor::HexArgb), color.name()),
                          this, u"planStatus"_s);
    top->addWidget(status);
    column->addLayout(top);

    auto *middle = new QHBoxLayout;
    const int progress = InstallmentDashboardRules::progressPercent(plan);
    m_progress = text(u"التقدم "_s + QString::number(progress) + u"%"_s, u"font-size:12px;"_s, this, u"planProgress"_s);
    middle->addWidget(m_progress);
    auto *bar = new QProgressBar(this);
    bar->setRange(0, 100);
    // QProgressBar ignores a value outside its range, so an unclamped 120 would leave the bar
    // empty. Clamped, the bar is full, while the label beside it still shows the unclamped
    // percentage.
    bar->setValue(std::clamp(progress, 0, 100));
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    middle->addWidget(bar, 1);
    middle->addWidget(text(QString::number(plan.paidInstallments) + u"/"_s + QString::number(plan.numberOfInstallments),
                           u"font-size:12px;"_s, this, u"planCount"_s));
    column->addLayout(middle);

    auto *bottom = new QHBoxLayout;
    // An absent value means the remaining amount is not known yet and shows a grey ellipsis. The
    // test is on presence, not on the number, so a known remaining of 0 is still shown as an
    // amount.
    m_remaining = effectiveRemaining
                      ? text(installment_views::amount(*effectiveRemaining) + u" د.ع"_s, u"color:#2E7D32;"_s, this)
                      : text(u"…"_s, u"color:#BDBDBD;"_s, this);
    m_remaining->setObjectName(u"planRemaining"_s);
    bottom->addWidget(chip(u"payments"_s, QColor(0x2E, 0x7D, 0x32), m_remaining, this));
    // Day and month only, without padding or year: 5 March reads 5/3.
    m_date = text(rules.nextDueDay(plan).toString(u"d/M"_s), m_late ? u"color:#D32F2F;"_s : u"color:#1976D2;"_s, this);
    m_date->setObjectName(u"planDate"_s);
    bottom->addWidget(chip(m_late ? u"warning"_s : u"calendar_today"_s, m_late ? kRed : kBlue, m_date, this));
    bottom->addStretch();
    column->addLayout(bottom);
}

void InstallmentPlanCard::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    // Qt sends the release to the widget that took the press even if the pointer has moved away,
    // so the bounds check lets a user cancel a tap by dragging off the card. Other mouse buttons
    // do not count as a tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

} // namespace norvale
