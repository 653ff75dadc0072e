// The chat's message views and cards on the fake clock: the reveal, the retry button, the price
// and stock previews over the whole catalogue, the checklist of several actions with each row's
// own preview, the footers, the invoice card and the invoice copy's page.

#include "features/ai_assistant/presentation/chat_message_views.h"

#include "chat_harness.h"
#include "core/images_ui/network_image_cache.h"
#include "core/images_ui/zoomable_picture_view.h"
#include "features/ai_assistant/presentation/agent_chat_screen.h"
#include "support/loopback_http_server.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace norvale::test {
namespace {

// Builds a catalogue entry with a retail price. A cost of 0 leaves the cost unset, which differs
// from a product that costs nothing. The id comes from the name, so two products given the same
// name also share an id.
Product product(QString name, double retail, int stock, double cost = 0)
{
    Product p;
    // Must precede the next line, which moves the name away.
    p.id = u"p-"_s + name;
    p.name = std::move(name);
    p.pricesIqd.insert(u"retail"_s, retail);
    if (cost > 0)
        p.costPriceInPrimaryCurrency = cost;
    p.stock = stock;
    return p;
}

// Gives each message a random id, so two built from the same text still count as different
// messages. Tests that look views up by id overwrite it.
AgentMessage assistant(QString text, QList<PendingAction> actions = {},
                       AgentMessageStatus status = AgentMessageStatus::normal)
{
    AgentMessage m;
    m.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m.role = AgentRole::assistant;
    m.text = std::move(text);
    m.actions = std::move(actions);
    m.status = status;
    return m;
}

AgentMessage pendingWith(QList<PendingAction> actions)
{
    return assistant(u"راجع"_s, std::move(actions), AgentMessageStatus::actionPending);
}

// Fixture for building views directly, without the chat page. The harness is declared first and
// the window last, so the views parented to the window are destroyed while the controller, the
// catalogue and the clock still exist.
class ChatMessageViewsTest : public ::testing::Test {
protected:
    // The services share the harness's controller, products and clock. Tests that need further
    // services set them on this copy before building the view.
    void SetUp() override
    {
        window.setLayoutDirection(Qt::RightToLeft);
        window.resize(800, 600);
        services.controller = harness.controller.get();
        services.products = harness.products;
        services.clock = &harness.clock;
    }
    // Changes the list inside the shared products object instead of replacing the object, so cards
    // already built see the new catalogue too.
    void catalogue(QList<Product> products) { harness.products->setFixedList(std::move(products)); }
    // The bubble belongs to the window, so the returned card stays valid until the test ends. One
    // pending action is what gives a bubble an action card instead of a checklist.
    AgentActionCard *card(const PendingAction &action)
    {
        auto *bubble = new MessageBubble(services, pendingWith({action}), false, &window);
        return bubble->actionCard();
    }

    ChatHarness harness;
    ChatViewServices services;
    QWidget window;
};

// The step follows from the length: 300 characters over 30 ticks is 10 a tick, finished after 30 ×
// 16 = 480 ms. A single character still gets a whole step, so it is complete after the first tick.
TEST_F(ChatMessageViewsTest, AReplyIsRevealedInThirtyTicksWhateverItsLength)
{
    MessageBubble one(services, assistant(u"x"_s), true, &window);
    EXPECT_EQ(one.shownCharacters(), 0);
    harness.clock.advance(16ms);
    EXPECT_EQ(one.shownText(), u"x"_s);
    EXPECT_FALSE(one.isRevealing());

    const QString long300 = QString(300, u'ب');
    MessageBubble grows(services, assistant(long300), true, &window);
    for (int tick = 1; tick <= 30; ++tick) {
        harness.clock.advance(16ms);
        ASSERT_EQ(grows.shownCharacters(), 10 * tick) << tick;
    }
    EXPECT_FALSE(grows.isRevealing());
    EXPECT_EQ(grows.shownText(), long300);

    // Not revealed: the user's own words, and a bubble not chosen for it.
    AgentMessage mine = assistant(long300);
    // Only the role changes here, so it alone is what turns the reveal off although the bubble was
    // asked for one.
    mine.role = AgentRole::user;
    EXPECT_EQ(MessageBubble(services, mine, true, &window).shownCharacters(), 300);
    EXPECT_EQ(MessageBubble(services, assistant(long300), false, &window).shownCharacters(), 300);
}

TEST_F(ChatMessageViewsTest, OnlyAFailedTypedTurnOffersARetryThatSendsItsTextAgain)
{
    AgentMessage voice = assistant(u"تعذّر"_s, {}, AgentMessageStatus::actionFailed);
    EXPECT_EQ(MessageBubble(services, voice, false, &window).retryButton(), nullptr) << "a voice or invoice turn";
    AgentMessage typed = voice;
    // The text to send again is what makes the difference: the same failed message without it has
    // no button.
    typed.retryText = u"كم بعت اليوم؟"_s;
    MessageBubble bubble(services, typed, false, &window);
    ASSERT_NE(bubble.retryButton(), nullptr);
    EXPECT_EQ(bubble.retryButton()->text(), u"أعد المحاولة"_s);
    // Having the text is not enough either. A message that did not fail offers no retry.
    typed.status = AgentMessageStatus::normal;
    EXPECT_EQ(MessageBubble(services, typed, false, &window).retryButton(), nullptr);

    QTest::mouseClick(bubble.retryButton(), Qt::LeftButton);
    // The click only starts the turn, so the loop runs until the scripted service has recorded it.
    ASSERT_TRUE(processEventsUntil([&] { return !harness.turns.isEmpty(); }));
    EXPECT_EQ(harness.turns.last().message, u"كم بعت اليوم؟"_s);
}

TEST_F(ChatMessageViewsTest, APriceChangeMatchesTheWholeCatalogueByTheArabicSearchKey)
{
    // The first name carries vowel marks, as does the second sugar, and the search key ignores
    // them. The green tea merely begins with the searched word and must not count as a match.
    catalogue({product(u"شَايْ"_s, 1000, 5), product(u"شاي أخضر"_s, 2000, 1), product(u"سكر"_s, 1500, 3),
               product(u"سُكّر"_s, 1600, 3)});
    struct Case {
        QString name;
        QStringList lines;
    };
    // One match shows the old and the new price. Two matches or none leave no single old price to
    // compare with, so just the new price appears, followed by a warning that says why.
    const Case cases[] = {
        {u"شاي"_s, {u"المنتج: شاي"_s, u"نوع السعر: سعر المفرد"_s, u"السعر: 1,000 ← 1,250 د.ع"_s}},
        {u"سكر"_s,
         {u"المنتج: سكر"_s, u"نوع السعر: سعر المفرد"_s, u"السعر الجديد: 1,250 د.ع"_s,
          u"⚠️ عندك 2 منتجات بنفس الاسم — عدّل السعر من شاشة المنتج."_s}},
        {u"قهوة"_s,
         {u"المنتج: قهوة"_s, u"نوع السعر: سعر المفرد"_s, u"السعر الجديد: 1,250 د.ع"_s,
          u"⚠️ ما لقيت منتج اسمه \"قهوة\" — تأكد من الاسم."_s}},
    };
    for (const Case &c : cases) {
        // No tier is given, and the expected lines show that the retail price is then used.
        AgentActionCard *shown = card({u"updatePrice"_s, {{u"product"_s, c.name}, {u"price"_s, 1250}}});
        EXPECT_EQ(shown->bodyLines(), c.lines) << c.name.toStdString();
        ASSERT_NE(shown->confirmButton(), nullptr) << "a warning never takes the buttons away";
        EXPECT_EQ(shown->confirmButton()->text(), u"نعم، نفّذ"_s);
        EXPECT_TRUE(shown->confirmButton()->isEnabled());
    }
    // The preview follows the catalogue as it changes.
    AgentActionCard *later = card({u"updatePrice"_s, {{u"product"_s, u"قهوة"_s}, {u"price"_s, 1250}}});
    catalogue({product(u"قهوة"_s, 900, 2)});
    EXPECT_EQ(later->bodyLines().last(), u"السعر: 900 ← 1,250 د.ع"_s);
}

TEST_F(ChatMessageViewsTest, AStockChangeShowsOldAndNewStockOrWhyItCannotBeDoneHere)
{
    // Milk has 7 in stock at a cost of 750. The two cheeses share a name, which makes any change
    // to that name ambiguous.
    catalogue({product(u"حليب"_s, 1000, 7, 750), product(u"جبن"_s, 3000, 2), product(u"جبن"_s, 3100, 4)});
    const QString decrease = u"⚠️ تنقيص المخزون يصير من شاشة الجرد (يحتاج صلاحية) — ما يتم من هنا."_s;
    struct Case {
        QVariantMap args;
        QStringList lines;
    };
    // In order: an equal count is allowed and, with no cost given, shows the current 750. A delta
    // of 3.9 is cut to 3, so 7 becomes 10, not 11. A count of 6 is below 7 and is refused as a
    // decrease. Then come two products of one name, a misspelling close enough for a suggestion, a
    // name with nothing close, and no name at all, shown as a dash.
    const Case cases[] = {
        {{{u"product"_s, u"حليب"_s}, {u"newCount"_s, 7}},
         {u"المنتج: حليب"_s, u"المخزون: 7 ← 7"_s, u"الكلفة: 750 د.ع (نفس الكلفة الحالية)"_s}},
        {{{u"product"_s, u"حليب"_s}, {u"delta"_s, 3.9}, {u"cost"_s, 800.0}, {u"expiryDate"_s, u"2027-03-05"_s}},
         {u"المنتج: حليب"_s, u"المخزون: 7 ← 10"_s, u"الكلفة: 800 د.ع"_s, u"صلاحية الدفعة: 2027/03/05"_s}},
        {{{u"product"_s, u"حليب"_s}, {u"newCount"_s, 6}}, {u"المنتج: حليب"_s, decrease}},
        {{{u"product"_s, u"جبن"_s}, {u"delta"_s, 1}},
         {u"المنتج: جبن"_s, u"⚠️ عندك 2 منتجات بنفس الاسم — عدّل من شاشة المنتج."_s}},
        {{{u"product"_s, u"حليبب"_s}, {u"delta"_s, 1}},
         {u"المنتج: حليبب"_s, u"⚠️ ما لقيت منتج اسمه \"حليبب\" — هل تقصد: حليب؟"_s}},
        {{{u"product"_s, u"زززززززز"_s}, {u"delta"_s, 1}},
         {u"المنتج: زززززززز"_s, u"⚠️ ما لقيت منتج اسمه \"زززززززز\" — تأكد من الاسم."_s}},
        {{{u"delta"_s, 1}}, {u"المنتج: —"_s, u"⚠️ ما لقيت منتج اسمه \"\" — تأكد من الاسم."_s}},
    };
    for (const Case &c : cases) {
        AgentActionCard *shown = card({u"updateStock"_s, c.args});
        EXPECT_EQ(shown->bodyLines(), c.lines) << c.lines.first().toStdString();
        ASSERT_NE(shown->confirmButton(), nullptr);
        // The window is never shown, so isVisible() would be false for any button. isVisibleTo()
        // asks whether it would appear if the card did.
        EXPECT_TRUE(shown->confirmButton()->isVisibleTo(shown));
    }
}

TEST_F(ChatMessageViewsTest, TheGenericBodyLabelsEachPresentArgumentInOrder)
{
    // The empty unit and the null category are left out. The colour has no label of its own, so
    // its key stands in for one.
    AgentActionCard *shown = card({u"addProduct"_s,
                                   {{u"name"_s, u"شاي"_s}, {u"priceRetail"_s, 1500}, {u"unit"_s, QString()},
                                    {u"stock"_s, 10}, {u"colour"_s, u"أحمر"_s}, {u"category"_s, QVariant()}}});
    // QVariantMap keeps its keys sorted, as the map the reply was read into does.
    EXPECT_EQ(shown->bodyLines(),
              (QStringList{u"colour: أحمر"_s, u"الاسم: شاي"_s, u"سعر البيع: 1500"_s, u"الكمية: 10"_s}));
}

TEST_F(ChatMessageViewsTest, SeveralActionsShowAChecklistWhoseRowsSayWhatEachDoes)
{
    catalogue({product(u"شاي"_s, 1000, 5)});
    // The rows cover the details most easily lost: the tier is recognised in capitals, 2500.4 is
    // shown as 2,500, a product without a stock count gets a dash, and a delta of 4 on a stock of
    // 5 reads as 9.
    const QList<PendingAction> actions{
        {u"addExpense"_s, {{u"amount"_s, 5000}, {u"category"_s, u"rent"_s}, {u"description"_s, u"إيجار"_s}}},
        {u"updatePrice"_s, {{u"product"_s, u"شاي"_s}, {u"price"_s, 1250}, {u"tier"_s, u"RETAIL"_s}}},
        {u"addProduct"_s, {{u"name"_s, u"هيل"_s}, {u"priceCost"_s, 2000}, {u"priceRetail"_s, 2500.4}}},
        {u"addClient"_s, {{u"name"_s, u"أبو علي"_s}, {u"phone"_s, u"07701234567"_s}, {u"initialDebt"_s, 25000}}},
        {u"updateStock"_s, {{u"product"_s, u"شاي"_s}, {u"delta"_s, 4}}},
    };
    // With more than one pending action the bubble builds the checklist, and actionCard() is null.
    MessageBubble bubble(services, pendingWith(actions), false, &window);
    EXPECT_EQ(bubble.actionCard(), nullptr);
    InvoiceReviewCard *list = bubble.checklistCard();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->detailLines(), (QStringList{
                                       u"المبلغ 5,000 د.ع · إيجار"_s,
                                       u"شاي · سعر المفرد · 1,000 ← 1,250 د.ع"_s,
                                       u"كلفة 2,000 د.ع · بيع 2,500 د.ع · ×—"_s,
                                       u"أبو علي · 07701234567 · دين سابق 25,000 د.ع"_s,
                                       u"شاي · 5 ← 9"_s,
                                   }));
    ASSERT_EQ(list->checkBoxes().size(), 5);
    // All rows start ticked, so the button counts five before anything is touched.
    EXPECT_EQ(list->addButton()->text(), u"أضف المحدد (5)"_s);
    // Each change of a tick updates the number on the button. At zero the button is disabled,
    // because there would be nothing to add, and one tick enables it again.
    for (QCheckBox *tick : list->checkBoxes())
        tick->setChecked(false);
    EXPECT_EQ(list->addButton()->text(), u"أضف المحدد (0)"_s);
    EXPECT_FALSE(list->addButton()->isEnabled());
    list->checkBoxes().at(1)->setChecked(true);
    EXPECT_EQ(list->addButton()->text(), u"أضف المحدد (1)"_s);
    EXPECT_TRUE(list->addButton()->isEnabled());

    // One action: the action card.
    MessageBubble single(services, pendingWith({actions.first()}), false, &window);
    EXPECT_NE(single.actionCard(), nullptr);
    EXPECT_EQ(single.checklistCard(), nullptr);
}

TEST_F(ChatMessageViewsTest, EachStatusHasItsFooter)
{
    // An empty text stands for no banner and also serves as the mark of a pending message. The
    // checks below use it to decide whether buttons and ticks should exist.
    struct Case {
        AgentMessageStatus status;
        QString single;
        QString several;
    };
    const Case cases[] = {
        {AgentMessageStatus::actionPending, QString(), QString()},
        {AgentMessageStatus::actionDone, u"✅ تم التنفيذ"_s, u"✅ تمت إضافة المنتجات"_s},
        {AgentMessageStatus::actionRejected, u"أُلغيت العملية"_s, u"أُلغيت العملية"_s},
        {AgentMessageStatus::actionFailed, u"⚠️ فشل التنفيذ"_s, u"⚠️ فشلت الإضافة"_s},
    };
    const PendingAction a{u"addProduct"_s, {{u"name"_s, u"شاي"_s}}};
    for (const Case &c : cases) {
        AgentMessage one = pendingWith({a});
        one.status = c.status;
        // The cards are built directly instead of through a bubble, so both kinds are checked in
        // all four states.
        AgentActionCard single(services, one, &window);
        EXPECT_EQ(single.bannerText(), c.single);
        EXPECT_EQ(single.confirmButton() != nullptr, c.single.isEmpty());
        // The same action twice is enough to make a list, as the footer depends on the status and
        // not on what the actions are.
        AgentMessage two = pendingWith({a, a});
        two.status = c.status;
        InvoiceReviewCard several(services, two, &window);
        EXPECT_EQ(several.bannerText(), c.several);
        EXPECT_EQ(several.addButton() != nullptr, c.several.isEmpty());
        EXPECT_EQ(several.checkBoxes().isEmpty(), !c.several.isEmpty()) << "ticks only while pending";
    }
    // A status change reaches the footer of the card on screen.
    AgentMessage pending = pendingWith({a});
    AgentActionCard card(services, pending, &window);
    pending.status = AgentMessageStatus::actionDone;
    // Updates the existing card, which was built with its buttons and no banner, instead of
    // building a new one for the new status.
    card.setMessage(pending);
    EXPECT_EQ(card.bannerText(), u"✅ تم التنفيذ"_s);
}

TEST_F(ChatMessageViewsTest, AmountsAreWholeAndGroupedInThrees)
{
    EXPECT_EQ(_fmtPrice(1234567.6), u"1,234,568"_s);
    // A half is rounded away from zero, so -2.5 becomes -3 and not -2.
    EXPECT_EQ(_fmtPrice(-2.5), u"-3"_s);
    EXPECT_EQ(_fmtPrice(999), u"999"_s);
}

TEST_F(ChatMessageViewsTest, TheInvoiceCardShowsItsCopyAndSupplierOnlyWhenThere)
{
    ParsedInvoice invoice;
    invoice.items = {ParsedInvoiceItem{u"أ"_s}, ParsedInvoiceItem{u"ب"_s}};
    // A name of spaces only counts as no supplier, so the line is left out just as for an empty
    // name.
    invoice.supplierName = u"  "_s;
    InvoiceEntryCard bare(services, invoice, std::nullopt, &window);
    EXPECT_EQ(bare.chip(), nullptr);
    EXPECT_EQ(bare.supplierLine(), nullptr);
    invoice.supplierName = u"شركة النور"_s;
    int opened = 0;
    // Stands in for the review page: it checks that the card passes on both items and the address
    // of the copy, and returns an empty widget.
    services.invoiceReview = [&opened](const ParsedInvoice &shown, const std::optional<QString> &url, QWidget *) {
        ++opened;
        EXPECT_EQ(shown.items.size(), 2);
        EXPECT_EQ(url, u"https://files.example/x.jpg"_s);
        return new QWidget;
    };
    QWidget *pushedPage = nullptr;
    // Catches the page instead of showing it. The widget has no parent, so the test deletes it at
    // the end.
    services.push = [&pushedPage](QWidget *page, QWidget *) { pushedPage = page; };
    InvoiceEntryCard full(services, invoice, u"https://files.example/x.jpg"_s, &window);
    ASSERT_NE(full.chip(), nullptr);
    EXPECT_EQ(full.supplierLine()->text(), u"المورّد: شركة النور"_s);
    QTest::mouseClick(full.reviewButton(), Qt::LeftButton);
    EXPECT_EQ(opened, 1);
    ASSERT_NE(pushedPage, nullptr);
    delete pushedPage;
}

TEST_F(ChatMessageViewsTest, TheCopyIsLoadedOnlyFromTheFileStoreOrOverHttps)
{
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    // Answers any path with a valid picture, so a page that fails below failed because of its
    // address and not because of the server.
    LoopbackHttpServer server([png](const EmbeddedHttpRequest &, int) {
        return std::optional<EmbeddedHttpResponse>(LoopbackHttpServer::answer(200, png, "image/png"));
    });
    NetworkImageCacheOptions options;
    // A folder of this test's own starts out empty, so the first picture has to be requested from
    // the server.
    options.diskCacheFolder = harness.folder.filePath(u"images"_s);
    services.images = std::make_shared<NetworkImageCache>(options);
    const QString store = server.baseUrl().toString() + u"/files/shops/shop-1/invoices/1.jpg"_s;
    const QString other = server.baseUrl().toString() + u"/elsewhere/1.jpg"_s;
    // Accepts exactly one address. It is plain http, so being in the file store is the only thing
    // that lets it load.
    services.isStoreAddress = [store](const QString &address) { return address == store; };
    QWidget *page = nullptr;
    services.push = [&page](QWidget *p, QWidget *) { page = p; };

    AttachmentChip fromStore(services, store, &window);
    QTest::mouseClick(&fromStore, Qt::LeftButton);
    auto *picture = qobject_cast<InvoicePicturePage *>(page);
    ASSERT_NE(picture, nullptr);
    // The picture arrives over a real loopback connection, so the test waits for the page to leave
    // its loading state, whichever way it ends.
    ASSERT_TRUE(processEventsUntil([&] { return picture->shown() != InvoicePicturePage::Shown::loading; }));
    EXPECT_EQ(picture->shown(), InvoicePicturePage::Shown::picture);
    // The zoom is held between 0.5 and 5: asking for 9 gives 5, and asking for 0.1 gives 0.5.
    picture->pictureView()->setZoom(9);
    EXPECT_EQ(picture->pictureView()->zoom(), 5.0);
    picture->pictureView()->setZoom(0.1);
    EXPECT_EQ(picture->pictureView()->zoom(), 0.5);
    delete picture;
    EXPECT_EQ(server.requests().size(), 1);

    // The first is plain http on the same server but outside the store, and the other two use
    // schemes that are neither http nor https. Each click makes push overwrite page with the new
    // one.
    for (const QString &refused : {other, u"file:///etc/passwd"_s, u"ftp://files.example/1.jpg"_s}) {
        AttachmentChip chip(services, refused, &window);
        QTest::mouseClick(&chip, Qt::LeftButton);
        auto *shown = qobject_cast<InvoicePicturePage *>(page);
        ASSERT_NE(shown, nullptr);
        // Checked without running the event loop: the address is refused when the page opens, not
        // after an attempt to load it.
        EXPECT_EQ(shown->shown(), InvoicePicturePage::Shown::failed);
        EXPECT_NE(shown->findChild<QLabel *>(u"invoicePictureFailed"_s), nullptr);
        delete shown;
    }
    // Gives a wrongly started request the chance to go out before the count is compared with the
    // one made for the store's picture.
    drainEvents();
    EXPECT_EQ(server.requests().size(), 1) << "no request for an address from outside the file store";

    // A PDF copy opens in the PDF page instead.
    AttachmentChip pdf(services, other.left(other.size() - 4) + u".pdf"_s, &window);
    QTest::mouseClick(&pdf, Qt::LeftButton);
    auto *pdfPage = qobject_cast<InvoicePdfPage *>(page);
    ASSERT_NE(pdfPage, nullptr);
    EXPECT_TRUE(pdfPage->failed());
    delete pdfPage;
}

TEST_F(ChatMessageViewsTest, AnotherConversationShowsItsMessagesWholeAndALoadedOneRevealsOnce)
{
    AgentChatScreen::Services screenServices;
    // Only the view services are set; the preferences, files and recorder are left at their
    // defaults, as this test does not use them.
    screenServices.views = services;
    AgentChatScreen screen(screenServices, &window);
    screen.resize(800, 600);
    window.show();
    const QDateTime now = harness.clock.now().toDateTime();
    auto conversation = [&](QString id, int count, int length) {
        AiConversation c;
        c.id = std::move(id);
        for (int i = 0; i < count; ++i) {
            AgentMessage m = assistant(QString(length, u'م'));
            // Ids are the conversation's letter and the position, from a0 to a5, so a view can be
            // looked up by its place.
            m.id = c.id + QString::number(i);
            // Even positions are the user's and odd ones the assistant's. With six messages the
            // last, at 5, is the assistant's, which is the one that gets revealed.
            m.role = i % 2 ? AgentRole::assistant : AgentRole::user;
            m.createdAt = now;
            c.messages.append(m);
        }
        return c;
    };
    const AiConversation a = conversation(u"a"_s, 6, 40);
    const AiConversation b = conversation(u"b"_s, 6, 300);
    harness.controller->loadConversation(a);
    drainEvents();
    MessageListView *list = screen.messageList();
    ASSERT_NE(list->viewOf(u"a5"_s), nullptr);
    EXPECT_TRUE(list->viewOf(u"a5"_s)->isRevealing()) << "the last assistant text is revealed";
    // Longer than the 480 ms a full reveal takes, so it must be over.
    harness.clock.advance(600ms);
    EXPECT_FALSE(list->viewOf(u"a5"_s)->isRevealing());

    // Loading the conversation that is already on screen must not be taken for a new reply, so the
    // text stays whole at its 40 characters.
    harness.controller->loadConversation(a);
    drainEvents();
    EXPECT_FALSE(list->viewOf(u"a5"_s)->isRevealing()) << "the same conversation again reveals nothing";
    EXPECT_EQ(list->viewOf(u"a5"_s)->shownCharacters(), 40);

    harness.controller->loadConversation(b);
    drainEvents();
    EXPECT_EQ(list->viewOf(u"a0"_s), nullptr) << "no view outlives its message";
    for (int i = 0; i < 5; ++i) {
        // A message may have no view at this moment, so a null is passed over. Those that do exist
        // must show all 300 characters.
        if (MessageBubble *view = list->viewOf(u"b"_s + QString::number(i))) {
            EXPECT_EQ(view->shownCharacters(), 300) << i;
        }
    }
    ASSERT_NE(list->viewOf(u"b5"_s), nullptr);
    // The ids are new to the list, so the last reply of the second conversation gets a reveal of
    // its own.
    EXPECT_TRUE(list->viewOf(u"b5"_s)->isRevealing());
}

} // namespace
} // namespace norvale::test
