/*
 * Opens the app's dialogs and two of its pages one by one over a real clients screen, at a desktop
 * and a narrow size, and checks how each one reads and sits. The fixture first seeds one shared
 * set of sample records, and a table of named openers then builds the dialogs from those records.
 * For each entry the test makes a fresh host window, runs the opener and finds what opened by
 * comparing the top-level widgets before and after. Each new window is photographed, walked for
 * faults and closed before its host is destroyed. Faults are gathered through the loops and
 * reported at the end, so one bad dialog does not hide the next.
 */
#include "drawer_screens_machine.h"

#include "features/employees/shop_machine.h"

#include "core/config/cloud_providers.h"
#include "core/gates/update_dialog.h"
#include "features/authentication/application/auth_state_changes.h"
#include "core/base/async.h"
#include "core/config/shared_preferences_provider.h"
#include "core/presentation/app_routes.h"
#include "core/presentation/legal_page_dialog.h"
#include "features/authentication/application/sign_out_check.h"
#include "features/authentication/presentation/sign_out_dialog.h"
#include "features/brands/presentation/brand_delete_dialog.h"
#include "features/brands/presentation/brand_form_dialog.h"
#include "features/brands/presentation/brand_management_screen.h"
#include "features/brands/presentation/brand_products_dialog.h"
#include "features/employees/presentation/employee_form_dialog.h"
#include "features/expenses/presentation/expense_form_dialog.h"
#include "features/installments/application/installment_dashboard_providers.h"
#include "features/installments/domain/installment_plan.h"
#include "features/installments/presentation/record_installment_payment_dialog.h"
#include "features/loyalty/presentation/loyalty_screen.h"
#include "features/pos/presentation/saved_carts_dialog.h"
#include "features/pos/presentation/serial_entry_dialog.h"
#include "features/pos/presentation/widgets/variant_selection_dialog.h"
#include "features/pos/presentation/widgets/variant_selector_dialog.h"
#include "features/products/application/product_list_columns.h"
#include "features/products/application/product_list_rules.h"
#include "features/products/application/product_variant_controller.h"
#include "features/products/data/product_variant_repository.h"
#include "features/products/presentation/product_delete_dialog.h"
#include "features/products/presentation/quick_price_dialog.h"
#include "features/products/presentation/widgets/barcode_manual_entry_dialog.h"
#include "features/products/presentation/widgets/bulk_variant_dialog.h"
#include "features/products/presentation/widgets/column_settings_dialog.h"
#include "features/products/presentation/widgets/variant_entry_dialog.h"
#include "features/settings/presentation/legal_pages_screen.h"
#include "features/suppliers/data/supplier_repository.h"
#include "features/suppliers/presentation/create_supplier_dialog.h"
#include "features/thermal_printing/presentation/thermal_printer_settings_dialog.h"
#include "features/cash_drawer/application/cash_drawer_controller.h"
#include "features/cash_drawer/presentation/cash_session_prompt_dialog.h"
#include "features/cash_drawer/presentation/close_cash_drawer_dialog.h"
#include "features/cash_drawer/presentation/open_cash_drawer_dialog.h"
#include "features/clients/data/client_repository.h"
#include "features/clients/domain/client.h"
#include "features/clients/presentation/client_management_views.h"
#include "features/clients/presentation/professional_client_management_screen.h"
#include "features/clients/presentation/quick_client_payment_dialog.h"
#include "features/deposits/presentation/owner_transaction_dialog.h"
#include "features/employees/application/employee_providers.h"
#include "features/discounts/presentation/product_discount_dialog.h"
#include "features/installments/presentation/installment_checkout_dialog.h"
#include "features/installments/presentation/plan_decision_dialog.h"
#include "features/pos/application/cart_notifier.h"
#include "features/pos/presentation/checkout_confirmation_dialog.h"
#include "features/pos/presentation/checkout_dialogs.h"
#include "features/pos/presentation/compact_checkout_screen.h"
#include "features/pos/presentation/expiry_warning_dialog.h"
#include "features/pos/presentation/park_cart_dialog.h"
#include "features/pos/presentation/post_sale_receipt_dialog.h"
#include "features/pos/presentation/quick_discount_dialog.h"
#include "features/pos/presentation/receipt_options_dialog.h"
#include "features/pos/presentation/receipt_preview_page.h"
#include "features/pos/presentation/select_client_dialog.h"
#include "features/pos/presentation/smart_pos_receipt_service.h"
#include "features/pos/presentation/widgets/composite_details_dialog.h"
#include "features/pos/presentation/widgets/pos_cart_panel_quantity_dialog.h"
#include "features/products/domain/product.h"
#include "features/sales/domain/payment_entry.h"
#include "features/shop_setup/application/shop_controller.h"
#include "features/shop_setup/presentation/qr_code_dialog.h"
#include "features/sync/presentation/dead_letter_delete_dialog.h"
#include "shared/features/access_sources.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/services/callable_function_helper.h"
#include "shared/services/callable_function_helper_provider.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/theme_controller.h"
#include "shared/widgets/date_range_picker_dialog.h"
#include "shared/widgets/iraqi_friendly_dialog.h"
#include "shared/widgets/kit_dialog.h"
#include "shared/widgets/kit_message_dialog.h"
#include "support/screen_walker.h"
#include "features/clients/data/client_local_records.h"
#include "features/products/data/product_local_records.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QThread>
#include <QVBoxLayout>

#include <vector>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Faults already known on dialogs this pass could not mend, each naming the dialog, the kind of
// fault and a piece of the text or widget it is seen on. An entry that no longer matches anything
// fails the test, so the list only shrinks.
struct KnownFault {
    // Must equal the entry's name in dialogs(), without the size: "brand_form", not
    // "brand_form@narrow". One entry therefore covers the dialog at both sizes.
    const char *dialog;
    ScreenFault::Kind kind;
    // Matched as a case-sensitive piece of the fault's text or of its widget name. Frame faults
    // name the widget as class#objectName, so a class name works here too.
    const char *seenOn;
};
// While the list is empty, isKnown() returns false for every fault and each one found fails the
// test.
const std::vector<KnownFault> kKnownFaults = {
};

// Tells whether a fault is on the list, and records the entry's index in used so that the end of
// the test can tell which entries still match something.
bool isKnown(const ScreenFault &fault, QSet<int> &used)
{
    for (int i = 0; i < int(kKnownFaults.size()); ++i) {
        const KnownFault &k = kKnownFaults[i];
        // The part before '@' is the dialog's name: "brand_form@narrow" gives "brand_form". The
        // kind must match as well, so an entry for one kind of fault does not hide another kind on
        // the same dialog.
        if (fault.screen.section(u'@', 0, 0) != QString::fromUtf8(k.dialog) || fault.kind != k.kind)
            continue;
        const QString seen = QString::fromUtf8(k.seenOn);
        if (fault.text.contains(seen) || fault.widget.contains(seen)) {
            // The search stops at the first match. If two entries cover the same fault, only the
            // earlier one is marked, and the later one is reported as no longer seen unless it
            // matches some other fault.
            used.insert(i);
            return true;
        }
    }
    return false;
}

// Takes half of the width and height, where QRect::center() works from the inclusive right and
// bottom edges and lands a pixel lower on even sizes. A rect at 0 that is 560 wide gives 280 here
// and 279 there. Odd sizes round down, which the callers' tolerances absorb.
QPoint centreOf(const QRect &r)
{
    return {r.x() + r.width() / 2, r.y() + r.height() / 2};
}

// What the kit's frame promises of every dialog and sheet: a title a person sees, its place over
// the window it opens from, and a card with rounded corners on a transparent ground (a square
// background shows black corners where no compositor blends it).
QList<ScreenFault> frameFaults(QWidget *top, const QImage &shot, const QString &screen)
{
    // Faults add up, so a dialog with no title and a wrong position reports both in one run.
    QList<ScreenFault> out;
    const QString name = QString::fromLatin1(top->metaObject()->className()) + u'#' + top->objectName();
    // Captures by reference and appends to out, so it is only usable inside this call. Each fault
    // carries the screen name with its size, because the report is printed after the loops, when
    // the trace for that screen is gone.
    auto fault = [&](const QString &detail) { out.append({screen, ScreenFault::Kind::frame, name, top->windowTitle(), detail}); };
    // The remaining checks ask the dialog for its title label, host and placement, which a plain
    // QWidget does not have. A window of another type therefore gets this one fault and nothing
    // more.
    auto *dialog = qobject_cast<KitDialog *>(top);
    if (!dialog) {
        fault(u"opens outside the kit's dialog frame"_s);
        return out;
    }
    if (top->windowTitle().trimmed().isEmpty())
        fault(u"has no window title"_s);
    // The window title and the title label are checked apart, since a dialog can set one without
    // the other. A label that is hidden or holds only spaces counts as no title.
    const QLabel *title = dialog->visibleTitle();
    if (!title || !title->isVisible() || title->text().trimmed().isEmpty())
        fault(u"shows no title"_s);
    // Both rectangles are compared directly, which works because host and dialog are top-level
    // windows and their geometry is in screen coordinates. A dialog without a host skips the
    // placement checks.
    if (QWidget *host = dialog->hostWindow()) {
        const QRect area = host->geometry();
        const QRect at = top->geometry();
        if (dialog->placement() == KitDialog::Placement::centred) {
            // manhattanLength() adds the two distances, so being 1 px off both ways gives 2 and
            // passes, while 2 px one way and 1 px the other gives 3 and is a fault. This leaves
            // room for the rounding of odd sizes.
            const QPoint off = centreOf(at) - centreOf(area);
            if (off.manhattanLength() > 2)
                fault(u"is %1,%2 px off its window's centre"_s.arg(off.x()).arg(off.y()));
        } else if (at.bottom() != area.bottom() || std::abs(centreOf(at).x() - centreOf(area).x()) > 1) {
            // A dialog that is not centred is treated as a sheet: its bottom edge must match the
            // host's exactly, while its horizontal centre may be 1 px off. The message gives only
            // the two bottoms, so equal numbers there mean that the sheet is off sideways.
            fault(u"is not anchored to its window's bottom (%1 against %2)"_s.arg(at.bottom()).arg(area.bottom()));
        }
    }
    if (!top->testAttribute(Qt::WA_TranslucentBackground))
        fault(u"has an opaque background"_s);
    // The last column of the image, measured on the image itself and not on the widget, because a
    // grab on a scaled display has more pixels than the widget's size. A null image gives -1,
    // which is why isNull() is tested first and stops pixel() from being read.
    const int w = shot.width() - 1;
    if (shot.isNull() || qAlpha(shot.pixel(0, 0)) != 0 || qAlpha(shot.pixel(w, 0)) != 0)
        fault(u"has square top corners (corner alpha %1)"_s.arg(shot.isNull() ? -1 : qAlpha(shot.pixel(0, 0))));
    else if (qAlpha(shot.pixel(w / 2, shot.height() / 2)) != 255)
        fault(u"has no card under its content"_s);
    return out;
}

// Adds the sample records and the table of openers to the shared machine. The records are members
// because many openers capture this and read them when they run, long after dialogs() has
// returned.
class AppDialogScreensTest : public DrawerScreensMachine {
protected:
    // A failed ASSERT in the base only returns from the base's own SetUp(), so the check is needed
    // before seeding writes into a machine that may be half built.
    void SetUp() override
    {
        DrawerScreensMachine::SetUp();
        if (HasFatalFailure())
            return;
        seedSampleData();
    }

    // The dialogs' own loads and debounces, a fixed wait: some of their spinners animate for as
    // long as the dialog is open, which the fixture's wait for animations would sit out.
    void settle()
    {
        // The condition looks at nothing but the clock and turns true once more than 300 ms have
        // passed. Each dialog pays this twice, once for its host and once for itself, so every new
        // entry adds over a second across the two sizes.
        QElapsedTimer spent;
        spent.start();
        waitFor([&] { return spent.elapsed() > 300; });
    }

    // The order matters: the shirt is copied from the finished tea, and the variants and the plan
    // take their ids from the shirt and the client, so those ids must be set first.
    void seedSampleData()
    {
        product.id = u"p1"_s;
        product.name = u"شاي محمود"_s;
        product.barcode = u"2000000000015"_s;
        product.pricesIqd = {{u"retail"_s, 11500}, {u"wholesale"_s, 10000}};
        product.stock = 24;
        product.brandId = u"b1"_s;
        product.brand = u"العلالي"_s;
        // Saved to the local records as well as kept in the member. Dialogs that are handed the
        // product use the member, and those that load by id find the same tea in the store.
        ProductLocalRecords(*machine.local).saveProduct(ownerUid, product);
        client = Client(ownerUid, u"أبو حسين"_s, clock);
        client.id = u"c1"_s;
        client.phoneNumber = u"07701234567"_s;
        // With the tea's retail price of 11500 this debt makes 36500, the same figures that the
        // checkout confirmation is opened with further down. Change them together to keep the
        // pictures consistent.
        client.debtInPrimaryCurrency = 25000;
        ClientLocalRecords(*machine.local).saveClient(ownerUid, client);
        // Puts one line in the cart of the shared container, so the dialogs that are opened on the
        // cart have something to work with.
        container().read(cartNotifierProvider)->addProduct(product, u"IQD"_s, u"retail"_s);

        // A shirt in two sizes, one of them sold out, as the variant dialogs list them.
        shirt = product;
        // The copy still has the tea's id, so a new one must be set before saving. What is not
        // overwritten here, such as brand, stock and barcode, stays as it was on the tea.
        shirt.id = u"p2"_s;
        shirt.name = u"قميص قطن"_s;
        shirt.hasVariants = true;
        ProductLocalRecords(*machine.local).saveProduct(ownerUid, shirt);
        // One size has 7 in stock and the other 0, so the variant lists show both an available and
        // a sold-out row.
        for (const auto &[size, stock] : {std::pair{u"كبير"_s, 7}, std::pair{u"وسط"_s, 0}}) {
            ProductVariant variant;
            variant.productId = *shirt.id;
            variant.shopId = ownerUid;
            variant.attributes = {{u"المقاس"_s, size}};
            variant.pricesIqd = {{u"retail"_s, 18000}};
            variant.stock = stock;
            variant.barcode = u"2000000000107"_s;
            // Kept twice: this list is what the loader of "variant_selection" returns, while the
            // repository holds the variants for dialogs that reach them through the container.
            // Waiting on the call below makes sure they are stored before anything opens.
            variants.append(variant);
            norvale::waitFor(container().read(productVariantRepositoryProvider)->addVariant(*shirt.id, ownerUid, variant));
        }

        plan.id = u"plan1"_s;
        plan.shopId = ownerUid;
        plan.clientId = *client.id;
        plan.clientName = client.name;
        // The figures have to agree with each other: 120000 less 20000 down leaves 100000, which
        // is 4 installments of 25000. One of them is paid, so 25000 is paid and 75000 remains.
        plan.totalAmount = 120000;
        plan.downPayment = 20000;
        plan.paidAmount = 25000;
        plan.remainingAmount = 75000;
        plan.numberOfInstallments = 4;
        plan.installmentAmount = 25000;
        plan.paidInstallments = 1;
        plan.productNames = {u"ثلاجة"_s};
        plan.startDate = clock.now();
        plan.createdAt = clock.now();
        plan.updatedAt = clock.now();
    }

    // An aggregate filled by position. page comes last and defaults to false, so only entries that
    // are pages need to write it.
    struct Opened {
        const char *name;
        // Opens the dialog (or the page, as a window of its own) over the host; the clients
        // screen is the host's content, for the dialogs a screen opens itself.
        std::function<void(QWidget *host, ProfessionalClientManagementScreen *clients)> open;
        // A page is walked like a screen; a dialog is also held to the frame.
        bool page = false;
    };

    // Builds openers but no widgets: nothing is created until an entry's open runs, so the same
    // list serves both sizes. Local values such as brand and show are captured by copy because
    // they are gone once this returns. To add a dialog, add an entry with a unique name, since the
    // name is also its picture's file name.
    QList<Opened> dialogs()
    {
        // Shows without exec(), so control comes straight back to the test, which can then look at
        // the open dialog. The delete-on-close flag makes the test's later close() free the
        // widget, which matters most for the checkout page, as it is given no parent.
        auto show = [](QWidget *w) { w->setAttribute(Qt::WA_DeleteOnClose); w->show(); };
        Brand brand;
        brand.id = u"b1"_s;
        brand.name = u"العلالي"_s;
        return {
            {"delete_confirmation", [=](QWidget *host, auto *) {
                 show(new IraqiFriendlyDialog(u"متأكد تريد تمسح \"شاي محمود\"؟ ما تگدر ترجعها بعدين."_s, host));
             }},
            {"date_range", [=](QWidget *host, auto *) {
                 show(new DateRangePickerDialog(QDate(2026, 1, 1), QDate(2026, 12, 17), QDate(2026, 11, 17), QDate(2026, 12, 17), host));
             }},
            {"client_options", [this](QWidget *, auto *clients) { clients->_showClientOptions(client); }},
            {"client_statement", [this](QWidget *, auto *clients) { clients->_showAccountStatement(client); }},
            {"client_payment", [this, show](QWidget *host, auto *) {
                 show(new QuickClientPaymentDialog(client, QuickPaymentOptions::management(), container(), host));
             }},
            {"client_delete", [=](QWidget *host, auto *) {
                 show(new DeleteClientDialog(u"أبو حسين"_s, DeleteClientDialog::Style::textButton, host));
             }},
            {"brand_delete", [=](QWidget *host, auto *) { show(new BrandDeleteDialog(brand, host)); }},
            {"queue_delete", [=](QWidget *host, auto *) { show(new DeadLetterDeleteDialog(host)); }},
            {"update", [=](QWidget *host, auto *) { show(new UpdateDialog(u"2.4.0"_s, u"• تحسين سرعة البيع\n• إصلاح الطباعة"_s, host)); }},
            {"store_qr", [=](QWidget *host, auto *) { show(new QrCodeDialog(u"https://store.norvale.iq/shop"_s, host)); }},
            {"owner_deposit", [this, show](QWidget *host, auto *) {
                 show(new OwnerTransactionDialog(container(), container().read(currentShopSourceProvider).get(), true, host));
             }},
            {"open_drawer", [this, show](QWidget *host, auto *) {
                 show(new OpenCashDrawerDialog(container().read(cashDrawerControllerProvider), host));
             }},
            {"plan_defaulted", [=](QWidget *host, auto *) { show(PlanDecisionDialog::markDefaulted(host)); }},
            {"installment_terms", [this, show](QWidget *host, auto *) {
                 show(new InstallmentCheckoutDialog(client, {u"شاي محمود"_s}, 23000, host));
             }},
            {"drawer_prompt", [=](QWidget *host, auto *) { show(new CashSessionPromptDialog(host)); }},
            {"close_drawer", [this, show](QWidget *host, auto *) {
                 // The session is made up on the spot and handed to the dialog; no drawer is
                 // opened through the controller for it.
                 CashDrawerSession session;
                 session.id = u"s1"_s;
                 session.shopId = ownerUid;
                 session.openedAt = clock.now();
                 session.openingBalanceIqd = 50000;
                 show(new CloseCashDrawerDialog(container().read(cashDrawerControllerProvider), session, host));
             }},
            {"product_discount", [=](QWidget *host, auto *) {
                 show(new ProductDiscountDialog(3, [](const ProductDiscountRequest &) {}, host, host));
             }},
            {"expiry_warning", [=](QWidget *host, auto *) {
                 show(new ExpiryWarningDialog(ExpiryWarning{{u"حليب المراعي"_s}, {u"لبن كالي"_s}}, host));
             }},
            {"composite_details", [=](QWidget *host, auto *) {
                 CompositeProduct basket;
                 basket.id = u"k1"_s;
                 basket.name = u"سلة رمضان"_s;
                 basket.fixedPrice = 35000;
                 show(new CompositeDetailsDialog(basket, 35000, [] {}, host));
             }},
            {"checkout_confirmation", [=](QWidget *host, auto *) { show(new CheckoutConfirmationDialog(5000, 25000, 36500, 11500, host)); }},
            {"after_sale", [=](QWidget *host, auto *) { show(new PostSaleReceiptDialog(u"11,500"_s, u"أبو حسين"_s, host)); }},
            {"receipt_options", [=](QWidget *host, auto *) { show(new ReceiptOptionsDialog([] {}, host)); }},
            {"park_cart", [this, show](QWidget *host, auto *) {
                 show(new ParkCartDialog(*container().read(cartNotifierProvider), ownerUid, host));
             }},
            {"cart_discount", [this, show](QWidget *host, auto *) {
                 show(new QuickDiscountDialog(container(), true, [](std::optional<Discount>) {}, std::nullopt, host));
             }},
            {"select_client", [this, show](QWidget *host, auto *) {
                 show(new SelectClientDialog(container(), SelectClientOptions::forCredit(u"6,500"_s), host));
             }},
            {"cart_quantity", [=](QWidget *host, auto *) { show(new PosCartPanelQuantityDialog(u"3"_s, 24, host)); }},
            {"legal_page", [this, show](QWidget *host, auto *) {
                 // Only the legal pages builder is filled in, as it is the one this dialog needs.
                 // The screen it builds receives a pointer to the fixture's clock, which outlives
                 // the window.
                 AppPages pages;
                 pages.legalPages = [this](bool privacy, QWidget *p) -> QWidget * {
                     return new LegalPagesScreen(privacy ? LegalPage::privacy : LegalPage::terms,
                                                 {nullptr, &clock, u"support@norvale.iq"_s, u"https://norvale.iq"_s}, p);
                 };
                 show(legalPageDialog(pages, true, host));
             }},
            {"loyalty_setup", [this](QWidget *host, auto *) {
                 (new LoyaltyScreen(container(), host))->_showSetupDialog(std::nullopt);
             }},
            {"brand_form", [this, brand](QWidget *host, auto *) {
                 (new BrandManagementScreen(container(), machine.client->fileStore(), host))->showEditDialog(brand);
             }},
            {"brand_products", [this, brand](QWidget *host, auto *) {
                 (new BrandManagementScreen(container(), machine.client->fileStore(), host))->showProductsDialog(brand);
             }},
            {"expense_form", [this, show](QWidget *host, auto *) {
                 show(new ExpenseFormDialog(container(), machine.client->fileStore(), ownerUid, host));
             }},
            {"employee_form", [this, show](QWidget *host, auto *) {
                 Employee cashier;
                 cashier.id = u"e1"_s;
                 cashier.shopId = ownerUid;
                 cashier.name = u"علي كريم"_s;
                 cashier.role = u"Cashier"_s;
                 show(new EmployeeFormDialog(container(), ownerUid, cashier, ownerUid, host));
             }},
            {"sign_out", [this, show](QWidget *host, auto *) {
                 show(new SignOutDialog(*container().read(signOutCheckProvider), host));
             }},
            {"serial_entry", [this, show](QWidget *host, auto *) {
                 SerialEntryDialog::Services services;
                 services.clock = &clock;
                 // Stands in for the store of serials. It answers without waiting on anything and
                 // gives each unit the product and shop that were asked for, so the units belong
                 // to whatever the dialog is showing. It offers three units against the 2 passed
                 // to the dialog.
                 services.loadSerials = [this](QString productId, QString shopId, std::optional<QString>)
                     -> QCoro::Task<QList<SerialNumber>> {
                     QList<SerialNumber> units;
                     for (const QString &number : {u"358240051111110"_s, u"358240051111128"_s, u"358240051111136"_s}) {
                         SerialNumber unit;
                         unit.id = number;
                         unit.shopId = shopId;
                         unit.productId = productId;
                         unit.serialNumber = number;
                         units.append(unit);
                     }
                     co_return units;
                 };
                 show(new SerialEntryDialog(services, product, ownerUid, 2, std::nullopt, host));
             }},
            {"variant_selection", [this, show](QWidget *host, auto *) {
                 VariantSelectionDialog::Services services;
                 // Ignores the query and returns a copy of the seeded list, so both the available
                 // and the sold-out size appear whatever the dialog asks for.
                 services.loadVariants = [this](const VariantQuery &) -> QCoro::Task<QList<ProductVariant>> { co_return variants; };
                 show(new VariantSelectionDialog(services, shirt, u"retail"_s, ownerUid, host));
             }},
            {"variant_selector", [this, show](QWidget *host, auto *) {
                 show(new VariantSelectorDialog(*container().read(productVariantControllerProvider), shirt, ownerUid, false,
                                                u"إضافة للسلة"_s, host));
             }},
            {"saved_carts", [this, show](QWidget *host, auto *) {
                 show(new SavedCartsDialog(container(), ownerUid, {}, host));
             }},
            {"thermal_printer", [this, show](QWidget *host, auto *) {
                 show(new ThermalPrinterSettingsDialog(*container().read(sharedPreferencesProvider), host));
             }},
            {"create_supplier", [this, show](QWidget *host, auto *) {
                 show(new CreateSupplierDialog(container().read(supplierRepositoryProvider), ownerUid, u"شركة الرافدين"_s, host));
             }},
            {"record_payment", [this, show](QWidget *host, auto *) {
                 show(new RecordInstallmentPaymentDialog(plan, container().read(effectiveRemainingMapProvider), container(), host));
             }},
            {"quick_price", [this, show](QWidget *host, auto *) { show(new QuickPriceDialog(product, host)); }},
            {"product_delete", [this, show](QWidget *host, auto *) {
                 show(new ProductDeleteDialog(ProductListRules::deleteConfirmation(product, 0), host));
             }},
            {"column_settings", [=](QWidget *host, auto *) {
                 show(new ColumnSettingsDialog(ProductListColumns::initial(), [](const ColumnVisibility &) {}, host));
             }},
            {"variant_entry", [=](QWidget *host, auto *) {
                 show(new VariantEntryDialog(std::nullopt, 11500, ExchangeRateReading{1500, true},
                                             [](const VariantEntryData &) { return true; }, host));
             }},
            {"bulk_variants", [=](QWidget *host, auto *) {
                 show(new BulkVariantDialog({}, 11500, ExchangeRateReading{1500, true}, [](QList<VariantEntryData>) {}, host));
             }},
            {"barcode_entry", [=](QWidget *host, auto *) { show(new BarcodeManualEntryDialog(host)); }},
            {"checkout_question", [this](QWidget *host, auto *) {
                 // The question is awaited until it is answered, so it runs detached; otherwise
                 // the opener would not return to the test. asks is a parameter and not a capture
                 // because a coroutine keeps its parameters in its own frame, while captures would
                 // die with this temporary lambda at the end of the statement. The shared pointer
                 // keeps the dialogs object alive while the coroutine waits.
                 startDetached([](std::shared_ptr<CheckoutDialogs> asks) -> QCoro::Task<void> {
                     co_await asks->confirmNoDrawer();
                 }(std::shared_ptr<CheckoutDialogs>(makeWindowCheckoutDialogs(host, container()))), u"walk"_s);
             }},
            {"debt_not_booked", [this](QWidget *host, auto *) {
                 // Detached, with asks passed as a parameter, for the same reasons as the question
                 // above. The notice is given the repository's own message constant, so the
                 // picture shows the text that the app uses.
                 startDetached([](std::shared_ptr<CheckoutDialogs> asks) -> QCoro::Task<void> {
                     co_await asks->noticeDebtPaymentNotBooked(ClientRepository::kNoOpenSession);
                 }(std::shared_ptr<CheckoutDialogs>(makeWindowCheckoutDialogs(host, container()))), u"walk"_s);
             }},
            {"statement_wait", [=](QWidget *host, auto *) {
                 // As the account statement shows it while the statement is made.
                 auto *wait = new KitMessageDialog(u"كشف حساب الزبون"_s, u"جاري تجهيز كشف الحساب…"_s, host);
                 // Set before open(), so the dialog is already busy when it first appears.
                 wait->setBusy(true);
                 wait->open();
             }},
            {"checkout", [this, show](QWidget *, auto *) { show(new CompactCheckoutScreen(container())); }, true},
            {"receipt_preview", [this, show](QWidget *host, auto *) { show(new ReceiptPreviewPage(sampleReceipt(host))); }, true},
        };
    }

    // The receipt of a sale of two teas, as the counter renders it for its preview.
    QByteArray sampleReceipt(QWidget *host)
    {
        // Built from the seeded tea, so its name and price match the other dialogs.
        CartItem tea;
        tea.productId = product.id.value_or(QString());
        tea.name = product.name;
        tea.pricesIqd = product.pricesIqd;
        tea.quantity = 2;
        ReceiptGenerationRequest request;
        // The receipt is rendered with the host as its overlay, so this must be called while the
        // host window exists, which holds when an opener runs.
        request.captureOverlay = host;
        request.client = client;
        request.sale.id = u"sale-1"_s;
        request.sale.clientId = client.id;
        request.sale.items = {tea};
        // Two teas at 11500 make 23000. The total, the paid amount and the single cash entry all
        // carry that sum, so this sale is paid in full.
        request.sale.totalInPrimaryCurrency = 23000;
        request.sale.paidInPrimaryCurrency = 23000;
        request.sale.paymentMethods = {PaymentEntry::cash(23000).toMap()};
        // Dereferenced without a check: the machine must have a shop loaded by now.
        request.shop = *shop->state().shop;
        // Blocks until the receipt is made, because the preview page takes the finished bytes in
        // its constructor.
        return norvale::waitFor(SmartPosReceiptService::applicationServices(container()).generate(request));
    }

    Product product;
    Product shirt;
    QList<ProductVariant> variants;
    InstallmentPlan plan;
    // Built empty with the clock from the base class, which is ready before this class's members
    // are. seedSampleData() replaces it with the real sample client.
    Client client{QString(), QString(), clock};
};

// Walks every entry at both sizes. The checks inside the loops are EXPECTs, so a failure at one
// dialog still lets the others run and leaves their pictures to look at.
TEST_F(AppDialogScreensTest, EveryDialogReadsInArabicInTheKitsFrameAtBothWidths)
{
    // Used here only for its builder of the clients screen, the content of every host window. It
    // is handed pointers into the fixture, which outlives it.
    const auto table = appDrawerScreens({&container(), &machine.client->fileStore(), ownerAccess(), u"store.norvale.iq"_s});
    ScreenWalker::Options options;
    // The shop's own link, as the store's QR dialog shows it, and the paper size the receipt options name.
    options.allowedTokens << u"https"_s << u"store.norvale.iq"_s << u"shop"_s << u"A4"_s;
    // The product's own name, its site and support address, and the services the privacy policy
    // must name, as the legal pages show them; the clothing sizes, which the garments' labels print
    // in these letters.
    options.allowedTokens << u"Norvale"_s << u"norvale.iq"_s << u"legal"_s << u"privacy"_s << u"support"_s
                          << u"Firebase"_s << u"Google"_s;
    options.allowedTokens << u"XS"_s << u"S"_s << u"M"_s << u"L"_s << u"XL"_s << u"XXL"_s << u"XXXL"_s;
    // Built after the last token is added, and then shared by all walks.
    const ScreenWalker walker(options);
    // One controller serves all the windows in turn: it follows each new one and is told to let go
    // before that window is destroyed.
    ThemeController theme;
    const struct {
        const char *name;
        QSize size;
    } sizes[] = {{"1366x768", {1366, 768}}, {"narrow", {560, 900}}};

    const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR) + u"/dialogs"_s;
    QDir().mkpath(dir);
    QList<QPair<QString, QImage>> shots;
    QList<ScreenFault> unknown;
    QSet<int> used;
    int walked = 0;
    // Made once and used for both sizes, so its length is also what the count at the end is
    // measured against.
    const QList<Opened> all = dialogs();
    for (const auto &size : sizes) {
        for (const Opened &opened : all) {
            // Gives names such as "brand_form@narrow". The same string labels the faults, names
            // the picture file and is cut at '@' by isKnown().
            const QString screen = QString::fromUtf8(opened.name) + u'@' + QString::fromUtf8(size.name);
            SCOPED_TRACE(screen.toStdString());
            window = std::make_unique<QWidget>();
            window->setLayoutDirection(Qt::RightToLeft);
            // Placed at a known origin as well as sized, because the frame checks compare the
            // dialog's position with this rectangle.
            window->setGeometry(QRect(QPoint(0, 0), size.size));
            theme.follow(window.get());
            auto *layout = new QVBoxLayout(window.get());
            layout->setContentsMargins(0, 0, 0, 0);
            // The table returns a plain widget. The cast is unchecked, so the builder must go on
            // returning this very type; the openers call its methods directly.
            auto *clients = static_cast<ProfessionalClientManagementScreen *>(table->clients(window.get()));
            layout->addWidget(clients);
            // Shown and settled before the opener runs, so the dialog has a host with its final
            // geometry to place itself over.
            window->show();
            settle();

            // The snapshot is how the dialog is found, since most openers return nothing to hold
            // on to and some let the screen create it. It is taken after the host has settled, so
            // the host and its own windows are not mistaken for the dialog.
            const QList<QWidget *> before = QApplication::topLevelWidgets();
            opened.open(window.get(), clients);
            settle();
            int found = 0;
            for (QWidget *top : QApplication::topLevelWidgets()) {
                // Skips what was there before and new windows that are not visible. If an opener
                // shows two windows, both are walked.
                if (before.contains(top) || !top->isVisible())
                    continue;
                ++found;
                if (opened.page) {
                    // A page opens as a window of its own with a size of its own, so it is given
                    // the size under test and time to lay itself out again. A dialog keeps the
                    // size it chose.
                    top->resize(size.size);
                    settle();
                }
                // One grab serves both the corner checks and the saved picture, and it is taken
                // before the walk. It must keep its alpha channel, as frameFaults() reads the
                // transparency of the corners.
                const QImage shot = top->grab().toImage();
                for (const ScreenFault &fault : walker.walk(top, screen)) {
                    if (!isKnown(fault, used))
                        unknown.append(fault);
                }
                if (!opened.page) {
                    for (const ScreenFault &fault : frameFaults(top, shot, screen)) {
                        if (!isKnown(fault, used))
                            unknown.append(fault);
                    }
                }
                // The dialog over its window, as a person sees it.
                QImage scene = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
                if (!opened.page) {
                    // The painter lives only in this block, so it has finished with the image
                    // before the image is saved.
                    QPainter p(&scene);
                    // Dims the host with black at 80 of 255, which takes white from 255 down to
                    // 175 and makes the dialog stand out.
                    p.fillRect(scene.rect(), QColor(0, 0, 0, 80));
                    // Turns the dialog's screen position into one inside the host's picture. A
                    // dialog 400 by 300 centred on the 560 by 900 window is drawn at 80,300.
                    p.drawImage(top->geometry().topLeft() - window->geometry().topLeft(), shot);
                } else {
                    // A page has no window behind it to show, so its own picture is used alone.
                    scene = shot;
                }
                shots.append({screen, scene});
                EXPECT_TRUE(scene.save(QDir(dir).filePath(screen + u".png"_s)));
                ++walked;
                // Closing it here keeps it out of the next entry's pictures and sets off the
                // deletion asked for by show().
                top->close();
            }
            // Checked for each entry, because the walks would find nothing wrong with a dialog
            // that never appeared.
            EXPECT_GE(found, 1) << "the dialog opens";
            // Lets the closed dialog's deferred deletion run while its host still exists.
            drainEvents();
            // The controller must drop the window before the reset destroys it, or it would be
            // left following a dead widget.
            theme.follow(nullptr);
            window.reset();
            // Clears what the destroyed window left queued, so it does not run in the middle of
            // the next entry.
            drainEvents();
        }
    }
    ScreenWalker::saveContactSheet(shots, dir + u"/contact_sheet.png"_s);
    // A lower bound over the two sizes: 10 entries would need at least 20 walks. It can be higher,
    // since an opener that shows two windows adds two.
    EXPECT_GE(walked, 2 * int(all.size()));
    for (const ScreenFault &fault : unknown)
        ADD_FAILURE() << fault.describe().toStdString();
    // Runs after both sizes, so an entry whose fault shows at only one of them still counts as
    // seen.
    for (int i = 0; i < int(kKnownFaults.size()); ++i) {
        if (!used.contains(i))
            ADD_FAILURE() << "a known fault is no longer seen, take it off the list: " << kKnownFaults[i].dialog << " "
                          << kindName(kKnownFaults[i].kind).toStdString() << " " << kKnownFaults[i].seenOn;
    }
}

} // namespace
} // namespace norvale::test
