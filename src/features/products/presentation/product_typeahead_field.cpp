/*
 * Lets the user find a product by part of its name or barcode and pick it from a list floating
 * below the input. Focusing the input runs a search and opens the list; typing searches again and,
 * while the list is open, rebuilds it from m_results. Rows stand in the order of m_results, so the
 * number of a clicked row finds the product handed to the callback, while emptying the input
 * reports std::nullopt. The popup belongs to the window, so event filters on the field and its
 * ancestors keep it in place.
 */
#include "features/products/presentation/product_typeahead_field.h"

#include "features/products/application/base_products.h"
#include "features/products/application/product_search_keys.h"
#include "shared/theme/material_icons.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcProductPicker, "norvale.widgets.product_picker")

namespace norvale {

namespace {

const QColor kGrey(0x75, 0x75, 0x75);

// One dense row: the product's name over its barcode and stock.
QWidget *resultRow(const Product &product)
{
    // Made without a parent: setItemWidget() in rebuildPopup() hands the row to the list, which
    // then owns it.
    auto *row = new QWidget;
    // Clicks fall through to the list beneath; otherwise the row widget would take them and
    // itemClicked would not fire.
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(12, 4, 12, 4);
    column->setSpacing(0);
    auto *title = new QLabel(product.name, row);
    title->setObjectName(u"title"_s);
    auto *subtitle = new QLabel(u"الباركود: "_s + product.barcode.value_or(u"غير محدد"_s) + u" | المخزون: "_s
                                    + QString::number(product.stock),
                                row);
    subtitle->setObjectName(u"subtitle"_s);
    QPalette grey = subtitle->palette();
    grey.setColor(QPalette::WindowText, kGrey);
    subtitle->setPalette(grey);
    QFont small = subtitle->font();
    // A font sized in points reports a pixel size of -1, so each unit is scaled on its own. In
    // pixels the division truncates: 13 becomes 1105 / 100 = 11. The floor of 1 keeps a tiny font
    // from reaching 0, which Qt rejects.
    if (small.pixelSize() > 0)
        small.setPixelSize(std::max(1, small.pixelSize() * 85 / 100));
    else
        small.setPointSizeF(small.pointSizeF() * 0.85);
    subtitle->setFont(small);
    column->addWidget(title);
    column->addWidget(subtitle);
    return row;
}

} // namespace

// Builds a search index over the catalogue and delegates to the other constructor. A null
// catalogue becomes a null index, which the rest of the class treats as having no products.
ProductTypeaheadField::ProductTypeaheadField(std::shared_ptr<const BaseProducts> catalogue, Callback onProductSelected,
                                             std::optional<QString> selectedProductId, QWidget *parent)
    : ProductTypeaheadField(catalogue ? std::make_shared<ProductSearchKeys>(std::move(catalogue)) : nullptr,
                            std::move(onProductSelected), std::move(selectedProductId), parent)
{
}

ProductTypeaheadField::ProductTypeaheadField(std::shared_ptr<const ProductSearchKeys> index, Callback onProductSelected,
                                             std::optional<QString> selectedProductId, QWidget *parent)
    : QWidget(parent), m_index(std::move(index)), m_onProductSelected(std::move(onProductSelected)),
      m_selectedId(std::move(selectedProductId))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_label = new QLabel(u"اختر منتج"_s, this);
    column->addWidget(m_label);

    m_edit = new QLineEdit(this);
    m_edit->setPlaceholderText(u"ابحث عن منتج..."_s);
    m_edit->addAction(MaterialIcons::icon(u"search"_s, kGrey, 20), QLineEdit::LeadingPosition);
    m_clearAction = m_edit->addAction(MaterialIcons::icon(u"clear"_s, kGrey, 18), QLineEdit::TrailingPosition);
    m_clearAction->setToolTip(u"مسح"_s);
    m_clearAction->setVisible(false);
    // The line edit shows the action through a tool button of its own, reachable only among the
    // objects the action is associated with.
    for (QObject *shown : m_clearAction->associatedObjects()) {
        if (auto *button = qobject_cast<QToolButton *>(shown))
            m_clear = button;
    }
    column->addWidget(m_edit);

    // textEdited comes only from the user's typing, so setText() and clear() neither search nor
    // call the callback. textChanged comes from both, which keeps the clear button in step with
    // the text however it was set.
    connect(m_edit, &QLineEdit::textEdited, this, &ProductTypeaheadField::onEdited);
    connect(m_edit, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_clearAction->setVisible(!text.isEmpty()); });
    connect(m_clearAction, &QAction::triggered, this, &ProductTypeaheadField::onCleared);
    m_edit->installEventFilter(this);

    // Runs after the connections so that filling in the name also reveals the clear button.
    if (m_selectedId)
        showNameOf(*m_selectedId);
}

ProductTypeaheadField::~ProductTypeaheadField()
{
    // The floating list lives in the window, not in the field.
    delete m_popup.data();
}

QList<Product> ProductTypeaheadField::currentProducts() const
{
    // A catalogue still loading, or failed, offers nothing to choose: the index then holds none.
    return m_index ? m_index->products() : QList<Product>();
}

// Looks the id up by a linear scan. An unknown id or a product with an empty name leaves the
// input's text as it was.
void ProductTypeaheadField::showNameOf(const QString &productId)
{
    for (const Product &product : currentProducts()) {
        if (product.id == productId) {
            if (!product.name.isEmpty())
                m_edit->setText(product.name);
            return;
        }
    }
}

// Changes the selection from code, without calling the callback. Null and empty ids both clear the
// text.
void ProductTypeaheadField::setSelectedProductId(const std::optional<QString> &productId)
{
    if (productId == m_selectedId)
        return;
    m_selectedId = productId;
    if (productId && !productId->isEmpty())
        showNameOf(*productId);
    else
        m_edit->clear();
}

QList<Product> ProductTypeaheadField::search(const QList<Product> &products, const QString &query)
{
    QList<Product> found;
    const QString q = query.toLower();
    for (const Product &product : products) {
        if (found.size() >= kMaxResults)
            break;
        // An empty query matches every product, so the first kMaxResults are returned. A missing
        // barcode counts as empty text, which no non-empty query is found in.
        if (q.isEmpty() || product.name.toLower().contains(q) || product.barcode.value_or(QString()).toLower().contains(q))
            found.append(product);
    }
    return found;
}

QList<Product> ProductTypeaheadField::search(const ProductSearchKeys &index, const QString &query)
{
    const QList<Product> &products = index.products();
    QList<Product> found;
    if (query.isEmpty()) {
        // first() requires a count within the list, hence the smaller of the two: a catalogue of 3
        // products yields 3 even when the limit is higher.
        found = products.first(std::min<qsizetype>(kMaxResults, products.size()));
        return found;
    }
    // The index yields positions in its own products() list, so they are valid only against that
    // same list.
    for (qsizetype position : index.positionsContainingAsTyped(query.toLower(), kMaxResults))
        found.append(products.at(position));
    return found;
}

void ProductTypeaheadField::runSearch(const QString &query)
{
    m_results.clear();
    try {
        m_results = m_index ? search(*m_index, query) : QList<Product>();
    } catch (const std::exception &e) {
        // A failed search is logged and leaves no results, so an open popup shows its "no matches"
        // label rather than old rows.
        qCWarning(lcProductPicker) << "search failed:" << e.what();
        m_results.clear();
    }
    if (m_popup)
        rebuildPopup();
}

void ProductTypeaheadField::onEdited(const QString &text)
{
    runSearch(text);
    if (text.isEmpty() && m_onProductSelected)
        m_onProductSelected(std::nullopt);
}

void ProductTypeaheadField::onCleared()
{
    // clear() does not emit textEdited, so onEdited() does not run; the callback and the fresh
    // search have to be started here.
    m_edit->clear();
    if (m_onProductSelected)
        m_onProductSelected(std::nullopt);
    runSearch(QString());
}

void ProductTypeaheadField::chooseResult(int row)
{
    if (row < 0 || row >= m_results.size())
        return;
    // A copy, because the callback may lead to another search that refills m_results while the
    // product is still in use.
    const Product product = m_results.at(row);
    m_edit->setText(product.name);
    // The popup goes before the callback runs, so a search started from there finds m_popup null
    // and does not delete the list whose click is still being handled.
    removePopup();
    // Giving up focus lets the next click on the input send a new FocusIn, which is what opens the
    // list again.
    m_edit->clearFocus();
    if (m_onProductSelected)
        m_onProductSelected(ProductResult{product.id.value_or(QString()), product.name, product});
}

bool ProductTypeaheadField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && event->type() == QEvent::FocusIn) {
        // Searches first, since showPopup() builds its rows from whatever m_results holds.
        runSearch(m_edit->text());
        showPopup();
    } else if (m_popup && watched != m_edit) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            placePopup();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ProductTypeaheadField::showPopup()
{
    // Made anew each time, over whatever the previous showing left.
    removePopup();
    QWidget *window = this->window();
    if (window == this)
        return;  // not inside a window yet: nowhere to float
    m_popup = new QFrame(window);
    m_popup->setObjectName(u"productTypeaheadPopup"_s);
    m_popup->setAttribute(Qt::WA_StyledBackground);
    m_popup->setStyleSheet(u"#productTypeaheadPopup { background: white; border-radius: 8px; }"_s);
    auto *shadow = new QGraphicsDropShadowEffect(m_popup);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 3);
    shadow->setColor(QColor(0, 0, 0, 60));
    m_popup->setGraphicsEffect(shadow);
    // The layout installs itself on the popup; rebuildPopup() and placePopup() rely on it being
    // there.
    new QVBoxLayout(m_popup);
    m_popup->layout()->setContentsMargins(0, 4, 0, 4);
    watchAncestors();
    rebuildPopup();
    m_popup->show();
    m_popup->raise();
}

// Filters the field and each parent up to the window, since a move of any of them can shift the
// field without the field itself getting an event. Guarded pointers are kept because an ancestor
// may be destroyed before its filter is removed.
void ProductTypeaheadField::watchAncestors()
{
    for (const QPointer<QWidget> &w : std::as_const(m_watched)) {
        if (w)
            w->removeEventFilter(this);
    }
    m_watched.clear();
    for (QWidget *w = this; w; w = w->parentWidget()) {
        w->installEventFilter(this);
        m_watched.append(w);
        if (w->isWindow())
            break;
    }
}

void ProductTypeaheadField::removePopup()
{
    for (const QPointer<QWidget> &w : std::as_const(m_watched)) {
        if (w)
            w->removeEventFilter(this);
    }
    m_watched.clear();
    if (m_popup) {
        // A row's click handler runs inside the list: it goes once that handler has returned.
        m_popup->hide();
        m_popup->deleteLater();
    }
    // The frame lives on until the event loop deletes it, so the pointers are reset now to make
    // the popup count as closed at once.
    m_popup.clear();
    m_list.clear();
}

// Replaces the popup's content with rows for m_results, or a label when there are none. The caller
// must make sure that m_popup exists.
void ProductTypeaheadField::rebuildPopup()
{
    QLayout *layout = m_popup->layout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        // A layout does not own its widgets, and an item taken from it belongs to the caller, so
        // both are deleted.
        delete item->widget();
        delete item;
    }
    m_list.clear();
    if (m_results.isEmpty()) {
        auto *empty = new QLabel(u"لا توجد منتجات مطابقة للبحث"_s, m_popup);
        empty->setObjectName(u"emptyResults"_s);
        empty->setAlignment(Qt::AlignCenter);
        empty->setContentsMargins(16, 16, 16, 16);
        QPalette grey = empty->palette();
        grey.setColor(QPalette::WindowText, kGrey);
        empty->setPalette(grey);
        layout->addWidget(empty);
    } else {
        m_list = new QListWidget(m_popup);
        m_list->setFrameShape(QFrame::NoFrame);
        m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        for (const Product &product : std::as_const(m_results)) {
            auto *item = new QListWidgetItem(m_list);
            QWidget *row = resultRow(product);
            // The list does not size an item from its widget; this hint gives the row its height,
            // and placePopup() adds up the same heights.
            item->setSizeHint(row->sizeHint());
            m_list->setItemWidget(item, row);
        }
        connect(m_list, &QListWidget::itemClicked, this,
                [this](QListWidgetItem *item) { chooseResult(m_list->row(item)); });
        layout->addWidget(m_list);
    }
    placePopup();
}

void ProductTypeaheadField::placePopup()
{
    if (!m_popup)
        return;
    QWidget *window = m_popup->parentWidget();
    // Covers a field hidden by itself or through an ancestor, such as a page switched away. The
    // popup is only hidden, so a later Show event brings it back with its rows.
    if (!isVisibleTo(window) || !isVisible()) {
        m_popup->hide();
        return;
    }
    // The list shrinks to its rows, up to the popup's limit.
    const QMargins margins = m_popup->layout()->contentsMargins();
    const int room = kPopupMaxHeight - margins.top() - margins.bottom();
    int content = 0;
    if (m_list) {
        for (int i = 0; i < m_list->count(); ++i)
            content += m_list->sizeHintForRow(i);
        // Three rows of 40 with no frame need 120, and the margins of 4 above and below make the
        // popup 128 high. Past the limit the list stays at the available room and scrolls.
        content = std::min(content + 2 * m_list->frameWidth(), room);
        m_list->setFixedHeight(content);
    } else if (QLayoutItem *item = m_popup->layout()->itemAt(0); item && item->widget()) {
        content = std::min(item->widget()->sizeHint().height(), room);
    }
    const int height = content + margins.top() + margins.bottom();
    // The popup's geometry is in window coordinates, so the point under the field's bottom left
    // corner is mapped there. mapTo() needs the window to be an ancestor of the field.
    const QPoint below = mapTo(window, QPoint(0, this->height() + kPopupGap));
    m_popup->setGeometry(below.x(), below.y(), width(), height);
    m_popup->show();
    m_popup->raise();
}

} // namespace norvale
