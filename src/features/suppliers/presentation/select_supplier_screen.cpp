/*
 * Shows a shop's suppliers in a searchable list and reports the one picked. The stream fills
 * m_all, applyFilter derives m_shown and the list rows from it, and a click maps the row back to
 * m_shown. A tapped row and a supplier newly saved in the form both end in choose, which emits the
 * selection and then the request to close, once per screen.
 */
#include "features/suppliers/presentation/select_supplier_screen.h"

#include "core/routing/navigator.h"
#include "features/suppliers/data/supplier_repository.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/friendly_empty_state.h"
#include "shared/widgets/unified_loading.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcSelectSupplier, "norvale.suppliers.select")

namespace norvale {

SelectSupplierScreen::SelectSupplierScreen(Services services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services))
{
    setObjectName(u"SelectSupplierScreen"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    auto *title = new QLabel(kTitle, this);
    title->setProperty("kitRole", u"sectionTitle"_s);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    m_search = new QLineEdit(this);
    m_search->setObjectName(u"supplierSearch"_s);
    m_search->setPlaceholderText(u"بحث حسب اسم المورد..."_s);
    m_search->addAction(MaterialIcons::icon(u"search"_s, palette().placeholderText().color(), 18),
                        QLineEdit::LeadingPosition);
    layout->addWidget(m_search);
    connect(m_search, &QLineEdit::textChanged, this, &SelectSupplierScreen::applyFilter);

    m_body = new QStackedWidget(this);
    // Added first, so it is page 0, the index used below to show loading.
    m_body->addWidget(new UnifiedLoading(m_body));
    m_list = new QListWidget(m_body);
    m_list->setObjectName(u"supplierList"_s);
    m_list->setWordWrap(true);
    m_list->setSpacing(4);
    m_list->setIconSize(QSize(28, 28));
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { pick(m_list->row(item)); });
    m_body->addWidget(m_list);
    m_empty = new QLabel(m_body);
    m_empty->setObjectName(u"supplierEmpty"_s);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_body->addWidget(m_empty);
    layout->addWidget(m_body, 1);

    m_add = new QPushButton(MaterialIcons::icon(u"add"_s, Qt::white, 20), kAdd, this);
    m_add->setObjectName(u"supplierAdd"_s);
    m_add->setStyleSheet(u"QPushButton { background: #1565C0; color: white; border-radius: 20px; padding: 8px 18px; }"_s);
    connect(m_add, &QPushButton::clicked, this, &SelectSupplierScreen::openNewSupplier);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_add);
    bottom->addStretch();
    layout->addLayout(bottom);

    // The current shop's suppliers: an employee's account id is not the shop's.
    const std::optional<QString> shopId = m_services.currentShopId ? m_services.currentShopId() : std::nullopt;
    // Without a shop or a repository there is nothing to stream, so the filter runs over an empty
    // m_all and shows the empty text instead of a loading page that would not end.
    if (!shopId || shopId->isEmpty() || !m_services.suppliers) {
        applyFilter();
        return;
    }
    m_body->setCurrentIndex(0);
    m_stream = m_services.suppliers->streamSuppliers(*shopId);
    // Each delivery replaces m_all whole and filters again, so the text already typed still
    // applies to the new suppliers.
    m_subscription = m_stream->listen(
        this,
        [this](const QList<Supplier> &suppliers) {
            m_all = suppliers;
            applyFilter();
        },
        [this](std::exception_ptr) {
            qCWarning(lcSelectSupplier) << "the suppliers could not be read";
            auto *error = FriendlyEmptyState::error(QString(), m_body);
            m_body->addWidget(error);
            m_body->setCurrentWidget(error);
        });
}

// Rebuilds m_shown and the rows together and in the same order; pick depends on row n being
// m_shown[n]. Matching ignores case, so "ALI" keeps "Khalid Ali".
void SelectSupplierScreen::applyFilter()
{
    const QString query = m_search->text().toLower();
    m_shown.clear();
    for (const Supplier &supplier : std::as_const(m_all)) {
        if (query.isEmpty() || supplier.name.toLower().contains(query))
            m_shown.append(supplier);
    }
    m_list->clear();
    const QIcon person = MaterialIcons::icon(u"person"_s, QColor(0x1565C0), 28);
    for (const Supplier &supplier : std::as_const(m_shown)) {
        const QString phone = !supplier.phoneNumber ? kNoPhone : *supplier.phoneNumber;
        auto *item = new QListWidgetItem(person, supplier.name + u'\n' + phone, m_list);
        // Room for the name and phone lines plus 20 pixels: a line spacing of 17 gives a height of
        // 54.
        item->setSizeHint(QSize(0, m_list->fontMetrics().lineSpacing() * 2 + 20));
    }
    if (!m_shown.isEmpty()) {
        m_body->setCurrentWidget(m_list);
        return;
    }
    // An empty result has two causes: no suppliers at all, or none matching the typed text.
    m_empty->setText(query.isEmpty() ? kEmpty : kNoMatch);
    m_body->setCurrentWidget(m_empty);
}

QString SelectSupplierScreen::emptyText() const
{
    return m_body->currentWidget() == m_empty ? m_empty->text() : QString();
}

// A row outside m_shown is ignored, including the -1 that a list gives for an item it does not
// hold.
void SelectSupplierScreen::pick(int row)
{
    if (row >= 0 && row < m_shown.size())
        choose(m_shown.at(row));
}

void SelectSupplierScreen::choose(const Supplier &supplier)
{
    if (m_chosen)
        return;
    // Set before the signals, so a listener that leads back here cannot cause a second selection.
    m_chosen = true;
    Q_EMIT supplierSelected(supplier);
    Q_EMIT closeRequested();
}

void SelectSupplierScreen::openNewSupplier()
{
    // m_form is a QPointer and clears itself when the form is destroyed, which lets the button
    // open a form again.
    if (m_form)
        return;
    auto *form = new AddEditSupplierScreen(m_services, std::nullopt);
    m_form = form;
    QPointer<SelectSupplierScreen> self(this);
    connect(form, &AddEditSupplierScreen::supplierSaved, this, [self](const Supplier &supplier, bool edited) {
        // A supplier added here is the one the opener wanted: picked without a second tap.
        if (self && !edited)
            self->choose(supplier);
    });
    // The form is popped only while it is the navigator's top page, so another page is not removed
    // in its place; in its own window it is closed instead.
    connect(form, &AddEditSupplierScreen::closeRequested, form, [form] {
        if (Navigator *navigator = Navigator::enclosing(form); navigator && navigator->topPage() == form)
            navigator->pop();
        else
            form->close();
    });
    if (Navigator *navigator = Navigator::enclosing(this)) {
        navigator->push(form);
        return;
    }
    // Without a navigator the form is a separate window owned by this one. Deletion on close is
    // what clears m_form, and show comes last because setParent hides the widget.
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setParent(window(), Qt::Window);
    form->resize(window()->size());
    form->show();
}

} // namespace norvale
