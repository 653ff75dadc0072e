#pragma once

#include "features/ai_assistant/domain/parsed_invoice.h"
#include "features/ai_assistant/presentation/invoice_review_screen.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace norvale {

class BaseProducts;
class ProviderContainer;

// The invoice review page's services as the running application has them: the current shop's
// currency and panel switches, the one dollar rate every dollar screen reads (1500 while the shop
// has none), the whole catalogue, the shop's suppliers, the executor's save and the chat that
// hears its summary and holds the month's allowance.
InvoiceReviewScreen::Services invoiceReviewServices(ProviderContainer &container);

// The page for a read invoice, as the chat's invoice card pushes it: its rows matched as soon as
// the catalogue is loaded, and gone from the navigator once it is saved or left.
InvoiceReviewScreen *invoiceReviewPage(ProviderContainer &container, const ParsedInvoice &invoice,
                                       const std::optional<QString> &imageUrl, QWidget *parent = nullptr);
// The same page over given services, matched when `catalogue` announces its loaded list.
InvoiceReviewScreen *invoiceReviewPage(InvoiceReviewScreen::Services services, BaseProducts *catalogue,
                                       const ParsedInvoice &invoice, const std::optional<QString> &imageUrl,
                                       QWidget *parent = nullptr);

} // namespace norvale
