/*
 * Tests the barcode lookup that asks eight product databases in turn and stops at the first usable
 * answer. The fixture runs it through the network getter against a test server, which holds an
 * answer per database name and records each request it sees. A test sets its answers first, then
 * looks a code up, then checks both the product and who was asked. Time comes from a fake clock,
 * so waits of over a minute can be measured. The final test calls the record parsers directly.
 */
#include "product_database_server.h"

#include "core/base/app_error.h"
#include "core/shell/http_getter.h"
#include "support/drive.h"
#include "support/fake_http_getter.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace norvale::test {
namespace {

// Answers in the shapes the databases publish for their product APIs.
const QByteArray kOffNotFound = R"({"code":"6291041500213","status":0,"status_verbose":"product not found"})";
const QByteArray kOffFound = R"({
  "code": "6291041500213",
  "product": {
    "_id": "6291041500213", "code": "6291041500213",
    "product_name": "Tomato paste", "product_name_ar": "معجون طماطم",
    "brands": "Al Alali", "categories": "Plant-based foods, Tomato pastes",
    "generic_name": "Double concentrated tomato paste",
    "image_url": "https://images.openfoodfacts.org/images/products/629/104/150/0213/front_en.3.400.jpg",
    "nutriscore_grade": "c"
  },
  "status": 1, "status_verbose": "product found"
})";
// Status 1 but no product name: the database knows the code, yet the record cannot be used and the
// search goes on.
const QByteArray kOffNameless = R"({"code":"6291041500213","product":{"code":"6291041500213","brands":"X"},"status":1,"status_verbose":"product found"})";
// The item has two codes that differ by a leading zero, which lets a test tell which of them was
// kept.
const QByteArray kUpcFound = R"({
  "code": "OK", "total": 1, "offset": 0,
  "items": [{
    "ean": "0036000291452", "title": "Kleenex Facial Tissue", "upc": "036000291452",
    "description": "Soft facial tissue", "brand": "Kleenex", "model": "", "category": "Health & Beauty",
    "images": [], "offers": []
  }]
})";
const QByteArray kUpcEmpty = R"({"code":"OK","total":0,"offset":0,"items":[]})";
// The answer is an array at its top level. The literal needs the json delimiter because "Music
// (CDs)" followed by a quote would end a plain raw string early.
const QByteArray kEanSearchFound =
    R"json([{"ean":"5099750442227","name":"Michael Jackson, Thriller","categoryId":"45","categoryName":"Music (CDs)","issuingCountry":"UK"}])json";

class GlobalProductServiceTest : public ::testing::Test {
protected:
    // Starts the lookup and drives it to its end, so a test receives the finished product, or
    // nothing when no database had a usable one.
    std::optional<GlobalProduct> lookup(const QString &barcode)
    {
        return driveOverNetwork(service.lookupBarcode(barcode), clock);
    }

    // The order matters: members are built from the top down, and the service takes the getter,
    // the clock and the server's addresses, while the getter takes the clock.
    FakeClock clock;
    ProductDatabaseServer databases;
    NetworkHttpGetter http{clock, GlobalProductService::kRequestLimit};  // as the application builds it
    GlobalProductService service{http, clock, databases.hosts()};
};

TEST_F(GlobalProductServiceTest, AsksEveryDatabaseInTurnWithItsUserAgent)
{
    // Each of these says "not found" in its own way: status 0, a null product, an empty array or
    // an empty item list. The database "pod" is given no answer and is passed over as well.
    databases.answer("off", kOffNotFound);
    databases.answer("obf", kOffNotFound);
    databases.answer("opf", kOffNotFound);
    databases.answer("opff", kOffNotFound);
    databases.answer("eandb", R"({"balance":99,"product":null})");
    databases.answer("eansearch", "[]");
    databases.answer("upc", kUpcEmpty);
    EXPECT_FALSE(lookup(u"6291041500213"_s));

    EXPECT_EQ(databases.databasesAsked(), ProductDatabaseServer::kDatabases);
    const QList<QByteArray> paths{"/api/v0/product/6291041500213.json", "/api/v0/product/6291041500213.json",
                                  "/api/v0/product/6291041500213.json", "/api/v0/product/6291041500213.json",
                                  "/gtin/6291041500213",                "/api/v1/product/6291041500213",
                                  "/api",                               "/prod/trial/lookup"};
    // Must stop the test on a mismatch, because the loop below reads seen at each index of paths.
    ASSERT_EQ(databases.seen.size(), paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(databases.seen[i].database.toStdString());
        EXPECT_EQ(databases.seen[i].path, paths[i]);
        EXPECT_EQ(databases.seen[i].userAgent, QByteArray("Norvale/1.0 (POS System)"));
    }
    // The last two databases take the code in the query instead of the path, so the path check
    // above says nothing about it.
    EXPECT_EQ(databases.seen[6].query, QByteArray("op=barcode-lookup&format=json&ean=6291041500213"));
    EXPECT_EQ(databases.seen[7].query, QByteArray("upc=6291041500213"));
}

TEST_F(GlobalProductServiceTest, TheCodeTravelsAsOnePathComponent)
{
    // A raw slash would split the code into two path segments and a raw question mark would start
    // a query, so both are percent-encoded, as is the space.
    EXPECT_FALSE(lookup(u"12 3/4?x"_s));
    ASSERT_FALSE(databases.seen.isEmpty());
    EXPECT_EQ(databases.seen[0].path, QByteArray("/api/v0/product/12%203%2F4%3Fx.json"));
    EXPECT_EQ(databases.seen.size(), 8) << "the path stays under its database";
}

TEST_F(GlobalProductServiceTest, StatusZeroAndANamelessRecordFallThroughAndTheAnsweredCodeWins)
{
    databases.answer("off", kOffNotFound);
    databases.answer("obf", kOffNameless);
    databases.answer("opf", kOffFound);
    // Asks with 12 digits while the answer carries 13, so the barcode checked below can only come
    // from the answer. The first database reports status 0, the second has no name, and the third
    // ends the search.
    const std::optional<GlobalProduct> found = lookup(u"291041500213"_s);
    ASSERT_TRUE(found);
    EXPECT_EQ(databases.databasesAsked(), (QList<QByteArray>{"off", "obf", "opf"}));
    EXPECT_EQ(found->barcode, u"6291041500213"_s) << "the database's own form of the code";
    EXPECT_EQ(found->name, u"Tomato paste"_s);
    EXPECT_EQ(found->nameAr, u"معجون طماطم"_s);
    EXPECT_EQ(found->displayName(), u"معجون طماطم"_s);
    EXPECT_EQ(found->brand, u"Al Alali"_s);
    EXPECT_EQ(found->category, u"Plant-based foods, Tomato pastes"_s);
    EXPECT_EQ(found->description, u"Double concentrated tomato paste"_s);
    EXPECT_EQ(found->imageUrl,
              u"https://images.openfoodfacts.org/images/products/629/104/150/0213/front_en.3.400.jpg"_s);
    EXPECT_EQ(found->source, u"openfoodfacts"_s);
}

TEST_F(GlobalProductServiceTest, OpenBeautyFactsAnswersUnderTheFamilysTag)
{
    databases.answer("obf", kOffFound);
    const std::optional<GlobalProduct> found = lookup(u"6291041500213"_s);
    ASSERT_TRUE(found);
    // The second database answered, but the source names the family, so it does not reveal which
    // member of it had the product.
    EXPECT_EQ(found->source, u"openfoodfacts"_s);
    EXPECT_EQ(databases.databasesAsked(), (QList<QByteArray>{"off", "obf"}));
}

TEST_F(GlobalProductServiceTest, EandbWithoutANameIsPassedOverForEanSearch)
{
    // An empty name counts the same as a missing one, and brand and category do not make up for
    // it. The seventh database then answers and the eighth is never asked.
    databases.answer("pod", R"({"gtin":"5099750442227","name":""})");
    databases.answer("eandb", R"({"balance":98,"product":{"barcode":"5099750442227","brand":"Epic","category":"Music"}})");
    databases.answer("eansearch", kEanSearchFound);
    const std::optional<GlobalProduct> found = lookup(u"5099750442227"_s);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->source, u"ean-search"_s);
    EXPECT_EQ(found->name, u"Michael Jackson, Thriller"_s);
    EXPECT_EQ(found->category, u"Music (CDs)"_s);
    EXPECT_EQ(found->barcode, u"5099750442227"_s);
    EXPECT_EQ(databases.databasesAsked().size(), 7);
}

TEST_F(GlobalProductServiceTest, UpcDatabaseWithAnEmptyImageListIsTakenWithoutImage)
{
    // An empty image list means only that there is no picture; the record is still taken.
    databases.answer("upc", kUpcFound);
    const std::optional<GlobalProduct> found = lookup(u"036000291452"_s);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->source, u"upc"_s);
    EXPECT_EQ(found->name, u"Kleenex Facial Tissue"_s);
    EXPECT_EQ(found->barcode, u"0036000291452"_s) << "\"ean\" before \"upc\"";
    EXPECT_FALSE(found->imageUrl);
    EXPECT_EQ(found->description, u"Soft facial tissue"_s);
}

// Answers are outside input: kinds, sizes and addresses are checked before anything is kept.
TEST_F(GlobalProductServiceTest, AnswersAreCheckedBeforeTheyAreKept)
{
    struct Case {
        const char *what;
        QByteArray db, body;
        std::optional<QString> name;  // none: the answer is not taken
        std::optional<QString> image = std::nullopt;
    };
    const QString longName(600, u'ب');
    // Mistyped fields are treated differently by source: "pod" refuses a number as name, while
    // "off" turns 7 into the text "7". An image address that is not a web address is dropped, but
    // the product stays. The reordering mark is cut out and the letters around it remain, giving
    // Teaaet. A name of 600 letters is shortened to the limit, not refused. In the last case the
    // padding alone fills the size bound, so the rest of the JSON pushes the answer over it.
    const QList<Case> cases{
        {"a name that is a number where text is required", "pod", R"({"name":12345})", std::nullopt},
        {"a brand of another kind spoils the record", "eansearch", R"([{"name":"Cola","company":["a"]}])", std::nullopt},
        {"numbers as text", "off", R"({"status":1,"product":{"product_name":7,"code":6291041500213}})", u"7"_s},
        {"no JSON", "off", "<html>busy</html>", std::nullopt},
        {"a status given as text", "off", R"({"status":"1","product":{"product_name":"Tea"}})", std::nullopt},
        {"a script address", "off", R"json({"status":1,"product":{"product_name":"Tea","image_url":"javascript:alert(1)"}})json",
         u"Tea"_s, std::nullopt},
        {"a file address", "upc", R"({"items":[{"title":"Tea","images":["file:///etc/passwd"]}]})", u"Tea"_s, std::nullopt},
        {"a web address", "upc", R"({"items":[{"title":"Tea","images":["http://img.example/t.jpg"]}]})", u"Tea"_s,
         u"http://img.example/t.jpg"_s},
        {"marks that reorder text", "pod", QByteArray(R"({"name":"Tea)") + "\xE2\x80\xAE" + R"(aet"})", u"Teaaet"_s},
        {"an overlong name", "pod", QByteArray(R"({"name":")") + longName.toUtf8() + R"("})",
         QString(GlobalProduct::kMaxTextLength, u'ب')},
        {"an answer past the size bound", "pod",
         QByteArray(R"({"name":"Tea","pad":")") + QByteArray(GlobalProductService::kMaxAnswerBytes, 'x') + R"("})",
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture lives through the whole loop, so an answer left from an earlier case could
        // be found first and hide the one under test.
        databases.answers.clear();
        databases.answer(c.db, c.body);
        const std::optional<GlobalProduct> found = lookup(u"6291041500213"_s);
        EXPECT_EQ(found ? found->name : std::nullopt, c.name);
        if (found) {
            EXPECT_EQ(found->imageUrl, c.image);
        }
    }
}

TEST_F(GlobalProductServiceTest, EveryDatabaseFailingGivesNothing)
{
    for (const QByteArray &db : ProductDatabaseServer::kDatabases)
        databases.answer(db, R"({"error":"rate limited"})", 429);
    // Replaces the 429 set in the loop with a 500 that carries a perfectly good record. Finding
    // nothing shows that the body of a failed response is not used.
    databases.answer("off", kOffFound, 500);
    EXPECT_FALSE(lookup(u"6291041500213"_s));
    EXPECT_EQ(databases.seen.size(), 8);
}

TEST_F(GlobalProductServiceTest, EveryDatabaseSilentGivesNothingAfterTheirLimitsInTurn)
{
    for (const QByteArray &db : ProductDatabaseServer::kDatabases)
        databases.silent.insert(db);
    const Timestamp start = clock.now();
    EXPECT_FALSE(lookup(u"6291041500213"_s));
    const std::int64_t waited = clock.now().millisSince(start);
    // Eight requests of ten seconds each make 80 seconds when they run one after another; sent
    // together they would end after about ten. The upper bound leaves room for small delays.
    EXPECT_GE(waited, 80'000);
    EXPECT_LE(waited, 82'000);
    EXPECT_EQ(databases.databasesAsked(), ProductDatabaseServer::kDatabases) << "one after the other, never together";
}

TEST(GlobalProductServiceLimitTest, EachRequestHasItsOwnLimitOnTheClockWhateverTheGetterDoes)
{
    FakeClock clock;
    FakeHttpGetter http(clock);
    // With a getter that waits an hour per request, only a limit kept by the service itself can
    // end the lookup after 80 seconds.
    http.delay = 1h;  // a getter that would wait far longer
    GlobalProductService service(http, clock, GlobalProductHosts::allAt(QUrl(u"http://127.0.0.1:9"_s)));
    const Timestamp start = clock.now();
    EXPECT_FALSE(drive(service.lookupBarcode(u"6291041500213"_s), clock));
    const std::int64_t waited = clock.now().millisSince(start);
    EXPECT_GE(waited, 80'000);
    EXPECT_LE(waited, 81'000);
    ASSERT_EQ(http.requested.size(), 8);
    // Compares the whole header set, so an additional header would fail the test as surely as a
    // wrong one.
    for (const HttpHeaders &headers : http.headersSent)
        EXPECT_EQ(headers, (HttpHeaders{{"User-Agent", "Norvale/1.0 (POS System)"}})) << "and no other header";
}

TEST_F(GlobalProductServiceTest, AnEmptyCodeAsksNobody)
{
    EXPECT_FALSE(lookup(QString()));
    EXPECT_TRUE(databases.seen.isEmpty());
}

TEST(GlobalProductTest, RecordsAndTheirForms)
{
    const auto object = [](const QByteArray &json) { return QJsonDocument::fromJson(json).object(); };
    // Caught by hand because the message is checked as well as the type. The failure line is
    // reached only when nothing was thrown.
    try {
        GlobalProduct::fromOpenFoodFacts(object(kOffNotFound));
        ADD_FAILURE() << "an answer without product is refused";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), u"Invalid Open Food Facts response"_s);
    }
    // An empty item list and a missing one are refused with the same message.
    for (const QByteArray &json : {kUpcEmpty, QByteArray(R"({"code":"INVALID_UPC"})")}) {
        try {
            GlobalProduct::fromUPCDatabase(object(json));
            ADD_FAILURE() << "an answer without items is refused";
        } catch (const AppError &e) {
            EXPECT_EQ(e.message(), u"No items in UPC Database response"_s);
        }
    }

    GlobalProduct p;
    p.barcode = u"123"_s;
    p.source = u"eandb"_s;
    // A barcode and a source are not enough for a usable record; it becomes valid below once it
    // has a name. Until then a fixed Arabic text for an unknown product is displayed.
    EXPECT_FALSE(p.hasValidData());
    EXPECT_EQ(p.displayName(), u"منتج غير معروف"_s);
    EXPECT_EQ(p.toString(), u"GlobalProduct(barcode: 123, name: منتج غير معروف, brand: null, source: eandb)"_s);
    const QVariantMap json = p.toJson();
    // Unset fields keep their keys with a null value, so the eight keys are there whatever is
    // known. They come out in alphabetical order because QVariantMap sorts them.
    EXPECT_EQ(json.keys(), (QStringList{u"barcode"_s, u"brand"_s, u"category"_s, u"description"_s, u"imageUrl"_s,
                                        u"name"_s, u"nameAr"_s, u"source"_s}));
    EXPECT_TRUE(json.value(u"name"_s).isNull());
    EXPECT_EQ(json.value(u"source"_s), u"eandb"_s);

    p.name = u"Tea"_s;
    p.nameAr = u""_s;
    EXPECT_TRUE(p.hasValidData());
    EXPECT_EQ(p.displayName(), QString()) << "a present Arabic name wins, even empty";
    p.nameAr.reset();
    p.brand = u"Lipton"_s;
    EXPECT_EQ(p.toString(), u"GlobalProduct(barcode: 123, name: Tea, brand: Lipton, source: eandb)"_s);
}

} // namespace
} // namespace norvale::test
