/*
 * Shows the loyalty programme's settings, members and statistics on three tabs, with a plain
 * notice as the fallback for when the feature is off. build() creates the lasting frame once: app
 * bar, tab bar, three scroll areas and a spinner page. The contents of the scroll areas are thrown
 * away and rebuilt by redraw() on each stateChanged of the controller, so no pointer to a widget
 * in them may be kept across a change. Loading and the on/off switch reach the controller as
 * detached tasks. build() must run before the first redraw(), which fills the areas it makes.
 */
#include "features/loyalty/presentation/loyalty_screen.h"

#include "core/base/async.h"
#include "features/loyalty/application/loyalty_controller.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/features/feature_gate.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/number_text.h"
#include "shared/widgets/loading_spinner.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QColor kPurple(0x7B, 0x1F, 0xA2);
const QColor kGrey(0x9E, 0x9E, 0x9E);
// By property, not by name: a card keeps its look when a caller names it.
const QString kCardStyle =
    u"QFrame[loyaltyCard=\"true\"] { background:white; border:1px solid #E0E0E0; border-radius:12px; }"_s;

// Wrapping is on by default so that long names break instead of widening the page; a caller that
// needs one line turns it off again, as the tier chips do.
QLabel *textLabel(const QString &text, const QString &style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(style);
    label->setWordWrap(true);
    return label;
}

// The property is set before the style sheet because Qt does not re-evaluate a property selector
// when the property changes later. The selector needs it: QLabel is a QFrame too, and a bare
// QFrame rule would draw a border round the labels inside the card.
QFrame *card(QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setProperty("loyaltyCard", true);
    frame->setStyleSheet(kCardStyle);
    return frame;
}

// A centred picture, a line and an optional grey line below it: the empty states.
QWidget *emptyState(const QString &icon, const QString &text, const QString &hint, QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *column = new QVBoxLayout(page);
    column->addStretch();
    QLabel *picture = MaterialIcons::label(icon, kGrey, 72, page);
    column->addWidget(picture, 0, Qt::AlignHCenter);
    QLabel *line = textLabel(text, u"font-size:18px; color:#616161;"_s, page);
    line->setAlignment(Qt::AlignCenter);
    column->addWidget(line);
    if (!hint.isEmpty()) {
        QLabel *grey = textLabel(hint, u"font-size:14px; color:#9E9E9E;"_s, page);
        grey->setAlignment(Qt::AlignCenter);
        column->addWidget(grey);
    }
    column->addStretch();
    return page;
}

// A member without a name still gets a visible mark in the circle.
QString avatarLetter(const QString &name)
{
    return name.isEmpty() ? u"?"_s : name.left(1);
}

// A radius of half the side turns the square label into a circle: size 40 gives a 20px radius and
// a 20px letter.
QLabel *avatar(const QString &name, int size, QWidget *parent)
{
    auto *circle = new QLabel(avatarLetter(name), parent);
    circle->setObjectName(u"loyaltyAvatar"_s);
    circle->setAlignment(Qt::AlignCenter);
    circle->setFixedSize(size, size);
    circle->setStyleSheet(QStringLiteral("background:#E1BEE7; color:#4A148C; font-weight:bold; font-size:%1px;"
                                         " border-radius:%2px;")
                              .arg(size / 2)
                              .arg(size / 2));
    return circle;
}

// Returns the page and hands its layout back through `column`, which the caller fills. The caller
// also ends it with a stretch, so that short content stays at the top of the scroll area.
QWidget *scrollingColumn(QWidget *parent, QVBoxLayout *&column)
{
    auto *page = new QWidget(parent);
    column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    return page;
}

} // namespace

LoyaltyScreen::LoyaltyScreen(ProviderContainer &container, QWidget *parent)
    : LoyaltyScreen(container.read(loyaltyControllerProvider), container.read(currentShopSourceProvider), parent)
{
}

// The order matters: build() makes the scroll areas that redraw() fills, and the explicit redraw()
// shows the state the controller already holds, for which no signal will come. The timer has this
// screen as its context object, so the load is dropped if the screen is destroyed first.
LoyaltyScreen::LoyaltyScreen(std::shared_ptr<LoyaltyController> controller, std::shared_ptr<CurrentShopSource> shop,
                             QWidget *parent)
    : QWidget(parent), m_controller(std::move(controller)), m_shop(std::move(shop))
{
    setObjectName(u"loyaltyScreen"_s);
    // Child widgets inherit the direction, so the first item added to a row stands at the right:
    // the avatar in a member card, the icon in a settings row.
    setLayoutDirection(Qt::RightToLeft);
    build();
    connect(m_controller.get(), &LoyaltyController::stateChanged, this, &LoyaltyScreen::redraw);
    redraw();
    // After the first frame, whether the feature is on or not: the gate only decides what shows.
    QTimer::singleShot(0, this, &LoyaltyScreen::_loadData);
}

LoyaltyScreen::~LoyaltyScreen() = default;

void LoyaltyScreen::build()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    // Makes one bar for the content and one for the fallback, since a widget can sit in just one
    // parent. The style is bound to the object name, so the purple background is not applied to
    // the labels and tabs inside the bar.
    const auto appBar = [](QWidget *parent) {
        auto *bar = new QFrame(parent);
        bar->setObjectName(u"loyaltyAppBar"_s);
        bar->setStyleSheet(u"#loyaltyAppBar { background:#7B1FA2; }"_s);
        auto *row = new QVBoxLayout(bar);
        row->setContentsMargins(16, 12, 16, 0);
        auto *title = new QLabel(kTitle, bar);
        title->setObjectName(u"loyaltyTitle"_s);
        title->setStyleSheet(u"color:white; font-size:20px; font-weight:bold;"_s);
        row->addWidget(title);
        return bar;
    };

    auto *fallback = new QWidget(this);
    auto *fallbackColumn = new QVBoxLayout(fallback);
    fallbackColumn->setContentsMargins(0, 0, 0, 0);
    QFrame *fallbackBar = appBar(fallback);
    // This bar has no tabs below its title, so it gets a bottom margin of 12; the content's bar
    // keeps 0 and its tabs reach the lower edge.
    fallbackBar->layout()->setContentsMargins(16, 12, 16, 12);
    fallbackColumn->addWidget(fallbackBar);
    auto *offText = new QLabel(kFeatureOff, fallback);
    offText->setObjectName(u"loyaltyFeatureOffText"_s);
    offText->setAlignment(Qt::AlignCenter);
    fallbackColumn->addWidget(offText, 1);

    auto *content = new QWidget(this);
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(0);
    QFrame *bar = appBar(content);
    m_tabs = new QTabBar(bar);
    m_tabs->setObjectName(u"loyaltyTabs"_s);
    m_tabs->setExpanding(true);
    m_tabs->setDrawBase(false);
    m_tabs->setStyleSheet(u"QTabBar::tab { color:#E1BEE7; background:transparent; padding:10px; font-size:15px; }"
                          " QTabBar::tab:selected { color:white; border-bottom:3px solid white; }"_s);
    // The order of the tabs is the order of the pages: showPage() uses the tab's index to pick
    // from m_tabPages, and redraw() fills these with settings, members and statistics at 0, 1 and
    // 2. A new or moved tab has to change in all of these places.
    m_tabs->addTab(MaterialIcons::icon(u"settings"_s, Qt::white, 20), u"الإعدادات"_s);
    m_tabs->addTab(MaterialIcons::icon(u"people"_s, Qt::white, 20), u"الأعضاء"_s);
    m_tabs->addTab(MaterialIcons::icon(u"analytics"_s, Qt::white, 20), u"الإحصائيات"_s);
    bar->layout()->addWidget(m_tabs);
    contentColumn->addWidget(bar);

    m_pages = new QStackedWidget(content);
    // `page` is a reference to the array's slot, so the assignment fills m_tabPages itself. The
    // areas stay for the life of the screen; redraw() exchanges just the widget inside each.
    for (QScrollArea *&page : m_tabPages) {
        page = new QScrollArea(m_pages);
        page->setWidgetResizable(true);
        page->setFrameShape(QFrame::NoFrame);
        m_pages->addWidget(page);
    }
    m_tabPages[settingsTab]->setObjectName(u"loyaltySettingsPage"_s);
    m_tabPages[membersTab]->setObjectName(u"loyaltyMembersPage"_s);
    m_tabPages[statsTab]->setObjectName(u"loyaltyStatsPage"_s);
    // The spinner is a fourth page of the same stack, outside m_tabPages, so no tab index leads to
    // it.
    m_spinner = new QWidget(m_pages);
    m_spinner->setObjectName(u"loyaltySpinner"_s);
    auto *spinnerColumn = new QVBoxLayout(m_spinner);
    auto *spinner = new LoadingSpinner(m_spinner);
    spinner->setColor(kPurple);
    spinnerColumn->addWidget(spinner, 0, Qt::AlignCenter);
    m_pages->addWidget(m_spinner);
    contentColumn->addWidget(m_pages, 1);
    // Connected after the tabs and pages exist: adding the first tab to a QTabBar already emits
    // currentChanged, and showPage() would then use m_pages before it is created.
    connect(m_tabs, &QTabBar::currentChanged, this, &LoyaltyScreen::showPage);

    m_gate = new FeatureGate(m_shop.get(), AppFeature::loyalty, content, fallback, false, this);
    column->addWidget(m_gate);
}

QWidget *LoyaltyScreen::page(Tab tab) const
{
    return m_tabPages[tab];
}

QWidget *LoyaltyScreen::currentPage() const
{
    return m_pages->currentWidget();
}

// Loading wins over the chosen tab. The tab bar keeps its selection meanwhile, so the redraw that
// follows the end of loading returns to the same tab; switching tabs while loading leaves the
// spinner in place.
void LoyaltyScreen::showPage()
{
    m_pages->setCurrentWidget(m_controller->state().isLoading ? m_spinner : m_tabPages[m_tabs->currentIndex()]);
}

// Rebuilds all three pages from one copy of the state, so they agree with one another even though
// just one is visible. showPage() comes last because the loading flag may have changed too.
void LoyaltyScreen::redraw()
{
    const LoyaltyState state = m_controller->state();
    QWidget *built[3] = {_buildSettingsTab(state), _buildMembersTab(state), _buildStatsTab(state)};
    for (int i = 0; i < 3; ++i) {
        // The old page may be the sender of the change (the switch): it goes once its signal is over.
        if (QWidget *old = m_tabPages[i]->takeWidget())
            old->deleteLater();
        // The scroll area becomes the owner of the new page, which was built without a parent. The
        // old page had to be taken out first: setWidget() deletes a widget it still holds at once,
        // even in the middle of that widget's own signal.
        m_tabPages[i]->setWidget(built[i]);
    }
    showPage();
}

// Without a current shop there is nothing to load, and the screen keeps showing the state it has.
// Otherwise the load runs detached, and its result is drawn when the controller emits
// stateChanged.
void LoyaltyScreen::_loadData()
{
    const std::optional<QString> shopId = currentShopId(m_shop.get());
    if (!shopId)
        return;
    startDetached(m_controller->loadProgram(*shopId), u"load the loyalty programme"_s);
}

// Runs when the user flips the switch. The save takes the programme's name, rates and minimum as
// well, so these are passed on as held and just the active flag is new. The box has already
// changed on screen by now, which is why the early exit must draw it again.
void LoyaltyScreen::_toggleProgram(bool value)
{
    const std::optional<QString> shopId = currentShopId(m_shop.get());
    const std::optional<LoyaltyProgram> &held = m_controller->state().program;
    if (!shopId || !held) {
        redraw();  // the switch goes back to the held value
        return;
    }
    startSave(m_controller->saveProgram(*shopId, held->name, held->pointsPerDinar, held->dinarPerPoint,
                                        held->minPointsToRedeem, value),
              u"switch the loyalty programme"_s);
}

// Wraps the save in a task without a result for startDetached(), so the returned bool is dropped
// here. The task is passed as a parameter, not captured: parameters are kept in the coroutine's
// frame, while a lambda's captures would be gone once `run` leaves scope and the save is still
// pending.
void LoyaltyScreen::startSave(QCoro::Task<bool> save, const QString &what)
{
    auto run = [](QCoro::Task<bool> task) -> QCoro::Task<void> { co_await std::move(task); };
    startDetached(run(std::move(save)), what);
}

// ---- settings ----

QWidget *LoyaltyScreen::_buildSettingsTab(const LoyaltyState &state)
{
    // No programme stored yet: the tab offers the setup button in place of the settings. The pages
    // start without a parent because redraw() places them in their scroll areas.
    if (!state.program) {
        QWidget *empty = emptyState(u"card_giftcard"_s, u"لم يتم إعداد برنامج الولاء بعد"_s, QString(), nullptr);
        auto *setup = new QPushButton(MaterialIcons::icon(u"add"_s, Qt::white, 20), u"إعداد البرنامج"_s, empty);
        setup->setObjectName(u"loyaltySetupButton"_s);
        setup->setStyleSheet(u"background:#7B1FA2; color:white; padding:10px 20px; border-radius:8px; font-size:15px;"_s);
        // Position 3 is right after the line of text and before the closing stretch, because this
        // empty state is made without a hint. With a hint, the button would land between the two
        // texts.
        static_cast<QVBoxLayout *>(empty->layout())->insertWidget(3, setup, 0, Qt::AlignHCenter);
        connect(setup, &QPushButton::clicked, this, [this] { _showSetupDialog(std::nullopt); });
        return empty;
    }
    const LoyaltyProgram &program = *state.program;
    QVBoxLayout *column = nullptr;
    QWidget *page = scrollingColumn(nullptr, column);

    QFrame *status = card(page);
    auto *statusRow = new QHBoxLayout(status);
    statusRow->addWidget(program.isActive ? MaterialIcons::label(u"check_circle"_s, QColor(0x43, 0xA0, 0x47), 36, status)
                                          : MaterialIcons::label(u"pause_circle"_s, QColor(0xFB, 0x8C, 0x00), 36, status));
    auto *names = new QVBoxLayout;
    QLabel *name = textLabel(program.name, u"font-size:18px; font-weight:bold;"_s, status);
    name->setObjectName(u"loyaltyProgramName"_s);
    names->addWidget(name);
    QLabel *statusText = textLabel(program.isActive ? u"نشط"_s : u"متوقف"_s, u"color:#757575;"_s, status);
    statusText->setObjectName(u"loyaltyStatusText"_s);
    names->addWidget(statusText);
    statusRow->addLayout(names, 1);
    auto *toggle = new QCheckBox(status);
    toggle->setObjectName(u"loyaltyActiveSwitch"_s);
    toggle->setChecked(program.isActive);
    // Connected after setChecked(), so drawing an active programme does not emit toggled and start
    // a save on every redraw.
    connect(toggle, &QCheckBox::toggled, this, &LoyaltyScreen::_toggleProgram);
    statusRow->addWidget(toggle);
    column->addWidget(status);

    QFrame *config = card(page);
    auto *configColumn = new QVBoxLayout(config);
    configColumn->addWidget(textLabel(u"إعدادات النقاط"_s, u"font-size:16px; font-weight:bold;"_s, config));
    // The rate is shown with its decimals, as a rate such as 0.5 is valid and would lose its
    // meaning when rounded; the value of a point is shown as a whole amount of dinars.
    configColumn->addWidget(_buildConfigRow(u"add_circle_outline"_s, kRateLabel,
                                            number_text::shortest(program.pointsPerDinar), config));
    configColumn->addWidget(_buildConfigRow(u"payments"_s, u"قيمة كل نقطة"_s,
                                            number_text::wholeGrouped(program.dinarPerPoint) + u" د.ع"_s, config));
    configColumn->addWidget(_buildConfigRow(u"low_priority"_s, u"الحد الأدنى للاستبدال"_s,
                                            QString::number(program.minPointsToRedeem) + u" نقطة"_s, config));
    column->addWidget(config);

    // Without tiers the whole card is left out, heading included. Otherwise the rows follow the
    // stored order, which need not be the order of their thresholds.
    if (!program.tiers.isEmpty()) {
        QFrame *tiers = card(page);
        tiers->setProperty("tiers", true);
        auto *tierColumn = new QVBoxLayout(tiers);
        tierColumn->addWidget(textLabel(u"مستويات العضوية"_s, u"font-size:16px; font-weight:bold;"_s, tiers));
        for (const LoyaltyTier &tier : program.tiers)
            tierColumn->addWidget(_buildTierRow(tier, tiers));
        column->addWidget(tiers);
    }

    auto *edit = new QPushButton(MaterialIcons::icon(u"edit"_s, kPurple, 20), u"تعديل الإعدادات"_s, page);
    edit->setObjectName(u"loyaltyEditButton"_s);
    edit->setStyleSheet(u"border:1px solid #7B1FA2; color:#7B1FA2; padding:10px; border-radius:8px; background:white;"_s);
    // The programme is read from the controller at the click. `program` refers to redraw()'s local
    // copy of the state, which no longer exists by then, so it must not be captured by reference.
    connect(edit, &QPushButton::clicked, this, [this] { _showSetupDialog(m_controller->state().program); });
    column->addWidget(edit);
    column->addStretch();
    return page;
}

// The label takes all the spare width, which pushes the value to the far end of the row and lines
// the values up from row to row.
QWidget *LoyaltyScreen::_buildConfigRow(const QString &icon, const QString &label, const QString &value,
                                        QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(u"loyaltyConfigRow"_s);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->addWidget(MaterialIcons::label(icon, kPurple, 22, row));
    layout->addWidget(textLabel(label, QString(), row), 1);
    QLabel *shown = textLabel(value, u"font-weight:bold;"_s, row);
    shown->setObjectName(u"loyaltyConfigValue"_s);
    layout->addWidget(shown);
    return row;
}

QWidget *LoyaltyScreen::_buildTierRow(const LoyaltyTier &tier, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(u"loyaltyTierRow"_s);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->addWidget(MaterialIcons::label(u"workspace_premium"_s, kPurple, 24, row));
    auto *names = new QVBoxLayout;
    names->addWidget(textLabel(tier.name, u"font-weight:bold;"_s, row));
    names->addWidget(textLabel(QString::number(tier.minPoints) + u"+ نقطة"_s, u"color:#9E9E9E;"_s, row));
    layout->addLayout(names, 1);
    // Adds a small badge at the end of the row. Wrapping is switched off again because the names
    // beside it take the spare width and could squeeze the badge onto two lines.
    const auto chip = [row, layout](const QString &text) {
        QLabel *label = textLabel(text, u"background:#F3E5F5; color:#6A1B9A; border-radius:10px; padding:2px 8px;"_s, row);
        label->setObjectName(u"loyaltyTierChip"_s);
        label->setWordWrap(false);
        layout->addWidget(label);
    };
    // A badge appears just where the tier differs from the defaults: a multiplier of 1.5 shows
    // "1.5x", while 1 or less shows nothing. The discount below likewise needs to be above 0.
    if (tier.multiplier > 1)
        chip(number_text::shortest(tier.multiplier) + u"x"_s);
    if (tier.discountPercent > 0)
        chip(number_text::shortest(tier.discountPercent) + u"% خصم"_s);
    return row;
}

// ---- members ----

QWidget *LoyaltyScreen::_buildMembersTab(const LoyaltyState &state)
{
    // The hint tells the user that members join by buying, as this tab has no button to add one.
    if (state.accounts.isEmpty())
        return emptyState(u"people"_s, u"لا يوجد أعضاء مسجلين"_s, u"يتم تسجيل الزبائن تلقائياً عند الشراء"_s, nullptr);
    QVBoxLayout *column = nullptr;
    QWidget *page = scrollingColumn(nullptr, column);
    column->setSpacing(8);
    // Cards appear in the order in which the state holds the accounts; nothing is sorted here.
    for (const LoyaltyAccount &account : state.accounts)
        column->addWidget(_buildMemberCard(account, page));
    column->addStretch();
    return page;
}

QWidget *LoyaltyScreen::_buildMemberCard(const LoyaltyAccount &account, QWidget *parent)
{
    auto *cardButton = new QPushButton(parent);
    cardButton->setObjectName(u"loyaltyMemberCard"_s);
    // A push button takes its size hint from its own text and icon, not from a layout placed in
    // it, and this one has neither. The minimum height makes the room: 64 less the margins of 8
    // above and below leaves 48 for the 40px avatar.
    cardButton->setMinimumHeight(64);
    cardButton->setStyleSheet(u"QPushButton#loyaltyMemberCard { background:white; border:1px solid #E0E0E0;"
                              " border-radius:12px; text-align:right; }"
                              " QPushButton#loyaltyMemberCard:hover { background:#F3E5F5; }"_s);
    auto *row = new QHBoxLayout(cardButton);
    row->setContentsMargins(12, 8, 12, 8);
    row->addWidget(avatar(account.clientName, 40, cardButton));
    auto *names = new QVBoxLayout;
    QLabel *name = textLabel(account.clientName, u"font-size:15px; font-weight:bold;"_s, cardButton);
    name->setObjectName(u"loyaltyMemberName"_s);
    names->addWidget(name);
    // The phone line is left out when none is stored, so the name then stands alone beside the
    // points.
    if (account.clientPhone)
        names->addWidget(textLabel(*account.clientPhone, u"color:#757575;"_s, cardButton));
    row->addLayout(names, 1);
    auto *pointsColumn = new QVBoxLayout;
    QLabel *points = textLabel(number_text::wholeGrouped(account.currentPoints),
                               u"color:#7B1FA2; font-size:20px; font-weight:bold;"_s, cardButton);
    points->setObjectName(u"loyaltyMemberPoints"_s);
    points->setAlignment(Qt::AlignCenter);
    pointsColumn->addWidget(points);
    QLabel *unit = textLabel(u"نقطة"_s, u"color:#757575;"_s, cardButton);
    unit->setAlignment(Qt::AlignCenter);
    pointsColumn->addWidget(unit);
    row->addLayout(pointsColumn);
    // Lets clicks on the labels fall through to the button, so that the whole card reacts. It has
    // to come after the last label is created, since findChildren() returns just those that exist
    // at this moment.
    for (QLabel *label : cardButton->findChildren<QLabel *>())
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The account is captured by value: the reference points into redraw()'s copy of the state,
    // which is gone before anyone can click.
    connect(cardButton, &QPushButton::clicked, this, [this, account] { _showMemberDetails(account); });
    return cardButton;
}

// ---- statistics ----

QWidget *LoyaltyScreen::_buildStatsTab(const LoyaltyState &state)
{
    QVBoxLayout *column = nullptr;
    QWidget *page = scrollingColumn(nullptr, column);
    auto *figures = new QHBoxLayout;
    figures->setSpacing(12);
    QWidget *members = _buildStatCard(u"people"_s, QString::number(state.totalMembers()), u"إجمالي الأعضاء"_s,
                                      QColor(0x1E, 0x88, 0xE5), page);
    members->setObjectName(u"loyaltyTotalMembers"_s);
    figures->addWidget(members);
    // The total is cast to double because that is the form the grouped number text is asked for;
    // the count of members beside it is printed without grouping.
    QWidget *points = _buildStatCard(u"stars"_s, number_text::wholeGrouped(static_cast<double>(state.totalPoints())),
                                     u"إجمالي النقاط"_s, QColor(0xFF, 0xB3, 0x00), page);
    points->setObjectName(u"loyaltyTotalPoints"_s);
    figures->addWidget(points);
    column->addLayout(figures);

    QFrame *best = card(page);
    best->setProperty("bestMembers", true);
    auto *bestColumn = new QVBoxLayout(best);
    bestColumn->addWidget(textLabel(u"أفضل الأعضاء"_s, u"font-size:16px; font-weight:bold;"_s, best));
    if (state.accounts.isEmpty()) {
        QLabel *none = textLabel(u"لا توجد بيانات"_s, u"color:#9E9E9E;"_s, best);
        none->setObjectName(u"loyaltyNoBestMembers"_s);
        bestColumn->addWidget(none);
    }
    // Takes the first five accounts as the state orders them, so the ranking rests on the order
    // the controller supplies. Three accounts give three lines and none gives just the note above.
    // The template argument is needed because 5 is an int and size() a qsizetype, which std::min
    // cannot deduce together.
    for (qsizetype i = 0; i < std::min<qsizetype>(5, state.accounts.size()); ++i) {
        const LoyaltyAccount &account = state.accounts[i];
        auto *line = new QWidget(best);
        line->setObjectName(u"loyaltyBestMember"_s);
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 4, 0, 4);
        row->addWidget(MaterialIcons::label(u"emoji_events"_s, QColor(0xFF, 0xB3, 0x00), 22, line));
        row->addWidget(textLabel(account.clientName, QString(), line), 1);
        // These are the points gathered over the membership, not the current balance shown on the
        // member cards, so the two figures for one member can differ.
        row->addWidget(textLabel(number_text::wholeGrouped(account.lifetimePoints) + u" نقطة"_s,
                                 u"font-weight:bold;"_s, line));
        bestColumn->addWidget(line);
    }
    column->addWidget(best);
    column->addStretch();
    return page;
}

// One colour serves both the icon and the figure; color.name() turns it into the "#rrggbb" text a
// style sheet needs, so QColor(0x1E, 0x88, 0xE5) becomes "#1e88e5". The caller may name the
// returned card, while the figure inside keeps its own object name.
QWidget *LoyaltyScreen::_buildStatCard(const QString &icon, const QString &value, const QString &label,
                                       const QColor &color, QWidget *parent)
{
    QFrame *frame = card(parent);
    auto *column = new QVBoxLayout(frame);
    column->addWidget(MaterialIcons::label(icon, color, 36, frame), 0, Qt::AlignHCenter);
    QLabel *shown = textLabel(value, QStringLiteral("font-size:26px; font-weight:bold; color:%1;").arg(color.name()), frame);
    shown->setObjectName(u"loyaltyStatValue"_s);
    shown->setAlignment(Qt::AlignCenter);
    column->addWidget(shown);
    QLabel *caption = textLabel(label, u"color:#757575;"_s, frame);
    caption->setAlignment(Qt::AlignCenter);
    column->addWidget(caption);
    return frame;
}

} // namespace norvale
