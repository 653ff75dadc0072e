/*
 * Shows a shop's employees as a scrolling column of cards and follows a stream of employee lists.
 * The view holds one content widget at a time and swaps it through replaceContent(): first a
 * loading notice, then the cards, an empty state or a failure notice. Each delivered list rebuilds
 * the cards from scratch instead of patching them. Cards change no data: their menu entries emit
 * the employee they hold, and the view passes those signals on, so whoever listens to the view
 * decides what follows.
 */
#include "features/employees/presentation/employee_list_view.h"

#include "core/data/list_delta_stream.h"
#include "features/employees/presentation/employee_role_style.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/friendly_empty_state.h"
#include "shared/widgets/icon_label.h"
#include "shared/widgets/unified_loading.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcEmployeeList, "norvale.employees.list")

namespace norvale {

namespace {

const QString kFailure = u"صار خطأ — حاول مرة ثانية"_s;
// The kit's medium spacing around lists.
constexpr int kListSpacing = 16;

// The round avatar: white bold initials on the role's colour.
class InitialsAvatar : public QWidget {
public:
    InitialsAvatar(QString initials, QColor color, QWidget *parent) : QWidget(parent), m_initials(std::move(initials)), m_color(color)
    {
        setObjectName(u"employeeAvatar"_s);
        setFixedSize(44, 44);
        // The initials are painted, not held in a text widget, so a screen reader can learn them
        // only from this name.
        setAccessibleName(m_initials);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // No pen while the disc is drawn, or it would get an outline; the white pen set further
        // down is for the letters.
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(rect());
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(18);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, m_initials);
    }

private:
    QString m_initials;
    QColor m_color;
};

// The screens are right to left whatever the text: a Latin name or address starts at the right too.
void alignToStart(QLabel *label)
{
    // In a right-to-left widget Qt mirrors AlignRight to the left side. AlignAbsolute switches the
    // mirroring off, so right really means right.
    label->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
}

QWidget *iconRow(const QString &icon, QLabel *text, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(new IconLabel(icon, 16, QColor(0x75, 0x75, 0x75), row));
    // The label arrives as a child of the card. From here on the row owns it, so hiding or
    // deleting the row takes the icon and the text together.
    text->setParent(row);
    alignToStart(text);
    layout->addWidget(text, 1);
    return row;
}

} // namespace

// Takes the first letter of the first two words, in capitals: "ab cd ef" gives "AC" and " ab "
// gives "A". Empty parts are skipped, so double spaces do not count as words, and a name that is
// empty or only spaces gives "?".
QString _EmployeeCard::_getInitials(const QString &name)
{
    const QStringList words = name.trimmed().split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return u"?"_s;
    QString initials = words.first().left(1);
    if (words.size() > 1)
        initials += words.at(1).left(1);
    return initials.toUpper();
}

// The card keeps its own copy of the employee, and its signals send that copy: the state at the
// delivery the card was built from. It has no way to update itself; a newer list brings new cards.
_EmployeeCard::_EmployeeCard(Employee employee, QString shopId, QWidget *parent)
    : QFrame(parent), m_employee(std::move(employee)), m_shopId(std::move(shopId))
{
    setObjectName(u"employeeCard"_s);
    setStyleSheet(u"#employeeCard { background:white; border:1px solid #E0E0E0; border-radius:12px; }"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    row->addWidget(new InitialsAvatar(_getInitials(m_employee.name), employeeRoleColor(m_employee.role), this),
                   0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new QLabel(m_employee.name, this);
    name->setObjectName(u"employeeName"_s);
    name->setStyleSheet(u"font-weight:bold; font-size:16px;"_s);
    alignToStart(name);
    texts->addWidget(name);
    auto *role = new QLabel(employeeRoleLabel(m_employee.role), this);
    role->setObjectName(u"employeeRole"_s);
    role->setStyleSheet(u"color:#616161;"_s);
    texts->addWidget(iconRow(u"work"_s, role, this));
    // An absent and an empty address are treated alike: the whole row is left out, so no icon
    // stands without a text.
    if (m_employee.email && !m_employee.email->isEmpty()) {
        auto *email = new ElidedLabel(*m_employee.email, this);
        email->setObjectName(u"employeeEmail"_s);
        email->setStyleSheet(u"color:#616161;"_s);
        auto *emailRow = iconRow(u"email"_s, email, this);
        emailRow->setObjectName(u"employeeEmailRow"_s);
        texts->addWidget(emailRow);
    }
    row->addLayout(texts, 1);

    m_menu = new QMenu(this);
    m_menu->setObjectName(u"employeeCardMenu"_s);
    m_menu->setLayoutDirection(Qt::RightToLeft);
    QAction *sales = m_menu->addAction(MaterialIcons::icon(u"bar_chart"_s, QColor(0x19, 0x76, 0xD2), 20), u"تقرير المبيعات"_s);
    // The data identifies an entry without depending on its translated text. The connections below
    // use the action objects and do not read it.
    sales->setData(u"sales"_s);
    QAction *edit = m_menu->addAction(MaterialIcons::icon(u"edit"_s, QColor(0x61, 0x61, 0x61), 20), u"تعديل"_s);
    edit->setData(u"edit"_s);
    QAction *remove = m_menu->addAction(MaterialIcons::icon(u"delete"_s, QColor(0xD3, 0x2F, 0x2F), 20), u"حذف"_s);
    remove->setData(u"delete"_s);
    // A menu entry has no colour of its own; the whole menu's red would colour the other two.
    m_menu->setStyleSheet(u"QMenu { background:white; padding:4px; } QMenu::item { padding:8px 24px; }"
                          " QMenu::item:selected { background:#E3F2FD; color:#212121; }"_s);
    connect(sales, &QAction::triggered, this, [this] { Q_EMIT salesRequested(m_employee); });
    connect(edit, &QAction::triggered, this, [this] { Q_EMIT editRequested(m_employee); });
    connect(remove, &QAction::triggered, this, [this] { Q_EMIT deleteRequested(m_employee); });

    m_menuButton = new QToolButton(this);
    m_menuButton->setObjectName(u"employeeCardMenuButton"_s);
    m_menuButton->setIcon(MaterialIcons::icon(u"more_vert"_s, QColor(0x61, 0x61, 0x61), 22));
    m_menuButton->setAutoRaise(true);
    // The button has no action of its own, so a single click opens the menu straight away.
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    // setMenu does not take ownership; the menu lives as long as the card because the card is its
    // parent.
    m_menuButton->setMenu(m_menu);
    // Hides the small arrow Qt adds to a button with a menu, since the three-dots icon already
    // says it.
    m_menuButton->setStyleSheet(u"QToolButton::menu-indicator { image:none; }"_s);
    row->addWidget(m_menuButton, 0, Qt::AlignVCenter);
}

_EmployeeListView::_EmployeeListView(std::shared_ptr<ListDeltaStream<Employee>> employees, QString shopId, QWidget *parent)
    : QWidget(parent), m_employees(std::move(employees)), m_shopId(std::move(shopId))
{
    setObjectName(u"employeeListView"_s);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);

    auto *loading = new QWidget(this);
    loading->setObjectName(u"employeeListLoading"_s);
    auto *loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addStretch();
    auto *spinner = new UnifiedLoading(loading);
    spinner->setFixedHeight(64);
    loadingColumn->addWidget(spinner);
    auto *loadingText = new QLabel(kLoadingText, loading);
    loadingText->setAlignment(Qt::AlignCenter);
    loadingColumn->addWidget(loadingText);
    loadingColumn->addStretch();
    // Goes in before the stream is touched, so the view has something to show until the first list
    // or error arrives.
    replaceContent(loading);

    // A null stream counts as a failure. The early return matters, because the code below calls
    // through the pointer.
    if (!m_employees) {
        showFailure();
        return;
    }
    m_subscription = m_employees->listen(
        this, [this](const QList<Employee> &list) { showList(list); },
        [this](std::exception_ptr error) {
            // An exception_ptr can be looked into only by rethrowing it. The second handler covers
            // exceptions that are not std::exception and would otherwise escape from this
            // callback. In both cases the cause goes to the log and the screen shows the general
            // notice.
            try {
                std::rethrow_exception(error);
            } catch (const std::exception &e) {
                qCWarning(lcEmployeeList) << "employees of" << m_shopId << "unreadable:" << e.what();
            } catch (...) {
                qCWarning(lcEmployeeList) << "employees of" << m_shopId << "unreadable";
            }
            showFailure();
        });
    // A list the stream already holds replaces the loading notice at once, without waiting for the
    // next change.
    if (const auto &latest = m_employees->latest())
        showList(*latest);
}

void _EmployeeListView::replaceContent(QWidget *content)
{
    // deleteLater leaves the old content alive until control is back in the event loop, so a swap
    // set off from a handler of one of its own widgets does not destroy that widget in mid-call.
    if (m_content)
        m_content->deleteLater();
    // The pointers refer to cards inside the old content and would dangle once it is deleted.
    m_cards.clear();
    m_content = content;
    m_column->addWidget(content);
}

void _EmployeeListView::showFailure()
{
    auto *failure = new QWidget(this);
    failure->setObjectName(u"employeeListError"_s);
    auto *column = new QVBoxLayout(failure);
    column->addStretch();
    column->addWidget(new IconLabel(u"error"_s, 48, QColor(0xD3, 0x2F, 0x2F), failure), 0, Qt::AlignHCenter);
    auto *text = new QLabel(kFailure, failure);
    text->setObjectName(u"employeeListErrorText"_s);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    column->addStretch();
    replaceContent(failure);
}

void _EmployeeListView::showList(const QList<Employee> &employees)
{
    // An empty list is a valid answer, not a failure: it gets an invitation to add someone, whose
    // button emits addRequested.
    if (employees.isEmpty()) {
        auto *empty = new FriendlyEmptyState(
            {u"🧑‍💼"_s, kEmptyTitle, u"ابدأ بإضافة موظفيك لتتبع مبيعاتهم وإدارة الصلاحيات"_s, u"إضافة موظف الآن"_s,
             [this] { Q_EMIT addRequested(); }, false},
            this);
        empty->setObjectName(u"employeeListEmpty"_s);
        replaceContent(empty);
        return;
    }
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"employeeListScroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *inner = new QWidget(scroll);
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(kListSpacing, kListSpacing, kListSpacing, kListSpacing);
    column->setSpacing(12);
    QList<_EmployeeCard *> cards;
    // Cards appear in the order of the delivered list; nothing is sorted or filtered here. Each
    // card's three signals are connected directly to the view's signals of the same name.
    for (const Employee &employee : employees) {
        auto *card = new _EmployeeCard(employee, m_shopId, inner);
        connect(card, &_EmployeeCard::salesRequested, this, &_EmployeeListView::salesRequested);
        connect(card, &_EmployeeCard::editRequested, this, &_EmployeeListView::editRequested);
        connect(card, &_EmployeeCard::deleteRequested, this, &_EmployeeListView::deleteRequested);
        column->addWidget(card);
        cards.append(card);
    }
    // Keeps a few cards at the top at their natural height instead of spreading them over the
    // whole view.
    column->addStretch();
    scroll->setWidget(inner);
    replaceContent(scroll);
    // Must come after replaceContent(), which clears m_cards; set earlier, the new cards would be
    // lost from the list at once.
    m_cards = cards;
}

} // namespace norvale
