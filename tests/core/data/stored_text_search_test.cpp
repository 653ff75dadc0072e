// Passing over stored entries by their bytes: a value holding the text is never passed over, in
// whatever form CBOR lets its text be written, and a value that can't hold it mostly is.

#include "core/data/stored_text_search.h"

#include "core/storage/box_value_codec.h"

#include <gtest/gtest.h>

#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <random>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// Every text of a decoded value: map keys, values, list items, at any depth.
void textsOf(const QVariant &value, const std::function<void(const QString &)> &visit)
{
    if (value.typeId() == QMetaType::QString) {
        visit(value.toString());
    } else if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            visit(it.key());
            textsOf(it.value(), visit);
        }
    } else if (value.typeId() == QMetaType::QVariantList) {
        for (const QVariant &item : value.toList())
            textsOf(item, visit);
    }
}

TEST(StoredTextSearchTest, AValueIsPassedOverOnlyWhenNoneOfItsTextsIsOrHoldsTheText)
{
    const BoxValueCodec codec;
    const struct {
        const char *name;
        QVariant value;
        QString text;
        bool mayBe;    // mayHoldText
        bool mayHold;  // mayHoldPart
    } rows[] = {
        {"the whole value of a field", QVariantMap{{u"relatedDocumentId"_s, u"s1"_s}}, u"s1"_s, true, true},
        {"a longer id holding it", QVariantMap{{u"relatedDocumentId"_s, u"s10"_s}}, u"s1"_s, false, true},
        {"an id ending in it", QVariantMap{{u"relatedDocumentId"_s, u"xs1"_s}}, u"s1"_s, false, true},
        {"absent", QVariantMap{{u"relatedDocumentId"_s, u"o9"_s}, {u"amount"_s, 1.5}}, u"s1"_s, false, false},
        {"a key", QVariantMap{{u"s1"_s, 3}}, u"s1"_s, true, true},
        {"inside a list in a map",
         QVariantMap{{u"items"_s, QVariantList{QVariantMap{{u"productId"_s, u"p4"_s}}, QVariantMap{{u"productId"_s, u"p42"_s}}}}},
         u"p42"_s, true, true},
        {"only longer ones in the list",
         QVariantMap{{u"items"_s, QVariantList{QVariantMap{{u"productId"_s, u"p420"_s}}}}}, u"p42"_s, false, true},
        {"Arabic, as a prefix", QVariantMap{{u"reason"_s, u"دفعة للمورد: شركة الرافدين - نقد"_s}},
         u"دفعة للمورد: شركة الرافدين - "_s, false, true},
        {"Arabic, whole", QVariantMap{{u"supplierId"_s, u"ف1"_s}}, u"ف1"_s, true, true},
        {"a long text, whole", QVariantMap{{u"notes"_s, QString(300, u'x')}}, QString(300, u'x'), true, true},
        {"a long text holding a short one", QVariantMap{{u"notes"_s, QString(300, u'x')}}, u"xx"_s, false, true},
        {"the empty text, absent", QVariantMap{{u"a"_s, u"b"_s}}, u""_s, false, true},
        {"the empty text, present", QVariantMap{{u"a"_s, u""_s}}, u""_s, true, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray bytes = codec.encode(row.value);
        const StoredTextSearch search(row.text);
        EXPECT_EQ(search.mayHoldText(bytes), row.mayBe);
        EXPECT_EQ(search.mayHoldPart(bytes), row.mayHold);
    }
}

TEST(StoredTextSearchTest, TextWrittenWithALongerHeadOrInChunksIsNeverPassedOver)
{
    const BoxValueCodec codec;
    // {"id": "s1"} with the text's length in one, two, four and eight bytes after its head.
    const QByteArray key = QByteArray("\x62id", 3);
    const QByteArray heads[] = {QByteArray("\x78\x02", 2), QByteArray("\x79\x00\x02", 3),
                                QByteArray("\x7A\x00\x00\x00\x02", 5), QByteArray("\x7B\x00\x00\x00\x00\x00\x00\x00\x02", 9)};
    for (const QByteArray &head : heads) {
        const QByteArray bytes = QByteArray("\xA1", 1) + key + head + "s1";
        ASSERT_EQ(codec.decode(bytes).toMap().value(u"id"_s), u"s1"_s) << "a value the codec reads";
        EXPECT_TRUE(StoredTextSearch(u"s1"_s).mayHoldText(bytes)) << head.toHex().toStdString();
        EXPECT_FALSE(StoredTextSearch(u"s10"_s).mayHoldText(bytes));
    }
    // {"id": "s" "1"} in two chunks: its UTF-8 is parted in the bytes.
    const QByteArray chunked = QByteArray("\xA1", 1) + key + QByteArray("\x7F\x61s\x61\x31\xFF", 6);
    ASSERT_EQ(codec.decode(chunked).toMap().value(u"id"_s), u"s1"_s) << "a value the codec reads";
    EXPECT_TRUE(StoredTextSearch(u"s1"_s).mayHoldText(chunked));
    EXPECT_TRUE(StoredTextSearch(u"s1"_s).mayHoldPart(chunked));
}

// Random records over a small alphabet, so that texts are often parts of one another: every
// value holding the text is kept, and values that don't hold it are passed over.
TEST(StoredTextSearchTest, RandomRecordsHoldingTheTextAreAlwaysKept)
{
    const BoxValueCodec codec;
    std::mt19937 random(42);
    const QString alphabet = u"s1ab٧ف"_s;
    const auto someText = [&] {
        QString text;
        const int size = int(random() % 4);
        for (int i = 0; i < size; ++i)
            text.append(alphabet.at(int(random() % alphabet.size())));
        return text;
    };
    int passedOver = 0;
    for (int n = 0; n < 2000; ++n) {
        QVariantMap record;
        const int fields = 1 + int(random() % 4);
        for (int f = 0; f < fields; ++f) {
            if (random() % 3 == 0)
                record.insert(u"list"_s + QString::number(f), QVariantList{someText(), qint64(random() % 300), someText()});
            else
                record.insert(someText(), someText());
        }
        const QByteArray bytes = codec.encode(record);
        const QString text = someText();
        bool is = false;
        bool holds = false;
        textsOf(record, [&](const QString &t) {
            is = is || t == text;
            holds = holds || t.contains(text);
        });
        const StoredTextSearch search(text);
        if (is) {
            EXPECT_TRUE(search.mayHoldText(bytes)) << bytes.toHex().toStdString() << " " << text.toStdString();
        }
        if (holds) {
            EXPECT_TRUE(search.mayHoldPart(bytes)) << bytes.toHex().toStdString() << " " << text.toStdString();
        }
        if (!search.mayHoldText(bytes))
            ++passedOver;
    }
    EXPECT_GT(passedOver, 500) << "most records without the text are passed over";
}

} // namespace
} // namespace norvale
