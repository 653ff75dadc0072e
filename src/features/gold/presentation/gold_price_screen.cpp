/*
 * Shows a shop's gold board in editable fields, works out the lower karats from the 24-karat
 * price, saves the board and lists recent ones. The constructor builds the widgets once and starts
 * a load; loads, saves and shop changes then alter m_current and m_history, and showBoard redraws
 * the chip, the history and the visible page from them. Work that waits carries a generation
 * number: startLoading and save both raise it, so a load begun earlier finds its number stale and
 * drops its answer. Code writes the price fields from two places, an accepted load and the
 * derivation.
 */
#include "features/gold/presentation/gold_price_screen.h"

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/providers/clock_provider.h"
#include "features/gold/data/gold_price_service.h"
#include "features/gold/presentation/gold_calculator_view.h"
#include "features/gold/presentation/gold_number_text.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/features/feature_gate.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/loading_spinner.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcGoldScreen, "norvale.gold.screen")

namespace norvale {

namespace {

const QString kCardStyle = u"background:white; border:1px solid #E0E0E0; border-radius:12px;"_s;
const QString kFieldStyle = u"QLineEdit { padding:8px; border:1px solid #BDBDBD; border-radius:8px; font-size:16px;"
                            " background:white; }"
                            " QLineEdit:disabled { background:#F0F0F0; color:#8A8A8A; }"_s;

// Each point is a fraction of the size, so the shape scales as a whole: at 44 the bottom tip lies
// at x 22, y about 40.5.
QPixmap diamondPicture(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    QPainterPath outline;
    outline.moveTo(s * 0.2, s * 0.15);
    outline.lineTo(s * 0.8, s * 0.15);
    outline.lineTo(s * 0.98, s * 0.38);
    outline.lineTo(s * 0.5, s * 0.92);
    outline.lineTo(s * 0.02, s * 0.38);
    outline.closeSubpath();
    painter.fillPath(outline, QColor(0xD4, 0xAF, 0x37));
    painter.setPen(QPen(QColor(0xFF, 0xF3, 0xC4), s * 0.04));
    painter.drawLine(QPointF(s * 0.02, s * 0.38), QPointF(s * 0.98, s * 0.38));
    painter.drawLine(QPointF(s * 0.35, s * 0.15), QPointF(s * 0.5, s * 0.92));
    painter.drawLine(QPointF(s * 0.65, s * 0.15), QPointF(s * 0.5, s * 0.92));
    return pixmap;
}

QString karatLabel(int karat)
{
    switch (karat) {
    case 24:
        return u"عيار 24 (ذهب خالص)"_s;
    case 21:
        return u"عيار 21 (الأكثر شيوعاً)"_s;
    default:
        return u"عيار "_s + QString::number(karat);
    }
}

// The rule is tied to the object name so that the labels inside don't inherit the border. Setting
// another style sheet on the frame replaces this one entirely, as the header card does to get its
// gradient.
QFrame *card(QWidget *parent, const QString &name)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setStyleSheet(u"#"_s + name + u" { "_s + kCardStyle + u" }"_s);
    return frame;
}

} // namespace

GoldPriceScreen::GoldPriceScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), m_shop(container.read(currentShopSourceProvider)),
      m_service(container.read(goldPriceServiceProvider)), m_clock(container.read(clockProvider))
{
    setObjectName(u"goldPriceScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    auto *fallback = new QWidget(this);
    auto *fallbackColumn = new QVBoxLayout(fallback);
    auto *fallbackTitle = new QLabel(kTitle, fallback);
    fallbackTitle->setObjectName(u"goldFeatureOffTitle"_s);
    fallbackTitle->setStyleSheet(u"font-size:20px; font-weight:bold; padding:12px;"_s);
    auto *fallbackText = new QLabel(kFeatureOff, fallback);
    fallbackText->setObjectName(u"goldFeatureOffText"_s);
    fallbackText->setAlignment(Qt::AlignCenter);
    fallbackColumn->addWidget(fallbackTitle);
    fallbackColumn->addWidget(fallbackText, 1);

    // buildBoard is evaluated as an argument, so the board's widgets exist even while the gate
    // shows the fallback. The first startLoading below depends on that, since it ends in
    // showBoard, which uses m_body, m_chip and m_historyRows without checking them.
    m_gate = new FeatureGate(m_shop.get(), AppFeature::gold, buildBoard(), fallback, false, this);
    column->addWidget(m_gate);
    // Another shop (or the shop arriving after the screen) is another board.
    connect(m_shop.get(), &CurrentShopSource::shopStateChanged, this, [this] {
        if (currentShopId(m_shop.get()) == m_shopId)
            return;
        // Both go before the new load starts. applyLoaded refuses a board older than m_current, so
        // a board of 10:00 left from the former shop would keep out the new shop's board of 09:00.
        m_current.reset();
        m_history.clear();
        startLoading(true);
    });
    startLoading(true);
}

GoldPriceScreen::~GoldPriceScreen() = default;

// The order of the sections matters. The price section fills m_fields, and the calculator asks for
// a field's text while it is being constructed, so it has to come later. The spinner is added to
// m_body first and the form second, which gives them the indexes 0 and 1 that showBoard selects
// by.
QWidget *GoldPriceScreen::buildBoard()
{
    auto *board = new QWidget;
    auto *column = new QVBoxLayout(board);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The title bar, with the moment of the board shown once there is one.
    auto *titleBar = new QFrame(board);
    titleBar->setObjectName(u"goldTitleBar"_s);
    titleBar->setStyleSheet(u"#goldTitleBar { background:#B8860B; }"_s);
    auto *titleRow = new QHBoxLayout(titleBar);
    titleRow->setContentsMargins(16, 10, 16, 10);
    auto *title = new QLabel(kTitle, titleBar);
    title->setStyleSheet(u"color:white; font-size:20px; font-weight:bold;"_s);
    m_chip = new QLabel(titleBar);
    m_chip->setObjectName(u"goldUpdatedChip"_s);
    m_chip->setStyleSheet(u"background:rgba(255,255,255,0.25); color:white; border-radius:12px; padding:4px 10px;"_s);
    m_chip->hide();
    titleRow->addWidget(title);
    titleRow->addStretch();
    titleRow->addWidget(m_chip);
    column->addWidget(titleBar);

    m_body = new QStackedWidget(board);
    auto *progress = new QWidget(m_body);
    auto *progressColumn = new QVBoxLayout(progress);
    progressColumn->addStretch();
    progressColumn->addWidget(new LoadingSpinner(progress), 0, Qt::AlignCenter);
    progressColumn->addStretch();
    m_body->addWidget(progress);

    auto *scroll = new QScrollArea(m_body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *form = new QWidget(scroll);
    form->setObjectName(u"goldForm"_s);
    form->setStyleSheet(u"#goldForm { background:#FAFAFA; }"_s);
    auto *formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(16, 16, 16, 16);
    formColumn->setSpacing(14);

    auto *header = card(form, u"goldHeaderCard"_s);
    header->setStyleSheet(u"#goldHeaderCard { background:qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #FFF8E1,"
                          " stop:1 #FFE082); border-radius:12px; }"_s);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 14, 16, 14);
    auto *diamond = new QLabel(header);
    diamond->setPixmap(diamondPicture(44));
    auto *headerTexts = new QVBoxLayout;
    auto *headerTitle = new QLabel(u"تحديث أسعار الذهب"_s, header);
    headerTitle->setStyleSheet(u"font-size:18px; font-weight:bold; color:#5D4037;"_s);
    auto *headerHint = new QLabel(u"اكتب سعر عيار 24 وباقي العيارات تنحسب تلقائي"_s, header);
    headerHint->setStyleSheet(u"color:#6D4C41;"_s);
    headerHint->setWordWrap(true);
    headerTexts->addWidget(headerTitle);
    headerTexts->addWidget(headerHint);
    headerRow->addWidget(diamond);
    headerRow->addLayout(headerTexts, 1);
    formColumn->addWidget(header);

    formColumn->addWidget(buildPriceSection(form));

    m_save = new QPushButton(MaterialIcons::icon(u"save"_s, Qt::white, 20), kSaveLabel, form);
    m_save->setObjectName(u"goldSaveButton"_s);
    m_save->setMinimumHeight(48);
    m_save->setStyleSheet(u"QPushButton { background:#B8860B; color:white; font-size:16px; font-weight:bold; text-align:center;"
                          " border:none; border-radius:10px; } QPushButton:disabled { background:#D7C18A; }"_s);
    connect(m_save, &QPushButton::clicked, this, &GoldPriceScreen::save);
    formColumn->addWidget(m_save);

    m_historySection = card(form, u"goldHistory"_s);
    auto *historyColumn = new QVBoxLayout(m_historySection);
    historyColumn->setContentsMargins(16, 14, 16, 14);
    auto *historyTitle = new QLabel(u"سجل الأسعار (آخر 7 أيام)"_s, m_historySection);
    historyTitle->setStyleSheet(u"font-size:17px; font-weight:bold; color:#5D4037; border:none;"_s);
    historyColumn->addWidget(historyTitle);
    m_historyRows = new QVBoxLayout;
    m_historyRows->setSpacing(0);
    historyColumn->addLayout(m_historyRows);
    m_historySection->hide();
    formColumn->addWidget(m_historySection);

    // The calculator reads the live text through this function, so it needs no copy of the prices.
    // A karat without a field gives empty text, which it counts as 0.
    m_calculator = new GoldCalculatorView(
        [this](int karat) {
            const QLineEdit *field = m_fields.value(karat);
            return field ? field->text() : QString();
        },
        form);
    formColumn->addWidget(m_calculator);
    formColumn->addStretch();
    // Whichever karat is chosen, an edit of its field has to redraw the result. Derived prices
    // arrive the same way, because setText emits textChanged just as typing does.
    for (QLineEdit *field : std::as_const(m_fields))
        connect(field, &QLineEdit::textChanged, m_calculator, &GoldCalculatorView::refresh);

    scroll->setWidget(form);
    m_body->addWidget(scroll);
    column->addWidget(m_body, 1);
    return board;
}

QWidget *GoldPriceScreen::buildPriceSection(QWidget *parent)
{
    auto *section = card(parent, u"goldPriceSection"_s);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    auto *headingRow = new QHBoxLayout;
    auto *heading = new QLabel(u"أسعار الغرام الواحد"_s, section);
    heading->setStyleSheet(u"font-size:17px; font-weight:bold; color:#5D4037; border:none;"_s);
    m_autoSwitch = new QCheckBox(u"حساب تلقائي"_s, section);
    m_autoSwitch->setObjectName(u"goldAutoSwitch"_s);
    // Set before the connection below: setAutoDerive would otherwise reach for fields that the
    // loop further down has yet to create.
    m_autoSwitch->setChecked(m_autoDerive);
    connect(m_autoSwitch, &QCheckBox::toggled, this, &GoldPriceScreen::setAutoDerive);
    headingRow->addWidget(heading);
    headingRow->addStretch();
    headingRow->addWidget(m_autoSwitch);
    column->addLayout(headingRow);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    int row = 0;
    for (int karat : GoldPrices::kKarats) {
        auto *label = new QLabel(karatLabel(karat), section);
        label->setStyleSheet(karat == 24 || karat == 21 ? u"font-weight:bold; border:none;"_s : u"border:none;"_s);
        auto *field = new QLineEdit(section);
        field->setObjectName(u"goldPrice"_s + QString::number(karat));
        field->setInputMethodHints(Qt::ImhDigitsOnly);
        field->setStyleSheet(kFieldStyle);
        // Added after the common style with the same selector, so this border wins over the grey
        // one while the padding and font stay.
        if (karat == 24)
            field->setStyleSheet(kFieldStyle + u" QLineEdit { border:2px solid #B8860B; }"_s);
        // Derived karats are read-only while the board derives them.
        field->setEnabled(karat == 24 || !m_autoDerive);
        auto *suffix = new QLabel(u"د.ع / غرام"_s, section);
        suffix->setStyleSheet(u"color:#757575; border:none;"_s);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
        grid->addWidget(suffix, row, 2);
        m_fields.insert(karat, field);
        ++row;
        // The error line takes a grid row of its own directly under the 24-karat field: 24 is on
        // row 0, the error on row 1, then 22 on row 2 and so on to 14 on row 5.
        if (karat == 24) {
            m_error = new QLabel(section);
            m_error->setObjectName(u"goldPriceError"_s);
            m_error->setStyleSheet(u"color:#C62828; border:none;"_s);
            m_error->hide();
            grid->addWidget(m_error, row++, 1);
        }
    }
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    // Connected once the loop has made the whole set, because the handler writes to the other
    // karats' fields.
    connect(m_fields.value(24), &QLineEdit::textChanged, this, &GoldPriceScreen::_onPrice24Changed);
    return section;
}

void GoldPriceScreen::_onPrice24Changed()
{
    // Only an error already on show is checked again, so typing clears it but does not raise one
    // before a save has found it. isHidden reports the label's own state; isVisible would also be
    // false whenever a page around it is hidden.
    if (!m_error->isHidden())
        m_error->setVisible(!validatePrice24().isEmpty());
    if (!m_autoDerive)
        return;
    const double price = gold_text::parseNumber(m_fields.value(24)->text()).value_or(0);
    // Empty, unreadable, zero or negative input leaves the derived fields as they are, so clearing
    // the field to type a new price does not wipe the others.
    if (price <= 0)
        return;
    for (int karat : GoldPrices::kKarats) {
        // Each karat is worth its share of 24: a price of 100000 gives 91667 for 22, 87500 for 21,
        // 75000 for 18 and 58333 for 14. The multiplication has to come first, because karat / 24
        // on its own is integer division and gives 0.
        if (karat != 24)
            m_fields.value(karat)->setText(gold_text::wholeNumber(price * karat / 24));
    }
}

// Switching derivation on changes no price by itself; the other karats are filled at the next
// change of the 24-karat text.
void GoldPriceScreen::setAutoDerive(bool on)
{
    m_autoDerive = on;
    // Keeps the switch in step when code calls this directly. setChecked emits toggled, which
    // enters this method once more with the same value, finds the switch already right and goes no
    // deeper.
    if (m_autoSwitch->isChecked() != on)
        m_autoSwitch->setChecked(on);
    for (int karat : GoldPrices::kKarats) {
        if (karat != 24)
            m_fields.value(karat)->setEnabled(!on);
    }
}

// Gives the message to show, or an empty string when the text is accepted. Empty text would not
// parse either, so it is tested first to get its own message; a field holding just blanks falls to
// the second one.
QString GoldPriceScreen::validatePrice24() const
{
    const QString text = m_fields.value(24)->text();
    if (text.isEmpty())
        return kEmptyPrice;
    if (!gold_text::parseNumber(text))
        return kNotANumber;
    return {};
}

// Reads the drawn history back from the layout, each row as date, 21-karat and 24-karat text. The
// layout also holds the lines between rows, hence the test by name: three entries make five items,
// of which three are returned. The label names must match those showBoard sets, since the result
// of findChild is used without a check.
QList<QStringList> GoldPriceScreen::historyRows() const
{
    QList<QStringList> rows;
    for (int i = 0; i < m_historyRows->count(); ++i) {
        QWidget *row = m_historyRows->itemAt(i)->widget();
        if (!row || row->objectName() != u"goldHistoryRow"_s)
            continue;
        QStringList texts;
        for (const char *name : {"goldHistoryDate", "goldHistory21", "goldHistory24"})
            texts.append(row->findChild<QLabel *>(QString::fromLatin1(name))->text());
        rows.append(texts);
    }
    return rows;
}

// ---- loading ----

void GoldPriceScreen::startLoading(bool showProgress)
{
    const std::optional<QString> shopId = currentShopId(m_shop.get());
    m_shopId = shopId;
    // Raised even when there is no shop, so a load still running for the former shop is stale and
    // cannot bring its board back.
    const quint64 generation = ++m_generation;
    if (!shopId) {
        m_loading = false;
        showBoard();
        return;
    }
    // A spinner put up by an earlier load stays up. That load is stale now and will not clear the
    // flag, so this one does when it ends.
    m_loading = showProgress || m_loading;
    showBoard();
    startDetached(load(QPointer<GoldPriceScreen>(this), generation, *shopId), u"gold board load"_s);
}

// Runs on after its caller has returned, so it takes its arguments by value and the screen through
// a QPointer, which turns null if the screen is destroyed during a wait.
QCoro::Task<void> GoldPriceScreen::load(QPointer<GoldPriceScreen> self, quint64 generation, QString shopId)
{
    // Read before the first wait, while the screen is still there. The local pointer keeps the
    // service alive through both reads, even if the screen goes away between them.
    std::shared_ptr<GoldPriceService> service = self->m_service;
    std::optional<GoldPrices> board;
    QList<GoldPriceHistory> history;
    // A shop without a board is a valid answer, and only this flag tells it from a failed read. If
    // the history read fails, the board already read is dropped with it.
    bool loaded = false;
    try {
        board = co_await service->getCurrentPrices(shopId);
        history = co_await service->getPriceHistory(shopId);
        loaded = true;
    } catch (const std::exception &e) {
        // The screen keeps what it shows.
        qCInfo(lcGoldScreen) << "the gold board could not be read:" << e.what();
    }
    // Both tests are needed after a wait: the screen may be gone, or a newer load or a save may
    // have taken over. In the second case m_loading belongs to the newer work, so it is left alone
    // too.
    if (!self || self->m_generation != generation)
        co_return;
    if (loaded)
        self->applyLoaded(board, history);
    // Cleared after a failed read as well, or the spinner would hide the form for good.
    self->m_loading = false;
    self->showBoard();
}

// Only a strictly earlier board is refused; one with the same instant goes in and rewrites the
// fields. An answer without a board leaves m_current and the fields as they are. The history is
// replaced in each of these cases.
void GoldPriceScreen::applyLoaded(const std::optional<GoldPrices> &board, const QList<GoldPriceHistory> &history)
{
    // A board older than the one on screen is never put in its place.
    if (board && !(m_current && board->updatedAt < m_current->updatedAt)) {
        m_current = board;
        writeFields(*board);
    }
    m_history = history;
}

// Depends on 24 heading kKarats. With 100000 stored for 24 and 87000 for 21, derivation first puts
// 87500 in the 21 field and the loop then sets 87000. If 24 came later, derived prices would
// overwrite the stored ones.
void GoldPriceScreen::writeFields(const GoldPrices &board)
{
    // The 24-karat price first: with derivation on it fills the others, which the stored prices
    // then replace.
    for (int karat : GoldPrices::kKarats)
        m_fields.value(karat)->setText(gold_text::wholeNumber(board.priceFor(karat)));
}

// Draws from m_loading, m_current and m_history alone and leaves the price fields untouched, so
// calling it does not disturb what the user is typing.
void GoldPriceScreen::showBoard()
{
    m_body->setCurrentIndex(m_loading ? 0 : 1);
    if (m_current) {
        m_chip->setText(u"آخر تحديث: "_s + gold_text::dayMonthTime(m_current->updatedAt));
        m_chip->show();
    } else {
        m_chip->hide();
    }

    // takeAt only removes the item from the layout. The widget would stay a visible child of the
    // section, so it is deleted along with its item; a row's labels go with the row. An empty
    // layout gives null, which ends the loop.
    while (QLayoutItem *item = m_historyRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (qsizetype i = 0; i < m_history.size(); ++i) {
        const GoldPriceHistory &entry = m_history[i];
        if (i > 0) {
            auto *line = new QFrame(m_historySection);
            line->setFrameShape(QFrame::HLine);
            line->setStyleSheet(u"color:#EEEEEE; background:#EEEEEE; border:none; max-height:1px;"_s);
            m_historyRows->addWidget(line);
        }
        auto *row = new QWidget(m_historySection);
        // historyRows looks rows and their labels up by these names, so a change here has to be
        // made there too.
        row->setObjectName(u"goldHistoryRow"_s);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 8, 0, 8);
        auto *date = new QLabel(gold_text::dayMonth(entry.recordedAt), row);
        date->setObjectName(u"goldHistoryDate"_s);
        date->setStyleSheet(u"color:#757575; border:none;"_s);
        auto *price21 = new QLabel(u"عيار 21: "_s + gold_text::grouped(entry.prices.price21k), row);
        price21->setObjectName(u"goldHistory21"_s);
        price21->setStyleSheet(u"font-weight:bold; border:none;"_s);
        auto *price24 = new QLabel(u"24: "_s + gold_text::grouped(entry.prices.price24k), row);
        price24->setObjectName(u"goldHistory24"_s);
        price24->setStyleSheet(u"color:#757575; border:none;"_s);
        rowLayout->addWidget(date);
        rowLayout->addStretch();
        rowLayout->addWidget(price21);
        rowLayout->addSpacing(16);
        rowLayout->addWidget(price24);
        m_historyRows->addWidget(row);
    }
    m_historySection->setVisible(!m_history.isEmpty());
}

// ---- saving ----

void GoldPriceScreen::setSaving(bool saving)
{
    // The flag stays set until the reload is over. The disabled button stops clicks, and the flag
    // also stops calls to save made from code.
    m_saving = saving;
    m_save->setEnabled(!saving);
    m_save->setText(saving ? kSavingLabel : kSaveLabel);
}

// Nothing is marked as saving until the price and the shop have been checked. After
// setSaving(true) each path has to reach setSaving(false): directly when the write fails,
// otherwise at the end of the reload.
void GoldPriceScreen::save()
{
    // A second press while the first save and its reload run does nothing.
    if (m_saving)
        return;
    const QString problem = validatePrice24();
    m_error->setText(problem);
    m_error->setVisible(!problem.isEmpty());
    if (!problem.isEmpty())
        return;

    // One copy of the state supplies the currency, the shop written to and the shop reloaded, so
    // the three agree even if the current shop changes meanwhile.
    const ShopState shop = m_shop->shopState();
    if (!shop.shop) {
        showSnackBar(this, kSaveFailed, ToastKind::error);
        return;
    }
    setSaving(true);
    GoldPrices board;
    // Parsed by the same function as the check above, so the 24-karat text is known to be a number
    // and its fallback is not reached.
    board.price24k = gold_text::parseNumber(m_fields.value(24)->text()).value_or(0);
    board.price22k = gold_text::parseNumber(m_fields.value(22)->text()).value_or(0);
    board.price21k = gold_text::parseNumber(m_fields.value(21)->text()).value_or(0);
    board.price18k = gold_text::parseNumber(m_fields.value(18)->text()).value_or(0);
    board.price14k = gold_text::parseNumber(m_fields.value(14)->text()).value_or(0);
    board.currency = shop.shop->primaryCurrency;
    // This is the instant applyLoaded compares with, so it decides which loaded boards may replace
    // the one saved here.
    board.updatedAt = m_clock->now();
    board.source = GoldPrices::kManualSource;

    // Stays empty when updatePrices throws, which is how the failure is recognised below. By then
    // m_current, the history and the fields are unchanged, so the user can press save again with
    // the same text.
    std::optional<GoldPriceHistory> recorded;
    try {
        recorded = m_service->updatePrices(board, shop.shop->id);
    } catch (const std::exception &e) {
        qCWarning(lcGoldScreen) << "the gold board was not saved:" << e.what();
    }
    if (!recorded) {
        showSnackBar(this, kSaveFailed, ToastKind::error);
        setSaving(false);
        return;
    }
    showSnackBar(this, kSaved, ToastKind::success, kSavedMessageFor);
    // The board just saved is the board on screen and heads the history at once; the reload
    // after it can only bring a later one.
    m_current = recorded->prices;
    // Newest first, so the entry goes to the front and the cut falls on the oldest: with seven
    // rows on show, the new one pushes out the last.
    m_history.prepend(*recorded);
    if (m_history.size() > GoldPriceService::kHistoryLimit)
        m_history.resize(GoldPriceService::kHistoryLimit);
    showBoard();

    // A load begun before this save may have read a history without the new entry, and raising the
    // number makes its answer stale. Going round startLoading keeps the spinner from being put up
    // for this reload.
    const quint64 generation = ++m_generation;
    QPointer<GoldPriceScreen> self(this);
    // Captures nothing because the lambda object dies when save returns while the coroutine goes
    // on. Parameters live in the coroutine's own frame; captures would be gone after the first
    // wait.
    auto reload = [](QPointer<GoldPriceScreen> screen, quint64 gen, QString shopId) -> QCoro::Task<void> {
        co_await load(screen, gen, shopId);
        // Only the screen's life is tested, not the generation. If another shop's load took over,
        // this load's answer was dropped, yet the save button still has to come back.
        if (screen)
            screen->setSaving(false);
    };
    startDetached(reload(self, generation, shop.shop->id), u"gold board reload"_s);
}

} // namespace norvale
