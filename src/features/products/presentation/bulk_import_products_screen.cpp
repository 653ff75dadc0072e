/*
 * Runs a spreadsheet import from picking the file to saving the products. refresh() chooses the
 * page from the access decision and the shop's state, building the refused, message and content
 * pages when first needed. A picked file is parsed into m_rows, which feeds both the preview and
 * the import. The import filters the rows by name, stops if an accepted one has errors, saves the
 * rest in one call and keeps in m_rows whatever was not created. These steps are coroutines, so
 * they hold a QPointer to the screen and test it after a wait before touching members.
 */
#include "features/products/presentation/bulk_import_products_screen.h"

#include "core/base/async.h"
#include "core/routing/navigator.h"
#include "features/brands/data/brand_repository.h"
#include "features/products/application/product_entry_service.h"
#include "features/products/data/product_repository.h"
#include "features/products/presentation/widgets/entry_refused_page.h"
#include "features/products/presentation/widgets/simple_currency_selector.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/services/file_export_service.h"
#include "shared/services/image_picker.h"
#include "shared/services/xlsx_workbook_reader.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/kit_message_dialog.h"
#include "shared/widgets/tavo_control_panel.h"
#include "shared/widgets/unified_loading.h"

#include <QCoroSignal>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QTableView>
#include <QVBoxLayout>

#include <exception>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcImport, "norvale.products.import")

namespace norvale {

// ---- services ----

BulkImportProductsServices BulkImportProductsServices::from(ProviderContainer &container)
{
    BulkImportProductsServices s;
    // Only a raw pointer is kept, with no share in the ownership, so the source must be kept alive
    // elsewhere while the screen uses it.
    s.shop = container.read(currentShopSourceProvider).get();
    std::shared_ptr<ProductEntryService> entry = container.read(productEntryServiceProvider);
    std::shared_ptr<ProductRepository> products = container.read(productRepositoryProvider);
    std::shared_ptr<BrandRepository> brands = container.read(brandRepositoryProvider);
    s.picker = container.read(imagePickerProvider);
    s.fileExport = &fileExportService();
    s.productNames = [products](QString shopId) {
        // The inner lambda captures nothing on purpose. A coroutine lambda's captures live in the
        // lambda object, which may be gone after a suspension, whereas parameters are copied into
        // the coroutine's own frame. So the repository and the shop id are passed in as arguments.
        return [](std::shared_ptr<ProductRepository> store, QString shop) -> QCoro::Task<QStringList> {
            // What the product list shows first: the products held on this till.
            QStringList names;
            store->forEachLocalProductKeys(shop, [&names](const ProductLocalStorage::ListedKeys &product) {
                names.append(product.name);
            });
            co_return names;
        }(products, std::move(shopId));
    };
    s.addOrUpdateMany = [entry, products, brands](QList<ProductDraft> drafts, QString shopId) {
        // The same pattern again, with one more reason: the service is handed plain references to
        // the two repositories, and the shared pointers in this frame keep both alive until the
        // awaited call has ended.
        return [](std::shared_ptr<ProductEntryService> service, std::shared_ptr<ProductRepository> store,
                  std::shared_ptr<BrandRepository> brandStore, QList<ProductDraft> list,
                  QString shop) -> QCoro::Task<QList<ProductEntryResult>> {
            QList<ProductEntryResult> results =
                co_await service->addOrUpdateMany(*brandStore, std::move(list), *store, std::move(shop));
            co_return results;
        }(entry, products, brands, std::move(drafts), std::move(shopId));
    };
    return s;
}

// ---- the screen ----

BulkImportProductsScreen::BulkImportProductsScreen(BulkImportProductsServices services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services)), m_pages(new QStackedLayout(this))
{
    setObjectName(u"BulkImportProductsScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    // The first page added becomes the current one, so the loading page shows until refresh()
    // picks another.
    m_loading = new UnifiedLoading(this);
    m_pages->addWidget(m_loading);
    // Each source may be missing, hence the checks. A change in any of the three picks the page
    // anew, so losing the right to import also takes effect while the screen is open.
    if (m_services.employee)
        connect(m_services.employee, &CurrentEmployeeSource::employeeStateChanged, this, &BulkImportProductsScreen::refresh);
    if (m_services.shop)
        connect(m_services.shop, &CurrentShopSource::shopStateChanged, this, &BulkImportProductsScreen::refresh);
    if (m_services.account)
        connect(m_services.account, &SignedInAccountSource::accountChanged, this, &BulkImportProductsScreen::refresh);
    // The signals only report later changes; this call takes in the state that already holds.
    refresh();
}

BulkImportProductsScreen::~BulkImportProductsScreen() = default;

QWidget *BulkImportProductsScreen::currentPage() const
{
    return m_pages->currentWidget();
}

// Adds the label to m_pages itself, unlike buildRefusedPage() and buildContent(), whose results
// refresh() has to add.
QWidget *BulkImportProductsScreen::centredText(const QString &text)
{
    auto *label = new QLabel(text, this);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(u"color:#424242;font-size:15px;"_s);
    m_pages->addWidget(label);
    return label;
}

// Picks one page; whatever matches no case stays on loading. A refusal beats everything else. A
// failed shop or a missing one is shown even while access is still undecided, but the content
// needs both an allow and a shop: a loaded shop with the decision at wait still shows loading.
// Pages are kept once built, so a picked file survives a detour to another page.
void BulkImportProductsScreen::refresh()
{
    // The import adds products: it asks for the right the bulk entry asks for.
    m_decision = CatalogueAccess::current(m_services.employee, m_services.account, m_services.shop).bulkEntry();
    // Without a shop source the state counts as loading, not as failed, so no error text appears.
    const ShopState shop = m_services.shop ? m_services.shop->shopState() : ShopState::loading();
    QWidget *page = m_loading;
    if (m_decision == AccessDecision::refuse) {
        if (!m_refused) {
            m_refused = buildRefusedPage();
            m_pages->addWidget(m_refused);
        }
        page = m_refused;
    } else if (m_decision == AccessDecision::allow || shop.status != LoadStatus::loading) {
        if (shop.status == LoadStatus::failed) {
            if (!m_failed)
                m_failed = centredText(kFailed);
            page = m_failed;
        } else if (shop.status == LoadStatus::loaded && !shop.shop) {
            if (!m_noShop)
                m_noShop = centredText(kNoShop);
            page = m_noShop;
        } else if (m_decision == AccessDecision::allow && shop.shop) {
            if (!m_content) {
                m_content = buildContent();
                m_pages->addWidget(m_content);
                // m_content is assigned only after buildContent() returns, and refreshControls()
                // does nothing while it is null. On the first build, therefore, this call sets the
                // controls' state, not the one at the end of buildContent().
                refreshControls();
            }
            page = m_content;
        }
    }
    m_pages->setCurrentWidget(page);
}

QWidget *BulkImportProductsScreen::buildRefusedPage()
{
    return EntryRefusedPage::build(u"importRefused"_s, kTitle, u"upload_file"_s, this);
}

QWidget *BulkImportProductsScreen::buildContent()
{
    auto *page = new QWidget(this);
    page->setObjectName(u"importContent"_s);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    TavoControlPanel::Settings bar;
    bar.title = kTitle;
    bar.icon = u"upload_file"_s;
    QWidget *download = TavoControlPanel::actionButton(u"download"_s, kDownloadTemplate, [this] { _downloadTemplate(); });
    download->setObjectName(u"importDownloadTemplate"_s);
    bar.actions = {download};
    column->addWidget(new TavoControlPanel(bar, page));

    auto *body = new QWidget(page);
    auto *inner = new QVBoxLayout(body);
    inner->setContentsMargins(12, 12, 12, 12);
    inner->setSpacing(10);

    auto *row = new QHBoxLayout;
    m_pick = new QPushButton(MaterialIcons::icon(u"folder_open"_s, QColor(Qt::white), 18), kPickFile, body);
    m_pick->setObjectName(u"importPick"_s);
    m_pick->setStyleSheet(u"QPushButton{border:none;border-radius:6px;padding:6px 14px;background:#1976D2;color:white;}"_s);
    // A click handler cannot wait for a coroutine, so the task is started on its own and reports
    // back through messages and pickFinished.
    connect(m_pick, &QPushButton::clicked, this, [this] { startDetached(_pickFile(), u"import pick"_s); });
    row->addWidget(m_pick);
    m_fileLabel = new QLabel(body);
    m_fileLabel->setObjectName(u"importFileName"_s);
    m_fileLabel->setStyleSheet(u"color:#616161;"_s);
    m_fileLabel->setMinimumWidth(40);
    // With the horizontal size hint ignored, a long file name is cut off instead of pushing the
    // buttons out of the row. The full name is in the tooltip that refreshControls() sets.
    m_fileLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_fileLabel->hide();
    row->addWidget(m_fileLabel, 1);
    row->addSpacing(12);
    m_currency = new SimpleCurrencySelector(m_costCurrency, [this](const QString &code) { setCostCurrency(code); },
                                            false, body);
    row->addWidget(m_currency);
    row->addSpacing(12);
    m_start = new QPushButton(MaterialIcons::icon(u"cloud_upload"_s, QColor(Qt::white), 18), kStart, body);
    m_start->setObjectName(u"importStart"_s);
    m_start->setStyleSheet(u"QPushButton{border:none;border-radius:6px;padding:6px 14px;background:#2E7D32;color:white;}"
                           u"QPushButton:disabled{background:#A5D6A7;}"_s);
    // The shop is read at the moment of the press, not when the page was built, so the import goes
    // to the shop that is current then. Without one the press does nothing.
    connect(m_start, &QPushButton::clicked, this, [this] {
        const ShopState shop = m_services.shop ? m_services.shop->shopState() : ShopState::loading();
        if (shop.shop)
            startDetached(_startImport(shop.shop->id), u"import"_s);
    });
    row->addWidget(m_start);
    inner->addLayout(row);

    m_errorPanel = new QWidget(body);
    m_errorPanel->setObjectName(u"importFileErrors"_s);
    m_errorPanel->setAttribute(Qt::WA_StyledBackground);
    // The selector names the panel alone, so the border is not repeated around the labels inside
    // it.
    m_errorPanel->setStyleSheet(u"#importFileErrors{background:#FFEBEE;border:1px solid #EF9A9A;border-radius:6px;}"_s);
    auto *errors = new QVBoxLayout(m_errorPanel);
    auto *errorsTitle = new QLabel(kFileErrors, m_errorPanel);
    errorsTitle->setStyleSheet(u"font-weight:bold;color:#C62828;"_s);
    errors->addWidget(errorsTitle);
    m_errorText = new QLabel(m_errorPanel);
    m_errorText->setStyleSheet(u"color:#C62828;"_s);
    m_errorText->setWordWrap(true);
    errors->addWidget(m_errorText);
    inner->addWidget(m_errorPanel);

    inner->addWidget(_buildPreviewTable(), 1);

    m_progressBox = new QWidget(body);
    auto *progress = new QVBoxLayout(m_progressBox);
    progress->setContentsMargins(0, 0, 0, 0);
    m_progressLabel = new QLabel(m_progressBox);
    m_progressLabel->setObjectName(u"importProgress"_s);
    m_progressBar = new QProgressBar(m_progressBox);
    // The label above already gives the numbers, so the bar's own percentage is switched off.
    m_progressBar->setTextVisible(false);
    progress->addWidget(m_progressLabel);
    progress->addWidget(m_progressBar);
    inner->addWidget(m_progressBox);

    column->addWidget(body, 1);
    refreshControls();
    return page;
}


// Keeps the stored code and the selector in step, whether the change came from the selector or
// from other code. The check covers a call made before the selector exists.
void BulkImportProductsScreen::setCostCurrency(const QString &code)
{
    m_costCurrency = code;
    if (m_currency)
        m_currency->setSelectedCode(code);
}

// Derives the controls' state from the members alone, so it has to be called after any change to
// the rows, the file name, the errors or the import flags. Before the content exists it does
// nothing.
void BulkImportProductsScreen::refreshControls()
{
    if (!m_content)
        return;
    m_fileLabel->setVisible(!m_fileName.isEmpty());
    m_fileLabel->setText(m_fileName);
    m_fileLabel->setToolTip(m_fileName);
    m_start->setVisible(!m_rows.isEmpty() && !m_importing);
    // Disabled from the first press until the run ends: the products' read and the exclusion
    // dialog come before the importing flag, and a second press meanwhile must start nothing.
    m_start->setEnabled(!m_importRunning);
    m_errorPanel->setVisible(!m_fileErrors.isEmpty());
    m_errorText->setText(m_fileErrors.join(u'\n'));
    m_previewPages->setCurrentWidget(m_rows.isEmpty() ? m_emptyPreview : static_cast<QWidget *>(m_table));
    m_progressBox->setVisible(m_importing);
    const int total = int(m_rows.size());
    m_progressLabel->setText(u"جاري الاستيراد... (%1 / %2)"_s.arg(m_progress).arg(total));
    // A range of 0 to 0 would turn the bar into an endless busy animation. With no rows the
    // maximum is therefore 1, and the bar simply stays empty.
    m_progressBar->setRange(0, qMax(1, total));
    m_progressBar->setValue(m_progress);
}

void BulkImportProductsScreen::showMessage(const QString &text)
{
    m_lastMessage = text;
    showSnackBar(this, text);
}

QCoro::Task<void> BulkImportProductsScreen::showAndWait(KitMessageDialog *dialog)
{
    // Deleted only after the wait: the signal reaches the waiting code through the event queue,
    // and a dialog deleted on close would take that delivery with it.
    dialog->setLayoutDirection(Qt::RightToLeft);
    m_dialog = dialog;
    // The dialog is a child of the screen and can be destroyed with it during the wait. The
    // QPointer shows that, so nothing is deleted twice.
    QPointer<KitMessageDialog> shown(dialog);
    // open() returns at once and the dialog closes later from the event loop, so waiting for
    // finished on the next line cannot miss the signal.
    dialog->open();
    co_await qCoro(shown.data(), &QDialog::finished);
    if (shown)
        shown->deleteLater();
}

// Pops only when this screen is the navigator's top page, since popping otherwise would remove
// some other page. In any other case it closes itself as a widget.
void BulkImportProductsScreen::leave()
{
    if (Navigator *navigator = Navigator::enclosing(this); navigator && navigator->topPage() == this)
        navigator->pop();
    else
        close();
}

// ---- the file ----

QCoro::Task<void> BulkImportProductsScreen::_pickFile()
{
    // Turns null if the screen is destroyed while the coroutine is suspended. After each wait it
    // must be tested before a member is used.
    QPointer<BulkImportProductsScreen> self(this);
    if (!m_services.picker)
        co_return;
    std::optional<QString> path;
    try {
        path = co_await m_services.picker->pickFile(this, kPickFile, u"xlsx"_s);
    } catch (const std::exception &e) {
        qCWarning(lcImport) << "the file dialog failed:" << e.what();
        if (self)
            showMessage(kNotLoaded);
        co_return;
    }
    // Without a path there is nothing to read, and the rows and file name from an earlier pick
    // stay as they are.
    if (!self || !path)
        co_return;
    QFile file(*path);
    // The size is checked before opening, so an oversized file is turned away without any of it
    // being read into memory.
    if (QFileInfo(*path).size() > XlsxWorkbookReader::kMaxFileBytes || !file.open(QIODevice::ReadOnly)) {
        showMessage(kNotLoaded);
        Q_EMIT pickFinished();
        co_return;
    }
    // One byte past the limit, so a file that grew since it was measured is still refused.
    const QByteArray bytes = file.read(XlsxWorkbookReader::kMaxFileBytes + 1);
    const QString name = QFileInfo(*path).fileName();
    // This wait includes the result dialog inside _parseExcel(), so the file name and the message
    // below appear only after that dialog has closed.
    const bool read = co_await _parseExcel(bytes);
    if (!self)
        co_return;
    if (read) {
        m_fileName = name;
        refreshControls();
    }
    // A workbook that could not be read leaves the earlier rows and name in place. One that was
    // read but had a file error counts as read with no rows, and so gets the last of the three
    // messages.
    if (!read) {
        showMessage(kNotLoaded);
    } else if (!m_rows.isEmpty()) {
        showMessage(u"✅ انتحمّل الملف: %1 — %2 صف"_s.arg(name).arg(m_rows.size()));
    } else {
        showMessage(u"لم يتم العثور على صفوف صالحة في الملف: %1"_s.arg(name));
    }
    Q_EMIT pickFinished();
}

// Returns false only when the workbook itself cannot be read. A file error found while parsing
// empties the preview, shows the panel and a dialog, and still returns true. The bytes come by
// value so that they belong to the coroutine's frame.
QCoro::Task<bool> BulkImportProductsScreen::_parseExcel(QByteArray bytes)
{
    QPointer<BulkImportProductsScreen> self(this);
    const XlsxWorkbookReader::Result workbook = XlsxWorkbookReader::read(bytes);
    if (!workbook.ok())
        co_return false;
    ProductImport::SheetRows parsed = ProductImport::parseWorkbook(workbook.sheets);
    if (!parsed.fileError.isEmpty()) {
        m_fileErrors = {parsed.fileError};
        m_rows.clear();
        m_model->setRows({});
        refreshControls();
        co_await showAndWait(new KitMessageDialog(u"⚠️ ما انتحمّل"_s, parsed.fileError + u"."_s, this));
        co_return true;
    }
    // Done before the dialog opens, so the new rows are already in the preview behind it.
    showRows(std::move(parsed.rows));
    auto *dialog = new KitMessageDialog(u"نتيجة التحميل"_s,
                                        m_rows.isEmpty() ? u"لم يتم العثور على صفوف صالحة."_s
                                                         : u"تم تحميل %1 صفًا."_s.arg(m_rows.size()),
                                        this);
    dialog->setDefaultButton(dialog->addButton(kOk, KitMessageDialog::Role::accept));
    co_await showAndWait(dialog);
    co_return true;
}

// The only data the import reads is m_rows; the model holds its own copy for display. The two have
// to be set together, or the table would show rows other than those imported.
void BulkImportProductsScreen::showRows(QList<ParsedRow> rows)
{
    m_rows = std::move(rows);
    m_fileErrors.clear();
    if (m_model)
        m_model->setRows(m_rows);
    refreshControls();
}

// ---- the import ----

QCoro::Task<void> BulkImportProductsScreen::_startImport(QString shopId)
{
    QPointer<BulkImportProductsScreen> self(this);
    // A second guard besides the disabled button, for calls that do not come from a click.
    if (m_importRunning || m_rows.isEmpty())
        co_return;
    // Must be set before the first co_await. Once the coroutine suspends, another start can come
    // in, and only this flag turns it away.
    m_importRunning = true;
    refreshControls();
    // Each exit from here on calls this while the screen still exists; otherwise the start button
    // would stay disabled. It captures this, so it may only run after self has been tested.
    const auto finish = [this] {
        m_importRunning = false;
        m_importing = false;
        refreshControls();
        Q_EMIT importFinished();
    };

    QStringList existing;
    try {
        existing = co_await m_services.productNames(shopId);
    } catch (const std::exception &e) {
        qCWarning(lcImport) << "the shop's products could not be read:" << e.what();
        if (!self)
            co_return;
        showMessage(kFailed);
        finish();
        co_return;
    }
    if (!self)
        co_return;

    // The filter answers with positions in m_rows, not with copies of the rows. Everything below
    // that uses filter.accepted depends on that numbering.
    const ProductImport::NameFilter filter = ProductImport::filterNames(m_rows, existing);
    if (!filter.excluded.isEmpty()) {
        auto *dialog = new KitMessageDialog(u"منتجات مستبعدة"_s, ProductImport::exclusionText(filter), this);
        dialog->setObjectName(u"importExcluded"_s);
        dialog->setDefaultButton(dialog->addButton(kContinue, KitMessageDialog::Role::accept));
        // The dialog only informs. Its result is not looked at, so however it is closed the import
        // goes on with the accepted rows.
        co_await showAndWait(dialog);
        if (!self)
            co_return;
    }
    if (filter.accepted.isEmpty()) {
        showMessage(kNothingToImport);
        finish();
        co_return;
    }
    // Counts errors among the accepted rows only: with 10 rows of which 2 are excluded, errors in
    // those 2 hold nothing up. One faulty accepted row stops the whole import before anything is
    // saved.
    const int withErrors = int(std::count_if(filter.accepted.cbegin(), filter.accepted.cend(),
                                             [this](int i) { return !m_rows[i].errors.isEmpty(); }));
    if (withErrors > 0) {
        showMessage(u"في %1 صفوف بها أخطاء — صحّحها أول"_s.arg(withErrors));
        finish();
        co_return;
    }

    m_importing = true;
    // All drafts go out in a single call that answers once at the end, so the count stays at 0 for
    // as long as it runs.
    m_progress = 0;
    refreshControls();
    QList<ProductDraft> drafts;
    QStringList names;
    // A snapshot in the numbering that filter.accepted refers to. It is still needed after the
    // save, when m_rows is replaced. QList shares its data, so the copy costs little.
    const QList<ParsedRow> rows = m_rows;
    // Drafts and names are appended in the order of filter.accepted, so position r means the same
    // row in the drafts, the names and the results. Skipping one here would shift all that follow.
    for (const int i : filter.accepted) {
        drafts.append(ProductImport::draftOf(rows[i], m_costCurrency));
        names.append(rows[i].name);
    }
    QList<ProductEntryResult> results;
    try {
        results = co_await m_services.addOrUpdateMany(std::move(drafts), shopId);
    } catch (const std::exception &e) {
        qCWarning(lcImport) << "the import failed:" << e.what();
        if (!self)
            co_return;
        showMessage(kFailed);
        finish();
        co_return;
    }
    if (!self)
        co_return;
    m_progress = int(results.size());

    // Only the rows that became products leave the preview; the others stay, to be mended.
    QList<ParsedRow> kept;
    QSet<int> created;
    // Translates result positions back to row numbers. With accepted rows 0, 2 and 3 and only the
    // first and last created, the set holds 0 and 3, and rows 1 and 2 stay. The double bound
    // covers a result list shorter than the accepted one; rows without a result are kept.
    for (qsizetype r = 0; r < results.size() && r < filter.accepted.size(); ++r) {
        if (results[r].action == ProductEntryAction::created)
            created.insert(filter.accepted[r]);
    }
    for (int i = 0; i < rows.size(); ++i) {
        if (!created.contains(i))
            kept.append(rows[i]);
    }
    // Excluded rows were never sent, so they are among the kept ones. A single exclusion is enough
    // to keep the screen open at the end.
    const bool everyRowCreated = kept.isEmpty();
    m_rows = kept;
    m_model->setRows(m_rows);
    // Hides the progress before the result dialog opens. m_importRunning stays set until finish(),
    // so with rows left over the start button is visible again behind the dialog but still
    // disabled.
    m_importing = false;
    refreshControls();

    auto *dialog = new KitMessageDialog(u"نتيجة الاستيراد"_s, ProductImport::resultText(results, names), this);
    dialog->setObjectName(u"importResult"_s);
    dialog->setDefaultButton(dialog->addButton(kOk, KitMessageDialog::Role::accept));
    co_await showAndWait(dialog);
    if (!self)
        co_return;
    finish();
    // Comes last because leaving may take the screen away, while finish() still works on its
    // members and emits importFinished.
    if (everyRowCreated)
        leave();
}

// ---- the template ----

void BulkImportProductsScreen::_downloadTemplate()
{
    try {
        const std::optional<QByteArray> bytes = ProductImport::templateWorkbook();
        if (!bytes || bytes->isEmpty()) {
            showMessage(u"تعذر إنشاء ملف القالب"_s);
            return;
        }
        // Falls back to the shared export service when none was handed in.
        FileExportService &exporter = m_services.fileExport ? *m_services.fileExport : fileExportService();
        const bool saved = exporter.exportBytesWithSaveDialog(*bytes, u"حفظ القالب"_s, kTemplateName);
        showMessage(saved ? u"✅ انحفظ القالب"_s : u"⚠️ ما انحفظ القالب"_s);
    } catch (const std::exception &e) {
        qCWarning(lcImport) << "the template could not be saved:" << e.what();
        showMessage(u"⚠️ ما انحفظ القالب — جرب مرة ثانية"_s);
    }
    // Emitted after a save, a save that did not happen and an exception alike. It marks the end of
    // the attempt, not its success, which only the message tells.
    Q_EMIT templateSaved();
}

} // namespace norvale
