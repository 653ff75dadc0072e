/*
 * Keeps a shop's assistant chats in the cloud database, reads its monthly point figures, and feeds
 * a live history list. Chats go out through storedForm(), which trims them to the size limit, and
 * come back through watch(), which decodes, sorts and cuts each snapshot. AiConversations sits on
 * top: account and shop signals lead to restart(), which opens one watch per shop and user, and
 * each outcome passes through publish() to changed(). The repository holds plain references, so
 * the database and clock must outlive it.
 */
#include "features/ai_assistant/data/ai_chat_repository.h"

#include "core/base/app_error.h"
#include "core/base/clock.h"
#include "core/cloud/cloud_auth.h"
#include "core/cloud/cloud_value.h"
#include "core/cloud/document_size.h"
#include "core/config/cloud_providers.h"
#include "core/providers/clock_provider.h"
#include "shared/features/current_shop_source_provider.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

Q_LOGGING_CATEGORY(lcAiChatRepository, "norvale.ai_assistant.chats")

AiChatRepository::AiChatRepository(CloudDatabase &database, Clock &clock) : m_database(database), m_clock(clock) {}

CloudPath AiChatRepository::_col(const QString &shopId) const
{
    return CloudPath::fromSegments({u"shops"_s, shopId, u"ai_chats"_s});
}

// Measures the form without its messages first, then adds messages from the newest backwards until
// the next one would pass kMaxStoredBytes. The messages kept are thus an unbroken run at the end
// of the chat.
QVariantMap AiChatRepository::storedForm(const CloudPath &path, const AiConversation &conversation)
{
    QVariantMap form = conversation.toStored();
    QVariantList all = form.value(u"messages"_s).toList();
    // Both members stay in the form as placeholders, so the base size is measured with them
    // present.
    form.insert(u"messages"_s, QVariantList());
    form.insert(u"messageCount"_s, qint64(0));
    // Everything but the messages themselves; the list's elements are summed onto it.
    qint64 size = DocumentSize::of(path, form);
    qsizetype first = all.size();
    // Stops at the first message that does not fit, even if an older one is small enough. With
    // sizes of 1, 500 and 500 KiB, the last is kept, the middle one would pass 900 KiB, and first
    // stays at 2, so two are erased. If the newest alone is too big, the stored list is empty.
    while (first > 0) {
        const qint64 next = DocumentSize::ofValue(all.at(first - 1));
        if (size + next > kMaxStoredBytes)
            break;
        size += next;
        --first;
    }
    if (first > 0)
        all.erase(all.begin(), all.begin() + first);
    form.insert(u"messageCount"_s, qint64(all.size()));
    form.insert(u"messages"_s, all);
    return form;
}

QCoro::Task<void> AiChatRepository::save(QString shopId, AiConversation conversation)
{
    const CloudPath path = _col(shopId).child(conversation.id);
    co_await m_database.set(path, storedForm(path, conversation), SetOptions::merge());
}

std::unique_ptr<ListenerRegistration> AiChatRepository::watch(const QString &shopId, const QString &userId,
                                                              std::function<void(const QList<AiConversation> &)> onList,
                                                              std::function<void(const CloudError &)> onError)
{
    // The query filters by user only. Order and limit are applied here after each snapshot, so the
    // whole set of the user's chats is received before the cut.
    const CloudQuery query = CloudQuery::collection(_col(shopId)).where(u"userId", FilterOp::Equal, userId);
    // The callback captures the clock rather than this, so it depends on the clock's lifetime and
    // not on the repository's.
    Clock *clock = &m_clock;
    return m_database.listen(
        query,
        [clock, onList = std::move(onList)](const QuerySnapshot &snapshot) {
            // One time for the whole snapshot: chats with an unreadable update time all get the
            // same value, and the stable sort then leaves them in snapshot order.
            const QDateTime now = clock->now().toDateTime();
            QList<AiConversation> list;
            list.reserve(snapshot.size());
            for (const DocumentSnapshot &doc : snapshot.docs())
                list.append(AiConversation::fromDoc(doc.id(), doc.data().value_or(QVariantMap()), now));
            std::stable_sort(list.begin(), list.end(), [](const AiConversation &a, const AiConversation &b) {
                return a.updatedAt > b.updatedAt;
            });
            // Cut only after sorting, so that the chats dropped are the ones updated longest ago.
            if (list.size() > kListLimit)
                list.resize(kListLimit);
            onList(list);
        },
        std::move(onError));
}

QCoro::Task<void> AiChatRepository::deleteConversation(QString shopId, QString id)
{
    co_await m_database.deleteDocument(_col(shopId).child(id));
}

namespace {
// Accepts integers and doubles only, so a number stored as text throws FormatError instead of
// being converted.
int truncatedNumber(const QVariant &value, const QString &what)
{
    const auto kind = cloud_value::kindOf(value);
    if (kind != cloud_value::Kind::Integer && kind != cloud_value::Kind::Double)
        throw FormatError(what + u" is not a number"_s);
    const double number = value.toDouble();
    if (!std::isfinite(number))
        throw FormatError(what + u" is not finite"_s);
    // Clamped before the cast, because converting a double outside the range of int is undefined.
    // 12.9 gives 12, -12.9 gives -12 and 5e9 gives 2147483647.
    return int(std::trunc(std::clamp(number, -2147483648.0, 2147483647.0)));
}

// A missing shop document, a missing member and a stored null all give the default cap; a stored 0
// stays 0.
int capOf(const DocumentSnapshot &shop)
{
    const QString member = QStringLiteral("aiMonthlyPointCap");
    const QVariant cap = shop.data() ? shop.data()->value(member) : QVariant();
    if (!cap.isValid() || cap.isNull())
        return AiChatRepository::kDefaultMonthlyPointCap;
    return truncatedNumber(cap, member);
}
} // namespace

QCoro::Task<int> AiChatRepository::monthlyPointCap(QString shopId)
{
    // The parent of the chats collection is the shop's own document, shops/{shopId}, which holds
    // the cap.
    const CloudPath path = _col(shopId).parent();
    const DocumentSnapshot shop = co_await m_database.get(path);
    const int cap = capOf(shop);
    co_return cap;
}

std::unique_ptr<ListenerRegistration> AiChatRepository::watchMonthlyPoints(const QString &shopId, const QString &month,
                                                                           std::function<void(int)> onPoints,
                                                                           std::function<void(const CloudError &)> onError)
{
    const CloudPath path = CloudPath::fromSegments({u"shops"_s, shopId, u"ai_usage"_s, month});
    return m_database.listen(
        path,
        [onPoints = std::move(onPoints)](const DocumentSnapshot &doc) {
            const QVariant points = doc.data() ? doc.data()->value(u"points"_s) : QVariant();
            if (!points.isValid() || points.isNull()) {
                onPoints(0);
                return;
            }
            // An unreadable value is logged and onPoints is not called, so the receiver keeps the
            // last figure it was given.
            try {
                onPoints(truncatedNumber(points, u"points"_s));
            } catch (const FormatError &error) {
                qCWarning(lcAiChatRepository) << "the month's usage is unreadable:" << error.message();
            }
        },
        std::move(onError));
}

QString AiChatRepository::monthKey(const QDateTime &time)
{
    // Converted to UTC before the date is taken, so devices in different zones share one key:
    // 02:00 on 1 January 2025 at UTC+3 gives "2024-12".
    const QDate date = time.toUTC().date();
    return QString::number(date.year()) + u'-' + QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0'));
}

const Provider<AiChatRepository> aiChatRepositoryProvider{
    "aiChatRepositoryProvider",
    [](ProviderContainer &container) {
        return std::make_shared<AiChatRepository>(*container.read(firestoreProvider), *container.read(clockProvider));
    },
};

AiConversations::AiConversations(std::shared_ptr<AiChatRepository> repository, CurrentShopSource &shop, CloudAuth &auth,
                                 QObject *parent)
    : QObject(parent), m_repository(std::move(repository)), m_shop(&shop), m_auth(&auth)
{
    connect(&shop, &CurrentShopSource::shopStateChanged, this, &AiConversations::restart);
    connect(&auth, &CloudAuth::authStateChanged, this, &AiConversations::restart);
    // The first start happens here, before anyone can be connected to changed(); a new owner has
    // to read the getters for the initial state.
    restart();
}

AiConversations::~AiConversations() = default;

void AiConversations::restart()
{
    const std::optional<CloudUser> user = m_auth ? m_auth->currentUser() : std::nullopt;
    const QString uid = user ? user->uid : QString();
    const QString shopId = m_shop ? currentShopId(m_shop).value_or(QString()) : QString();
    const QString key = uid.isEmpty() || shopId.isEmpty() ? QString() : shopId + u'/' + uid;
    // Signals that leave the shop and user as they were keep the running query and its list. With
    // shop "s1" and user "u1" the key is "s1/u1". An empty key that was empty before has nothing
    // to clear, while a set key without a listener tries again.
    if (key == m_key && (m_listener || key.isEmpty()))
        return;
    m_key = key;
    m_listener.reset();
    if (key.isEmpty()) {
        publish({}, false);
        return;
    }
    // Clears the previous account's or shop's chats at once. It must come before watch(), or a
    // list delivered during that call would be overwritten by the loading state.
    publish({}, false, true);
    // The callbacks hold a guarded pointer, so a late delivery after this object is gone does
    // nothing to it.
    QPointer<AiConversations> self(this);
    m_listener = m_repository->watch(
        shopId, uid,
        [self](const QList<AiConversation> &list) {
            if (self)
                self->publish(list, false);
        },
        [self](const CloudError &error) {
            // The key and listener stay set after a failure, so restart() returns early for the
            // same shop and user and the failed state remains.
            qCWarning(lcAiChatRepository) << "the conversation list failed:" << error.what();
            if (self)
                self->publish({}, true);
        });
}

void AiConversations::publish(QList<AiConversation> list, bool failed, bool loading)
{
    // All three fields are set before the signal, so a slot reading the getters sees one
    // consistent state.
    m_list = std::move(list);
    m_failed = failed;
    m_loading = loading;
    Q_EMIT changed();
}

const Provider<AiConversations> aiConversationsProvider{
    "aiConversationsProvider",
    [](ProviderContainer &container) {
        return std::make_shared<AiConversations>(container.read(aiChatRepositoryProvider),
                                                 *container.read(currentShopSourceProvider),
                                                 *container.read(firebaseAuthProvider));
    },
};

} // namespace norvale
