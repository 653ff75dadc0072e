/*
 * Builds the client picker and keeps its cards in step with two inputs, the shop's client list and
 * the search text. A change of either ends in rebuildList(), which throws away the old cards,
 * filters through matching() and shows one page of the stack. A click on a card and a client saved
 * in the form both go through choose(), which writes the shared selection, records m_chosen and
 * accepts. pick() runs the dialog modally and returns m_chosen, which stays empty when the dialog
 * is dismissed.
 */
#include "features/pos/presentation/select_client_dialog.h"

#include "core/providers/provider_container.h"
#include "features/clients/application/client_providers.h"
#include "features/clients/presentation/add_edit_client_screen.h"
#include "features/pos/application/selected_client.h"
#include "features/pos/presentation/pos_dialog_frame.h"
#include "shared/theme/color_scheme.h"
#include "shared/theme/material_icons.h"
#include "shared/theme/unified_responsive.h"
#include "shared/utils/arabic_text_utils.h"
#include "shared/widgets/loading_spinner.h"
#include "features/pos/presentation/widgets/pos_palette.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QColor kAccentBlue(0x21, 0x96, 0xF3);
const QColor kOrange(0xFF, 0x98, 0x00);
// The debt red deep enough to read at 4.5:1 on the card's pale red.
const QColor kRed(0xC6, 0x28, 0x28);
const QColor kGreen(0x2E, 0x7D, 0x32);

// The one search key of names on both sides: Arabic folded as the product search folds it, so
// "احمد" finds "أحمد", and Latin letters compared without case.
QString nameKey(QStringView text) { return normalizeArabicText(text).toLower(); }

// The normal type breaks out to the final return, so a value outside the named cases also gets the
// plain person.
QString typeIcon(ClientType type)
{
    switch (type) {
    case ClientType::vip:
        return u"star"_s;
    case ClientType::wholesale:
        return u"storefront"_s;
    case ClientType::normal:
        break;
    }
    return u"person_outline"_s;
}

// Whole dinars, rounded, no thousands separators.
QString dinars(double amount) { return QString::number(std::llround(amount)) + u" د.ع"_s; }

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    // The labels lie on top of a card that is itself a button. Letting the mouse through makes a
    // press on the text a press on the card, and plain text shows a name with markup characters as
    // it was entered.
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A phone number reads left to right; its line still starts at the card's right edge.
    label->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    return label;
}

// The type as the client screens name it; the stored names are not for reading.
QString typeLabel(ClientType type)
{
    switch (type) {
    case ClientType::vip:
        return u"مميز"_s;
    case ClientType::wholesale:
        return u"جملة"_s;
    case ClientType::normal:
        break;
    }
    return u"عادي"_s;
}

// The alpha runs from 0 to 255, the same scale tintedCard() takes: blue with 38 becomes rgba(33,
// 150, 243, 38), about 15 percent opaque.
QString tint(const QColor &colour, int alpha)
{
    return u"rgba(%1, %2, %3, %4)"_s.arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(alpha);
}

// The colour a tint of `alpha` paints over the dialog's card: the ground the card's texts read on.
QColor tintedCard(const QColor &colour, int alpha)
{
    const QColor ground = PosPalette{}.card();
    // Ordinary blending over an opaque ground. With alpha 20 the share is about 0.078, so a
    // channel of 255 in the card and 33 in the colour comes to about 238.
    const double a = alpha / 255.0;
    return QColor::fromRgbF(float(ground.redF() * (1 - a) + colour.redF() * a),
                            float(ground.greenF() * (1 - a) + colour.greenF() * a),
                            float(ground.blueF() * (1 - a) + colour.blueF() * a));
}

} // namespace

// The subtitle stays unset here, so the constructor builds no reason box and subtitleLabel()
// returns null.
SelectClientOptions SelectClientOptions::forSale() { return {}; }

SelectClientOptions SelectClientOptions::forCredit(const QString &amount)
{
    SelectClientOptions options;
    options.title = u"اختر زبون للدين"_s;
    options.icon = u"edit"_s;
    options.subtitle = u"سيتم إضافة "_s + amount + u" د.ع لحساب الزبون كدين"_s;
    options.accentColor = kOrange;
    return options;
}

SelectClientOptions SelectClientOptions::forInstallment(const QString &amount)
{
    SelectClientOptions options;
    options.title = u"اختر زبون للتقسيط"_s;
    options.icon = u"credit_card"_s;
    options.subtitle = u"سيتم تقسيم "_s + amount + u" د.ع على عدة أقساط"_s;
    options.accentColor = kAccentBlue;
    return options;
}

// The dialog belongs to the window of `parent`, while `parent` itself still decides the screen and
// the width below. The container is kept by reference and must outlive the dialog, because the
// client form reads its services from it later. The client list and the selection are held in
// shared pointers and live at least as long as the dialog.
SelectClientDialog::SelectClientDialog(ProviderContainer &container, SelectClientOptions options, QWidget *parent)
    : KitDialog(parent ? parent->window() : nullptr), m_container(container), m_options(std::move(options)),
      // The whole list of the shop: the client screen's own search text must not hide anyone here.
      m_clients(container.read(_baseClientsProvider)), m_selected(container.read(selectedClientProvider))
{
    const PosDialogFrame frame = buildPosDialogFrame(this, u"selectClientDialog"_s, m_options.title);
    QFrame *card = frame.card;
    QVBoxLayout *column = frame.column;
    frame.outer->addWidget(card);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    auto *icon = new QLabel(card);
    icon->setObjectName(u"selectClientIcon"_s);
    icon->setFixedSize(40, 40);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(MaterialIcons::icon(m_options.icon, m_options.accentColor, 24).pixmap(24, 24));
    icon->setStyleSheet(u"background: %1; border-radius: 10px;"_s.arg(tint(m_options.accentColor, 38)));
    m_title = new QLabel(m_options.title, card);
    m_title->setObjectName(u"selectClientTitle"_s);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setProperty("kitRole", u"dialogTitle"_s);
    m_title->setStyleSheet(u"font-weight: 700;"_s);
    header->addWidget(icon);
    header->addWidget(m_title, 1);
    column->addLayout(header);
    if (m_options.subtitle) {
        m_subtitle = new QLabel(*m_options.subtitle, card);
        m_subtitle->setObjectName(u"selectClientSubtitle"_s);
        m_subtitle->setTextFormat(Qt::PlainText);
        m_subtitle->setWordWrap(true);
        // The box is a pale tint of the accent, so its text takes a deepened and then darkened
        // form of the same colour to stand out from it.
        m_subtitle->setStyleSheet(u"background: %1; border: 1px solid %2; border-radius: 8px; padding: 8px; color: %3;"_s.arg(
            tint(m_options.accentColor, 26), tint(m_options.accentColor, 90),
            deepenedForWhiteText(m_options.accentColor).darker(115).name()));
        column->addWidget(m_subtitle);
    }

    m_search = new QLineEdit(card);
    m_search->setObjectName(u"selectClientSearch"_s);
    m_search->setPlaceholderText(kSearchHint);
    m_search->addAction(MaterialIcons::icon(u"search"_s, PosPalette{}.muted(), 20), QLineEdit::LeadingPosition);
    m_search->setClearButtonEnabled(true);
    column->addWidget(m_search);

    // The pages are addressed by number in rebuildList(), so the order they are added in matters:
    // 0 is the state text, 1 the cards and 2 the spinner.
    m_stack = new QStackedWidget(card);
    m_stateLabel = new QLabel(m_stack);
    m_stateLabel->setObjectName(u"selectClientState"_s);
    m_stateLabel->setTextFormat(Qt::PlainText);
    m_stateLabel->setAlignment(Qt::AlignCenter);
    m_stateLabel->setWordWrap(true);
    m_stack->addWidget(m_stateLabel);
    auto *scroll = new QScrollArea(m_stack);
    scroll->setObjectName(u"selectClientList"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listHost = new QWidget(scroll);
    m_listLayout = new QVBoxLayout(m_listHost);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(8);
    // The stretch stays last. Cards are inserted at their row number, ahead of it, so a short list
    // gathers at the top instead of spreading over the height.
    m_listLayout->addStretch(1);
    scroll->setWidget(m_listHost);
    m_stack->addWidget(scroll);
    auto *spinnerHost = new QWidget(m_stack);
    auto *spinnerLayout = new QVBoxLayout(spinnerHost);
    auto *spinner = new LoadingSpinner(spinnerHost);
    spinner->setObjectName(u"selectClientLoading"_s);
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_stack->addWidget(spinnerHost);
    column->addWidget(m_stack, 1);

    auto *buttons = new QHBoxLayout;
    m_newClient = new QPushButton(MaterialIcons::icon(u"person_add"_s, Qt::white, 20), kNewClient, card);
    m_newClient->setObjectName(u"selectClientNew"_s);
    m_newClient->setStyleSheet(u"QPushButton { background: %1; color: white; border-radius: 8px; padding: 8px 16px; }"_s.arg(
        deepenedForWhiteText(m_options.accentColor).name()));
    // The toolkit's Arabic cancel label.
    m_cancel = new QPushButton(u"إلغاء"_s, card);
    m_cancel->setObjectName(u"selectClientCancel"_s);
    m_cancel->setProperty("kitVariant", u"outlined"_s);
    buttons->addWidget(m_newClient);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    column->addLayout(buttons);

    const QScreen *screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    // Half the usable screen height, of which 200 pixels are set aside below for the rest of the
    // dialog. A usable height of 1080 gives the stack at least 340; a height of 800 would give
    // 200, so the floor of 240 applies.
    const int height = screen ? screen->availableGeometry().height() / 2 : 400;
    // Unbounded on a phone: the dialog takes the screen's width there.
    const double widest = std::min(UnifiedResponsive::maxContentWidth(parent ? parent : this), double(QWIDGETSIZE_MAX));
    // The minimum gives way when the allowed width is below 520: with 400 both limits are 400 and
    // the width is fixed. The cap above keeps a huge width within what Qt accepts and an int can
    // hold.
    setMinimumWidth(std::min(520, int(widest)));
    setMaximumWidth(int(widest));
    m_stack->setMinimumHeight(std::max(240, height - 200));

    // textChanged also fires for the clear button and for text set by code, so the list follows
    // those as well as typing.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_searchQuery = text.toLower();
        rebuildList();
    });
    connect(m_newClient, &QPushButton::clicked, this, &SelectClientDialog::_openNewClient);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_clients.get(), &ShopClientsList::changed, this, &SelectClientDialog::rebuildList);
    // The clients may be loaded already, with no further change on its way, so the first fill does
    // not wait for the signal.
    rebuildList();
    m_search->setFocus();
}

SelectClientDialog::~SelectClientDialog() = default;

// The dialog lives on the stack and exec() runs a nested event loop until it closes. The choice is
// returned by value, so it outlives the dialog.
std::optional<Client> SelectClientDialog::pick(QWidget *parent, ProviderContainer &container, SelectClientOptions options)
{
    SelectClientDialog dialog(container, std::move(options), parent);
    dialog.exec();
    return dialog.chosen();
}

// A query that folds to nothing returns the whole list. Otherwise the name is tried first and the
// phone second, and a client found by both is added once. For example, "AHM" finds "Ahmed",
// because both sides are lower-cased before they are compared.
QList<Client> SelectClientDialog::matching(const QList<Client> &clients, QStringView query)
{
    const QString name = nameKey(query);
    if (name.isEmpty())
        return clients;
    const QString digits = ClientSearchKeys::ofText(query).phone;
    QList<Client> found;
    for (const Client &client : clients) {
        // Every string contains the empty string, so without the test for digits a query of
        // letters alone would match every client through the phone.
        if (nameKey(client.name).contains(name)
            || (!digits.isEmpty() && ClientSearchKeys::of(client).phone.contains(digits)))
            found.append(client);
    }
    return found;
}

QColor SelectClientDialog::_getClientTypeColor(ClientType type)
{
    switch (type) {
    case ClientType::vip:
        return PosPalette{}.ink(ColorScheme::light().tertiary);
    case ClientType::wholesale:
        return kAccentBlue;
    case ClientType::normal:
        break;
    }
    return PosPalette{}.muted();
}

// While the clients load the label is cleared, so this is empty then as well as when cards are
// shown.
QString SelectClientDialog::stateText() const { return m_listState == ListState::list ? QString() : m_stateLabel->text(); }

// A row outside the list gives null, because QList::value() falls back to a default instead of
// asserting.
QWidget *SelectClientDialog::cardAt(int row) const { return m_cards.value(row); }

AddEditClientScreen *SelectClientDialog::clientForm() const { return m_form.data(); }

void SelectClientDialog::choose(const Client &client)
{
    // The selection is written before accept(), so whoever is waiting for the dialog to close
    // finds it already in place.
    m_selected->set(client);
    m_chosen = client;
    accept();
}

void SelectClientDialog::_openNewClient()
{
    // The pointer empties itself when the form is destroyed. Until then a second press does
    // nothing, so two forms cannot stack up.
    if (m_form)
        return;
    // The form answers later, through the callback, and the picker may be gone or closed by then.
    // The guarded pointer and the visibility test turn a late answer into nothing, where a bare
    // `this` could point to a destroyed dialog.
    QPointer<SelectClientDialog> self(this);
    m_form = AddEditClientScreen::openFullScreenDialog(
        this, AddEditClientScreen::Services::from(m_container), std::nullopt,
        [self](std::optional<Client> client) {
            // Going back leaves the picker as it was, search text and all.
            if (!self || !client || !self->isVisible())
                return;
            self->choose(*client);
        });
}

void SelectClientDialog::rebuildList()
{
    const ClientListState &state = m_clients->state();
    // Deleting a card also takes it out of the layout. The stretch alone remains, and the new
    // cards can be inserted from row 0 again.
    for (QWidget *card : std::as_const(m_cards))
        delete card;
    m_cards.clear();
    // Cleared before the early returns below, so listed() and cardAt() give nothing while loading
    // or after a failure instead of the previous rows.
    m_listed.clear();

    if (state.status == LoadStatus::loading) {
        m_listState = ListState::loading;
        m_stateLabel->clear();
        m_stack->setCurrentIndex(2);
        return;
    }
    if (state.status == LoadStatus::failed) {
        m_listState = ListState::error;
        // The error and empty states share one label, so each sets the colour along with the text;
        // otherwise "no clients" could appear in the red of an earlier failure.
        m_stateLabel->setStyleSheet(u"color: %1;"_s.arg(kRed.name()));
        m_stateLabel->setText(kLoadError + state.error);
        m_stack->setCurrentIndex(0);
        return;
    }
    m_listed = matching(state.clients, m_searchQuery);
    if (m_listed.isEmpty()) {
        m_listState = ListState::empty;
        m_stateLabel->setStyleSheet(PosPalette{}.styled(u"color: {muted};"_s));
        // This is the test matching() uses for an empty query. When it holds nobody was filtered
        // out, so the shop has no clients; when it does not, the search found none.
        m_stateLabel->setText(nameKey(m_searchQuery).isEmpty() ? kNoClients : kNoMatch);
        m_stack->setCurrentIndex(0);
        return;
    }
    m_listState = ListState::list;
    for (qsizetype row = 0; row < m_listed.size(); ++row) {
        const Client &client = m_listed[row];
        // A balance of zero or below counts as no debt: it gets the blue edge, the check mark and
        // the green line.
        const bool inDebt = client.debtInPrimaryCurrency > 0;
        const QColor typeColour = _getClientTypeColor(client.clientType);
        const QColor edge = inDebt ? kRed : kAccentBlue;

        auto *card = new QPushButton(m_listHost);
        card->setObjectName(u"selectClientCard_"_s + client.id.value_or(QString()));
        card->setCursor(Qt::PointingHandCursor);
        auto *line = new QHBoxLayout(card);
        line->setContentsMargins(12, 8, 12, 8);
        line->setSpacing(12);
        auto *badge = new QLabel(card);
        badge->setFixedSize(40, 40);
        badge->setAlignment(Qt::AlignCenter);
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        badge->setPixmap(MaterialIcons::icon(typeIcon(client.clientType), typeColour, 22).pixmap(22, 22));
        // A radius of 20 on a 40 pixel square makes the badge a circle.
        badge->setStyleSheet(u"background: %1; border-radius: 20px; border: none;"_s.arg(tint(typeColour, 40)));
        line->addWidget(badge, 0, Qt::AlignTop);

        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel *name = plainLabel(u"👤 "_s + client.name, card);
        name->setObjectName(u"clientName"_s);
        name->setStyleSheet(u"font-weight: 700; border: none; background: transparent;"_s);
        texts->addWidget(name);
        QLabel *type = plainLabel(u"🏷️ النوع: "_s + typeLabel(client.clientType), card);
        type->setObjectName(u"clientType"_s);
        // The grey of the secondary lines, deep enough for the card's tint of its edge colour.
        const QString secondary = PosPalette::css(readableOn(PosPalette{}.muted(), tintedCard(edge, 20)));
        type->setStyleSheet(u"border: none; background: transparent; color: %1;"_s.arg(secondary));
        texts->addWidget(type);
        // A number that is missing or empty leaves the line out, so the card is one line shorter
        // and its minimum height, measured below, shrinks with it.
        if (client.phoneNumber && !client.phoneNumber->isEmpty()) {
            QLabel *phone = plainLabel(u"📞 "_s + *client.phoneNumber, card);
            phone->setObjectName(u"clientPhone"_s);
            phone->setStyleSheet(u"border: none; background: transparent; color: %1;"_s.arg(secondary));
            texts->addWidget(phone);
        }
        auto *chip = new QHBoxLayout;
        chip->setSpacing(4);
        auto *chipIcon = new QLabel(card);
        chipIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
        chipIcon->setStyleSheet(u"border: none; background: transparent;"_s);
        chipIcon->setPixmap(MaterialIcons::icon(inDebt ? u"warning"_s : u"check_circle"_s, inDebt ? kRed : kGreen, 16)
                                .pixmap(16, 16));
        // The amount is rounded to whole dinars for display: 12500.6 reads as 12501.
        QLabel *debt = plainLabel(inDebt ? u"🚨 دين: "_s + dinars(client.debtInPrimaryCurrency) : u"✅ بدون دين"_s, card);
        debt->setObjectName(u"clientDebt"_s);
        debt->setStyleSheet(u"border: none; background: transparent; color: %1;"_s.arg((inDebt ? kRed : kGreen).name()));
        chip->addWidget(chipIcon);
        chip->addWidget(debt);
        chip->addStretch(1);
        texts->addLayout(chip);
        line->addLayout(texts, 1);
        // The theme's button rule sets a minimum height of its own when the card is polished:
        // the card's own rule must carry the height its lines need, or they are squeezed.
        card->setStyleSheet(u"QPushButton { background: %1; border: 1px solid %2; border-radius: 10px; text-align: right;"
                            " padding: 0px; min-height: %3px; }"_s.arg(tint(edge, 20), tint(edge, 110))
                                .arg(line->minimumSize().height()));

        // The client is captured by value, because m_listed is replaced at the next rebuild and a
        // reference into it would dangle.
        connect(card, &QPushButton::clicked, this, [this, client] { choose(client); });
        m_listLayout->insertWidget(int(row), card);
        m_cards.append(card);
    }
    // The page changes once all the cards are in, so an earlier state text or spinner stays until
    // the list is complete.
    m_stack->setCurrentIndex(1);
}

} // namespace norvale
