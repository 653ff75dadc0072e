#include "features/pos/presentation/saved_carts_dialog.h"

#include "core/providers/provider_container.h"
#include "features/pos/application/cart_notifier.h"
#include "features/pos/application/saved_carts.h"

namespace norvale {

SavedCartsDialog::SavedCartsDialog(ProviderContainer &container, QString shopId, std::function<void()> onRestored,
                                   QWidget *parent)
    : QDialog(parent), m_container(container), m_shopId(std::move(shopId)), m_onRestored(std::move(onRestored))
{
}

SavedCartsDialog::~SavedCartsDialog() = default;

void SavedCartsDialog::open(QWidget *parent, ProviderContainer &container, const QString &shopId,
                            std::function<void()> onRestored)
{
    SavedCartsDialog dialog(container, shopId, std::move(onRestored), parent);
    dialog.exec();
}

QString SavedCartsDialog::titleOf(const QVariantMap &) { return {}; }
QString SavedCartsDialog::itemsTextOf(const QVariantMap &) { return {}; }
QString SavedCartsDialog::iqdTextOf(const QVariantMap &) { return {}; }
QString SavedCartsDialog::usdTextOf(const QVariantMap &) { return {}; }
void SavedCartsDialog::restore(const QString &) {}
void SavedCartsDialog::remove(const QString &) {}
QString SavedCartsDialog::bodyText() const { return m_bodyText; }
QWidget *SavedCartsDialog::cardAt(int row) const { return m_cards.value(row); }
QToolButton *SavedCartsDialog::deleteButtonAt(int row) const { return m_deletes.value(row); }
void SavedCartsDialog::rebuild() {}

} // namespace norvale
