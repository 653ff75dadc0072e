// The management screen's search keys, kept across the store's lists: a key is made again only for
// a client whose name, phone or e-mail changed, wherever the client moved in the list.

#include "features/clients/application/client_list_filter.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

Client clientWith(const QString &id, const QString &name, std::optional<QString> phone, std::optional<QString> email)
{
    Client c(u"shop"_s, name);
    c.id = id;
    c.phoneNumber = std::move(phone);
    c.email = std::move(email);
    return c;
}

QStringList matching(ClientMatchIndex &index, const QList<Client> &clients, const QString &text)
{
    QStringList ids;
    for (const Client &c : ClientListFilter(text, std::nullopt).apply(clients, index.keysFor(clients)))
        ids.append(*c.id);
    return ids;
}

TEST(ClientMatchIndexTest, AChangedOrMovedClientIsFoundByWhatItHoldsNow)
{
    ClientMatchIndex index;
    const QList<Client> first{clientWith(u"a"_s, u"Ali"_s, u"07701111111"_s, u"ali@old.iq"_s),
                              clientWith(u"b"_s, u"Bassam"_s, u"07702222222"_s, std::nullopt)};
    ASSERT_EQ(matching(index, first, u"7702222"_s), QStringList{u"b"_s});
    ASSERT_EQ(matching(index, first, u"old.iq"_s), QStringList{u"a"_s});

    // A new client at the front shifts both; b's phone and a's e-mail change, a's debt too.
    QList<Client> next{clientWith(u"c"_s, u"Ali Jr"_s, u"07703333333"_s, std::nullopt), first.at(0), first.at(1)};
    next[1].email = u"ali@new.iq"_s;
    next[1].debtInPrimaryCurrency = 500;
    next[2].phoneNumber = u"+964 770 444 4444"_s;
    struct Case {
        QString text;
        QStringList ids;
    };
    const Case cases[] = {
        {u"7702222"_s, {}},                       // b's old phone is gone
        {u"07704444444"_s, {u"b"_s}},             // its new one, in the other form
        {u"old.iq"_s, {}},
        {u"new.iq"_s, {u"a"_s}},
        {u"ali"_s, {u"c"_s, u"a"_s}},             // unchanged keys kept, in the new order
        {u"7703333"_s, {u"c"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(matching(index, next, c.text), c.ids);
    }
}

TEST(ClientsSummaryTest, OnlyDebtsAboveZeroCountAndAdd)
{
    QList<Client> clients;
    for (const double debt : {1000.0, 0.0, -250.0, 0.5, 2499.5}) {
        Client c(u"shop"_s, u"x"_s);
        c.debtInPrimaryCurrency = debt;
        clients.append(c);
    }
    const ClientsSummary summary = ClientsSummary::of(clients);
    EXPECT_EQ(summary.total, 5);
    EXPECT_EQ(summary.owing, 3);
    EXPECT_DOUBLE_EQ(summary.totalDebt, 3500);
}

} // namespace
} // namespace norvale
