#pragma once

#include "core/providers/provider_container.h"
#include "features/products/application/catalogue_access.h"
#include "features/products/application/parsed_row.h"
#include "features/products/application/product_draft.h"
#include "features/products/application/product_entry_result.h"
#include "features/products/presentation/widgets/entry_refused_page.h"

#include <QAbstractTableModel>
#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedLayout;
class QTableView;

namespace norvale {

class FileExportService;
class ImagePicker;
class KitMessageDialog;
class SimpleCurrencySelector;

// What the spreadsheet import works with.
struct BulkImportProductsServices {
    CurrentShopSource *shop = nullptr;
    CurrentEmployeeSource *employee = nullptr;
    SignedInAccountSource *account = nullptr;
    // The names of the shop's products as the catalogue holds them now; throws when they can't
    // be read.
    std::function<QCoro::Task<QStringList>(QString shopId)> productNames;
    std::function<QCoro::Task<QList<ProductEntryResult>>(QList<ProductDraft> drafts, QString shopId)> addOrUpdateMany;
    std::shared_ptr<ImagePicker> picker;
    FileExportService *fileExport = nullptr;

    // From the application's container; the access sources come from the caller.
    static BulkImportProductsServices from(ProviderContainer &container);
};

// The preview's rows as a table model: the view asks only for the rows it shows.
class ImportPreviewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setRows(QList<ParsedRow> rows);
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The text a cell shows (`_cell`): money with two decimals, a wholesale or VIP price absent
    // showing the retail price, the errors joined in the notes column.
    static QString _cell(const ParsedRow &row, int column);

private:
    QList<ParsedRow> m_rows;
};

// Products created from a spreadsheet: a file is read, its most product-like sheet previewed row
// by row with each row's problems, and the rows imported through the entry service.
class BulkImportProductsScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("استيراد المنتجات بالجملة");
    static inline const QString kDownloadTemplate = QStringLiteral("تنزيل القالب");
    static inline const QString kPickFile = QStringLiteral("اختيار ملف XLSX");
    static inline const QString kStart = QStringLiteral("بدء الاستيراد");
    static inline const QString kFileErrors = QStringLiteral("أخطاء في الملف");
    static inline const QString kEmptyPreview = QStringLiteral("قم باختيار ملف القالب لعرض المعاينة");
    static inline const QString kNotLoaded = QStringLiteral("⚠️ ما انتحمّل الملف — جرب مرة ثانية");
    static inline const QString kFailed = QStringLiteral("صار خطأ — حاول مرة ثانية");
    static inline const QString kNoShop = QStringLiteral("ما في محل محدد");
    static inline const QString kNothingToImport = QStringLiteral("ما في منتجات صالحة للاستيراد");
    static inline const QString kOk = QStringLiteral("حسناً");
    static inline const QString kContinue = QStringLiteral("متابعة");
    static inline const QString kRefused = EntryRefusedPage::kRefused;
    static inline const QString kRefusedWhy = EntryRefusedPage::kRefusedWhy;
    static inline const QString kTemplateName = QStringLiteral("قالب_استيراد_المنتجات.xlsx");

    explicit BulkImportProductsScreen(BulkImportProductsServices services, QWidget *parent = nullptr);
    ~BulkImportProductsScreen() override;

    QCoro::Task<void> _pickFile();
    // Reads the workbook's bytes into the rows; false (nothing changed) for a file the reader
    // refuses.
    QCoro::Task<bool> _parseExcel(QByteArray bytes);
    // The rows a read gave, shown in the preview; the file errors cleared.
    void showRows(QList<ParsedRow> rows);
    QCoro::Task<void> _startImport(QString shopId);
    void _downloadTemplate();
    static int _colWidth(int windowWidth);
    static int _tableWidth(int windowWidth) { return 12 * _colWidth(windowWidth); }

    // ---- state, as the tests read it ----
    const QList<ParsedRow> &rows() const { return m_rows; }
    const QStringList &fileErrors() const { return m_fileErrors; }
    const QString &fileName() const { return m_fileName; }
    const QString &costCurrency() const { return m_costCurrency; }
    bool isImporting() const { return m_importing; }
    bool isImportRunning() const { return m_importRunning; }
    int progress() const { return m_progress; }
    AccessDecision accessDecision() const { return m_decision; }
    QWidget *currentPage() const;
    QWidget *contentPage() const { return m_content; }
    QWidget *refusedPage() const { return m_refused; }
    QPushButton *startButton() const { return m_start; }
    QPushButton *pickButton() const { return m_pick; }
    QTableView *previewTable() const { return m_table; }
    ImportPreviewModel *previewModel() const { return m_model; }
    QWidget *fileErrorPanel() const { return m_errorPanel; }
    QLabel *progressLabel() const { return m_progressLabel; }
    SimpleCurrencySelector *currencySelector() const { return m_currency; }
    KitMessageDialog *openDialog() const { return m_dialog; }
    const QString &lastMessage() const { return m_lastMessage; }
    void setCostCurrency(const QString &code);

Q_SIGNALS:
    // A chosen file was read, or refused.
    void pickFinished();
    void importFinished();
    void templateSaved();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *_buildPreviewTable();
    void _buildHeaderRow();
    QWidget *buildContent();
    QWidget *buildRefusedPage();
    QWidget *centredText(const QString &text);
    void refresh();
    void refreshControls();
    void showMessage(const QString &text);
    QCoro::Task<void> showAndWait(KitMessageDialog *dialog);
    void leave();

    BulkImportProductsServices m_services;
    AccessDecision m_decision = AccessDecision::wait;
    QList<ParsedRow> m_rows;
    QStringList m_fileErrors;
    QString m_fileName;
    QString m_costCurrency = QStringLiteral("IQD");
    QString m_lastMessage;
    bool m_importing = false;
    // From the first press of the start button until its run ends.
    bool m_importRunning = false;
    int m_progress = 0;

    QStackedLayout *m_pages;
    QWidget *m_loading = nullptr;
    QWidget *m_failed = nullptr;
    QWidget *m_noShop = nullptr;
    QWidget *m_refused = nullptr;
    QWidget *m_content = nullptr;
    QPushButton *m_pick = nullptr;
    QLabel *m_fileLabel = nullptr;
    SimpleCurrencySelector *m_currency = nullptr;
    QPushButton *m_start = nullptr;
    QWidget *m_errorPanel = nullptr;
    QLabel *m_errorText = nullptr;
    QStackedLayout *m_previewPages = nullptr;
    QWidget *m_emptyPreview = nullptr;
    QTableView *m_table = nullptr;
    ImportPreviewModel *m_model = nullptr;
    QWidget *m_progressBox = nullptr;
    QLabel *m_progressLabel = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QPointer<KitMessageDialog> m_dialog;
};

} // namespace norvale
