// The dry run and the save of the bulk entry screen.
#include "features/products/presentation/unified_add_products_screen.h"

#include "features/products/application/live_products_table_controller.h"
#include "shared/widgets/kit_message_dialog.h"

#include <QLoggingCategory>
#include <QPushButton>

#include <exception>

using namespace Qt::StringLiterals;

// Defined in unified_add_products_screen.cpp at global scope, so it must be declared outside the
// namespace here too, or it would name a different function.
Q_DECLARE_LOGGING_CATEGORY(lcBulkEntry)

namespace norvale {

QCoro::Task<void> UnifiedAddProductsScreen::_dryRunValidate()
{
    // The screen may be closed while the task waits. Members are touched after the wait only once
    // this pointer has been found still set.
    QPointer<UnifiedAddProductsScreen> self(this);
    const std::optional<QString> shop = shopId();
    if (!shop) {
        showMessage(BulkEntrySave::kNoShop);
        co_return;
    }
    // A second click while a run is under way does nothing; setBusy(false) at the end opens the
    // way again.
    if (m_busy)
        co_return;
    setBusy(true);
    try {
        // The table is not locked during a dry run, so the keys are taken before the wait. They
        // let the results reach their rows even if the rows have changed meanwhile.
        const QList<std::uint64_t> keys = m_controller->keys();
        QList<ProductEntryResult> results = co_await m_services.validateMany(m_controller->toDrafts(), *shop);
        if (self) {
            m_controller->applyValidationResults(keys, results);
            showMessage(u"تم التحقق من "_s + QString::number(results.size()) + u" صف"_s);
        }
    } catch (const std::exception &e) {
        // The details go to the log, while the user sees only a general message.
        qCWarning(lcBulkEntry) << "dry run failed:" << e.what();
        if (self)
            showMessage(kDryRunFailed);
    }
    if (!self)
        co_return;
    setBusy(false);
    // Emitted after a failure as well, but not when the run was turned away at the start or the
    // screen is gone.
    Q_EMIT dryRunFinished();
}

// Goes through fixed stages: refuse early, lock and copy the table, store the products, store the
// variants of the new ones, then report. The early exits come before the lock, so they have
// nothing to undo.
QCoro::Task<void> UnifiedAddProductsScreen::_saveAll()
{
    QPointer<UnifiedAddProductsScreen> self(this);
    const std::optional<QString> shop = shopId();
    if (!shop) {
        showMessage(BulkEntrySave::kNoShop);
        co_return;
    }
    if (m_busy)
        co_return;
    if (m_controller->rowCount() == 0) {
        showMessage(BulkEntrySave::kNoRows);
        co_return;
    }
    // Problems found in the table stop the whole save before anything is sent; the dialog lists
    // them one per line under the intro.
    if (const QStringList problems = BulkEntrySave::checkRows(m_controller->rows()); !problems.isEmpty()) {
        auto *dialog = new KitMessageDialog(BulkEntrySave::kErrorTitle,
                                            BulkEntrySave::kErrorIntro + u"\n\n"_s + problems.join(u'\n'), this);
        dialog->setObjectName(u"bulkErrorDialog"_s);
        dialog->setDefaultButton(dialog->addButton(kOk, KitMessageDialog::Role::accept));
        showDialog(dialog);
        co_return;
    }

    setBusy(true);
    // The table stands still until the results are in: the rows sent are the rows the results
    // belong to, and they are found again by key, never by position.
    m_controller->setLocked(true);
    // Three copies taken at the same moment and read by the same index below: sent[j], keys[j],
    // drafts[j] and results[j] concern one row.
    const QList<TableRowData> sent = m_controller->rows();
    const QList<std::uint64_t> keys = m_controller->keys();
    const QList<ProductDraft> drafts = m_controller->toDrafts();
    try {
        const QList<ProductEntryResult> results = co_await m_services.addOrUpdateMany(drafts, *shop);
        if (!self)
            co_return;
        m_controller->applyValidationResults(keys, results);

        BulkEntrySave::Report report;
        QStringList refusedLines;
        QList<std::uint64_t> created;
        // Guards the index into sent: 5 results for 3 rows would give 3 passes.
        const qsizetype n = std::min(results.size(), sent.size());
        for (qsizetype j = 0; j < n; ++j) {
            const ProductEntryResult &result = results[j];
            if (result.action != ProductEntryAction::created)
                continue;
            created.append(keys[j]);
            const TableRowData &row = sent[j];
            // Variants hang on the stored product's id, so without one there is nothing to attach
            // them to. The row already counts as created and leaves the table either way.
            if (!result.product || !result.product->id || !row.hasVariants || row.variants.isEmpty())
                continue;
            for (const VariantEntryData &entry : row.variants) {
                const ProductVariant variant = BulkEntrySave::variantOf(entry, *result.product, row, *shop);
                bool stored = false;
                // Caught for each variant: one that throws counts as refused and the rest still go
                // on. Left to the outer catch, it would cost the user the whole report.
                try {
                    stored = co_await m_services.addVariant(*result.product->id, *shop, variant);
                } catch (const std::exception &e) {
                    qCWarning(lcBulkEntry) << "variant not stored:" << e.what();
                }
                if (stored) {
                    ++report.variants;
                } else {
                    ++report.refusedVariants;
                    refusedLines.append(BulkEntrySave::refusedVariantLine(row.name, entry));
                }
            }
        }
        // Runs over all the results, not just the first n, so the two counts add up to
        // results.size(): 5 results with 3 created give 2 skipped. A result beyond the drafts is
        // listed with an empty name.
        for (qsizetype j = 0; j < results.size(); ++j) {
            if (results[j].action == ProductEntryAction::created) {
                ++report.created;
            } else {
                ++report.skipped;
                report.details.append(BulkEntrySave::skippedLine(j < drafts.size() ? drafts[j].name : QString(), results[j]));
            }
        }
        report.details.append(refusedLines);
        if (!self)
            co_return;
        m_controller->setLocked(false);
        // Exactly the rows that became products go; the refused stay, marked with their reasons.
        if (report.created > 0)
            m_controller->removeRowsByKey(created);

        auto *dialog = new KitMessageDialog(report.title(), report.text(), this);
        dialog->setObjectName(u"bulkResultDialog"_s);
        // A complete report offers the way back to the products, and accepting it leaves the
        // screen. Otherwise OK just closes the dialog, so that the remaining rows can be
        // corrected.
        if (report.complete()) {
            QPushButton *back = dialog->addButton(kBackToProducts, KitMessageDialog::Role::accept);
            back->setStyleSheet(u"QPushButton{background:#2E7D32;color:white;border-radius:6px;padding:6px 14px;}"_s);
            dialog->setDefaultButton(back);
            connect(dialog, &QDialog::accepted, this, [this] { leave(); });
        } else {
            dialog->setDefaultButton(dialog->addButton(kOk, KitMessageDialog::Role::accept));
        }
        showDialog(dialog);
    } catch (const std::exception &e) {
        qCWarning(lcBulkEntry) << "save failed:" << e.what();
        if (self)
            showMessage(u"صار خطأ: "_s + QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    // Needed for the path through the catch, which skips the unlock above; after a normal save it
    // merely repeats it. The result dialog may still be open when saveFinished is emitted.
    m_controller->setLocked(false);
    setBusy(false);
    Q_EMIT saveFinished();
}

} // namespace norvale
