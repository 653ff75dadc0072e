#include "features/pos/presentation/select_client_dialog.h"

#include "core/providers/provider_container.h"

using namespace Qt::StringLiterals;

namespace norvale {

SelectClientOptions SelectClientOptions::forSale() { return {}; }

SelectClientOptions SelectClientOptions::forCredit(const QString &amount)
{
    SelectClientOptions options;
    options.title = u"اختر زبون للدين"_s;
    options.icon = u"edit_document"_s;
    options.subtitle = u"سيتم إضافة "_s + amount + u" د.ع لحساب الزبون كدين"_s;
    options.accentColor = QColor(0xFF, 0x98, 0x00);
    return options;
}

SelectClientOptions SelectClientOptions::forInstallment(const QString &amount)
{
    SelectClientOptions options;
    options.title = u"اختر زبون للتقسيط"_s;
    options.icon = u"credit_score"_s;
    options.subtitle = u"سيتم تقسيم "_s + amount + u" د.ع على عدة أقساط"_s;
    return options;
}

SelectClientDialog::SelectClientDialog(ProviderContainer &container, SelectClientOptions options, QWidget *parent)
    : QDialog(parent), m_container(container), m_options(std::move(options))
{
}

SelectClientDialog::~SelectClientDialog() = default;

std::optional<Client> SelectClientDialog::pick(QWidget *parent, ProviderContainer &container, SelectClientOptions options)
{
    SelectClientDialog dialog(container, std::move(options), parent);
    dialog.exec();
    return dialog.chosen();
}

QList<Client> SelectClientDialog::matching(const QList<Client> &clients, QStringView) { return clients; }

QColor SelectClientDialog::_getClientTypeColor(ClientType) { return Qt::gray; }

QString SelectClientDialog::stateText() const { return {}; }

QWidget *SelectClientDialog::cardAt(int row) const { return m_cards.value(row); }

void SelectClientDialog::choose(const Client &client)
{
    m_chosen = client;
    accept();
}

void SelectClientDialog::_openNewClient() {}

void SelectClientDialog::rebuildList() {}

} // namespace norvale
