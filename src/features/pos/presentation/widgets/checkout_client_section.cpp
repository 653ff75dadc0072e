/*
 * Shows the sale's chosen client as a coloured card with a badge, the name and the old debt, and
 * hides itself when no client is chosen. SelectedClient is the only source: the edit button
 * empties it, and its changed signal leads back to refresh, which redraws the whole card. Nothing
 * about the client is kept here except the label texts, which the text getters read.
 */
#include "features/pos/presentation/widgets/checkout_client_section.h"

#include "features/pos/application/selected_client.h"
#include "features/pos/presentation/widgets/pos_cart_panel_amounts.h"
#include "features/pos/presentation/widgets/pos_palette.h"
#include "shared/theme/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

CheckoutClientSection::CheckoutClientSection(std::shared_ptr<SelectedClient> selected, QWidget *parent)
    : QFrame(parent), m_selected(std::move(selected)), m_badge(new QLabel(this)), m_name(new QLabel(this)),
      m_debt(new QLabel(this)), m_edit(new QToolButton(this))
{
    setObjectName(u"checkoutClientSection"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    m_badge->setFixedSize(40, 40);
    m_badge->setAlignment(Qt::AlignCenter);
    row->addWidget(m_badge);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_name->setObjectName(u"checkoutClientName"_s);
    m_name->setTextFormat(Qt::PlainText);
    m_debt->setObjectName(u"checkoutClientDebt"_s);
    texts->addWidget(m_name);
    texts->addWidget(m_debt);
    row->addLayout(texts, 1);
    m_edit->setObjectName(u"checkoutClientEdit"_s);
    m_edit->setToolTip(u"تعديل"_s);
    m_edit->setAutoRaise(true);
    m_edit->setIcon(MaterialIcons::icon(u"edit"_s, PosPalette{}.muted(), 20));
    row->addWidget(m_edit);
    // The selection is shared and may outlive the section; with this as the context, both
    // connections end when the section is destroyed.
    connect(m_edit, &QToolButton::clicked, this, [this] { m_selected->set(std::nullopt); });
    connect(m_selected.get(), &SelectedClient::changed, this, &CheckoutClientSection::refresh);
    // A client chosen before the section was built sends no further signal, so the first state is
    // read here.
    refresh();
}

void CheckoutClientSection::refresh()
{
    const std::optional<Client> &client = m_selected->value();
    setVisible(client.has_value());
    if (!client) {
        // The getters read the labels directly, so without clearing they would still report the
        // previous client.
        m_name->clear();
        m_debt->clear();
        return;
    }
    const double debt = client->debtInPrimaryCurrency;
    // Zero and negative balances both count as no debt.
    const bool owes = debt > 0;
    const PosPalette palette;
    const QColor accent = owes ? palette.ink(palette.scheme().tertiary) : palette.accent();
    // The order matters: arg first puts a palette name such as {orangeTint} in place of %1, and
    // styled then replaces it with a colour together with {text}.
    setStyleSheet(PosPalette{}.styled(u"QFrame#checkoutClientSection { background:%1; border:1px solid %2; border-radius:12px; }"
                  " QLabel { background:transparent; border:none; }"
                  " QLabel#checkoutClientName { font-weight:bold; font-size:15px; color:{text}; }"_s
                      .arg(owes ? u"{orangeTint}"_s : u"{blueTint}"_s, PosPalette::css(accent))));
    // The badge's own sheet wins over the transparent QLabel background set on the card. A radius
    // of 20 on the 40 by 40 label makes it a circle.
    m_badge->setStyleSheet(u"background:%1; border-radius:20px;"_s.arg(accent.lighter(180).name()));
    m_badge->setPixmap(MaterialIcons::icon(owes ? u"warning"_s : u"person"_s, accent, 24).pixmap(24, 24));
    m_name->setText(u"👤 "_s + client->name);
    if (owes) {
        m_debt->setText(u"🚨 دين سابق: "_s + pos_cart_text::iqd(debt));
        m_debt->setStyleSheet(PosPalette{}.styled(u"color:{orange}; font-weight:bold;"_s));
    } else {
        m_debt->setText(u"✅ بدون دين"_s);
        m_debt->setStyleSheet(PosPalette{}.styled(u"color:{green};"_s));
    }
}

bool CheckoutClientSection::showsClient() const { return m_selected->value().has_value(); }
QString CheckoutClientSection::nameText() const { return m_name->text(); }
QString CheckoutClientSection::debtText() const { return m_debt->text(); }

} // namespace norvale
