/*
 * Shows the sale's client in one row and keeps it in step with two sources: the shared selection
 * and a live watch on the selected client's record. A changed selection goes through
 * followSelection, which swaps the watch when the id differs; a changed record goes straight to
 * refresh. Both end in refresh, which repaints the whole row from current state, so no other
 * method sets the client's texts. The row writes to the selection only to drop the client;
 * choosing one is left to whoever handles pickRequested.
 */
#include "features/pos/presentation/widgets/pos_cart_panel_client.h"

#include "features/clients/application/client_providers.h"
#include "features/pos/application/selected_client.h"
#include "features/pos/presentation/pos_price_tiers.h"
#include "features/pos/presentation/widgets/pos_cart_panel_amounts.h"
#include "shared/theme/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

PosCartPanelClient::PosCartPanelClient(ProviderContainer &container, std::shared_ptr<SelectedClient> selected, bool dark,
                                       QWidget *parent)
    : QFrame(parent), m_container(container), m_selected(std::move(selected)), m_dark(dark), m_icon(new QLabel(this)),
      m_name(new QLabel(this)), m_badge(new QLabel(this)), m_debt(new QLabel(this)), m_close(new QToolButton(this))
{
    // This name and those of the labels below are the selectors in refresh's style sheet; renaming
    // one here alone drops its styling.
    setObjectName(u"posCartClient"_s);
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    row->addWidget(m_icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *nameRow = new QHBoxLayout;
    m_name->setObjectName(u"posCartClientName"_s);
    // Plain text keeps a name that contains markup characters from being rendered as rich text.
    m_name->setTextFormat(Qt::PlainText);
    m_badge->setObjectName(u"posCartClientBadge"_s);
    nameRow->addWidget(m_name);
    nameRow->addWidget(m_badge);
    nameRow->addStretch(1);
    texts->addLayout(nameRow);
    m_debt->setObjectName(u"posCartClientDebt"_s);
    texts->addWidget(m_debt);
    row->addLayout(texts, 1);
    m_close->setObjectName(u"posCartClientClose"_s);
    m_close->setToolTip(u"إغلاق"_s);
    m_close->setAutoRaise(true);
    row->addWidget(m_close);
    // Only the selection is cleared here; the row repaints when the selection's changed signal
    // reaches followSelection.
    connect(m_close, &QToolButton::clicked, this, [this] { m_selected->set(std::nullopt); });
    connect(m_selected.get(), &SelectedClient::changed, this, &PosCartPanelClient::followSelection);
    // The client may have been chosen before this row existed, so the first watch and paint cannot
    // wait for a signal.
    followSelection();
}

PosCartPanelClient::~PosCartPanelClient() = default;

void PosCartPanelClient::followSelection()
{
    const std::optional<Client> &client = m_selected->value();
    // No client and a client without an id both give an empty id, which means no watch; the second
    // is still shown, from the selection's own copy.
    const QString id = client ? client->id.value_or(QString()) : QString();
    if (id != m_watchId) {
        // The watch is shared and may outlive this pointer, so dropping the pointer alone could
        // leave the former client's changes still calling refresh.
        if (m_watch)
            disconnect(m_watch.get(), nullptr, this, nullptr);
        m_watch.reset();
        m_watchId = id;
        if (!id.isEmpty()) {
            m_watch = m_container.read(clientProvider, id);
            connect(m_watch.get(), &ClientWatch::changed, this, &PosCartPanelClient::refresh);
        }
    }
    // Runs even when the id is unchanged, since the selection may now hold other details for the
    // same client.
    refresh();
}

double PosCartPanelClient::debt() const
{
    // A watch can exist before it has a client; until then the selected copy's debt stands in.
    // With 10,000 in the copy and 15,000 in the live record, 15,000 is shown.
    if (m_watch && m_watch->client())
        return m_watch->client()->debtInPrimaryCurrency;
    return m_selected->value() ? m_selected->value()->debtInPrimaryCurrency : 0;
}

void PosCartPanelClient::refresh()
{
    const std::optional<Client> &client = m_selected->value();
    const PosPalette palette{m_dark};
    const QColor muted = palette.muted();
    m_close->setVisible(client.has_value());
    m_badge->setVisible(client.has_value());
    m_debt->setVisible(client.has_value());
    // Set on the frame, these rules reach the child labels too; the badge and the debt then
    // override the text colour with their own sheets below.
    setStyleSheet(u"QFrame#posCartClient { background:%1; border:1px solid %2; border-radius:10px; }"
                  " QLabel { color:%3; background:transparent; border:none; }"
                  " QLabel#posCartClientName { font-weight:bold; }"_s
                      .arg(PosPalette::css(palette.page()), PosPalette::css(palette.outline()), PosPalette::css(palette.text())));
    m_close->setIcon(MaterialIcons::icon(u"close"_s, muted, 18));
    if (!client) {
        m_icon->setPixmap(MaterialIcons::icon(u"person_add"_s, palette.accent(), 22).pixmap(22, 22));
        m_name->setText(u"اختر الزبون"_s);
        // Hidden labels keep their text, so without clearing, badgeText and debtText would still
        // return the former client's values.
        m_badge->clear();
        m_debt->clear();
        return;
    }
    m_icon->setPixmap(MaterialIcons::icon(u"person"_s, palette.accent(), 22).pixmap(22, 22));
    m_name->setText(client->name);
    // The tier's own label, as on the selling screen's tier chip: a VIP client is not shown as
    // retail.
    const QString tier = PosPriceTiers::forClient(client);
    m_badge->setText(PosPriceTiers::label(tier));
    m_badge->setStyleSheet(u"color:white; background:%1; border-radius:8px; padding:1px 8px; font-size:11px;"_s.arg(
        PosPalette::css(PosPriceTiers::chipColour(tier))));
    const double owed = debt();
    m_debt->setText(u"الدين: "_s + pos_cart_text::iqd(owed));
    // Only a debt above zero gets the error colour; zero or a negative balance takes the secondary
    // one.
    m_debt->setStyleSheet(u"color:%1;"_s.arg(PosPalette::css(palette.ink(owed > 0 ? palette.scheme().error : palette.scheme().secondary))));
}

QString PosCartPanelClient::nameText() const { return m_name->text(); }
QString PosCartPanelClient::badgeText() const { return m_badge->text(); }
QString PosCartPanelClient::debtText() const { return m_debt->text(); }
// The button itself exists for the row's whole life; the selection decides whether callers get it.
QToolButton *PosCartPanelClient::closeButton() const { return m_selected->value() ? m_close : nullptr; }
bool PosCartPanelClient::showsClient() const { return m_selected->value().has_value(); }

void PosCartPanelClient::setDark(bool dark)
{
    // An unchanged theme returns early, which spares rebuilding the style sheets and icons.
    if (dark == m_dark)
        return;
    m_dark = dark;
    refresh();
}

void PosCartPanelClient::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    // A release counts only with the left button and inside the row, so dragging off before
    // letting go cancels the press.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT pickRequested();
}

} // namespace norvale
