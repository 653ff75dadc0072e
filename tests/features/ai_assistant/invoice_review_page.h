/*
 * Builds sample invoices and opens the real review screen on callbacks that write into the fields
 * of Page. The constructor fills the services, lets the caller adjust them, then creates and shows
 * the screen; type() and save() drive it through its widgets. A save leaves its rows, context and
 * count in Page before it answers, and a report leaves the count and debt. The callbacks hold a
 * pointer to Page, so it must stay where it was built.
 */
#pragma once

// The invoice review page as its tests open it: a parsed invoice, the shop's rate and catalogue,
// and a save that records what it was given and answers as the executor would (or refuses).

#include "features/ai_assistant/presentation/invoice_review_screen.h"

#include "core/base/app_error.h"
#include "support/drive.h"
#include "support/test_support.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

namespace norvale::test {

using namespace Qt::StringLiterals;

inline ParsedInvoiceItem line(const QString &name, double quantity, double cost)
{
    ParsedInvoiceItem item;
    item.name = name;
    item.quantity = quantity;
    item.unitCost = cost;
    return item;
}

// The three default lines add up to the total: 10 x 3000 + 20 x 1000 + 5 x 2000 = 60000. With
// items of the caller's own the total stays 60000, so it may disagree with them.
inline ParsedInvoice invoiceOf(std::optional<QString> currency, QList<ParsedInvoiceItem> items = {})
{
    ParsedInvoice invoice;
    invoice.currency = std::move(currency);
    invoice.supplierName = u"شركة النور"_s;
    invoice.invoiceNumber = u"INV-7"_s;
    invoice.isCredit = true;
    invoice.items = items.isEmpty() ? QList<ParsedInvoiceItem>{line(u"شامبو"_s, 10, 3000), line(u"صابون"_s, 20, 1000),
                                                                line(u"معجون"_s, 5, 2000)}
                                    : std::move(items);
    invoice.total = 60000;
    return invoice;
}

struct Page {
    explicit Page(ParsedInvoice invoice, std::optional<double> rate = std::nullopt, QList<Product> catalogue = {},
                  std::function<void(InvoiceReviewScreen::Services &)> adjust = {})
    {
        InvoiceReviewScreen::Services s;
        s.exchangeRate = rate;
        s.products = [catalogue] { return catalogue; };
        s.save = [this](QList<InvoiceSaveRow> rows, std::optional<InvoicePurchaseContext> context)
            -> QCoro::Task<InvoiceSaveOutcome> {
            // Recorded before the refusal is looked at, so a refused attempt still counts in saves
            // and leaves its rows.
            savedRows = rows;
            savedContext = context;
            ++saves;
            if (!refusal.isEmpty())
                throw AppError(refusal);
            InvoiceSaveOutcome outcome;
            outcome.created = int(rows.size());
            outcome.purchaseRecorded = context && context->recordPurchaseOrder;
            // A fixed figure, not worked out from the invoice, just as created counts every row
            // passed in, linked or not.
            outcome.remainingDebt = 70000;
            co_return outcome;
        };
        s.report = [this](int created, int, int, bool, std::optional<double> debt, bool, std::optional<QString>) {
            reported = created;
            reportedDebt = debt;
        };
        s.newSaveKey = [] { return u"review-key"_s; };
        // Runs after the defaults so that it can replace them; an empty std::function would throw
        // if called.
        if (adjust)
            adjust(s);
        screen = std::make_unique<InvoiceReviewScreen>(std::move(s), std::move(invoice), std::nullopt);
        QObject::connect(screen.get(), &InvoiceReviewScreen::closed, [this] { closed = true; });
        screen->resize(1280, 900);
        screen->show();
        drainEvents();
    }
    QLineEdit *edit(const char *name) { return screen->findChild<QLineEdit *>(QString::fromUtf8(name)); }
    void type(const char *name, const QString &text)
    {
        QLineEdit *e = edit(name);
        e->selectAll();
        QTest::keyClicks(e, text);
        drainEvents();
    }
    void save()
    {
        QTest::mouseClick(screen->findChild<QPushButton *>(u"saveButton"_s), Qt::LeftButton);
        drainEvents();
    }

    std::unique_ptr<InvoiceReviewScreen> screen;
    QList<InvoiceSaveRow> savedRows;
    std::optional<InvoicePurchaseContext> savedContext;
    int saves = 0;
    QString refusal;
    std::optional<int> reported;
    std::optional<double> reportedDebt;
    bool closed = false;
};

} // namespace norvale::test
