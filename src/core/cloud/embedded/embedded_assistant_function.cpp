/*
 * Turns one request of a shop's member into one model answer and charges the month's points for
 * it. run has Turn::read check the data and isMember check the caller, then takes a lock for the
 * shop, user and request id; under it, it returns a remembered answer or calls answerTurn.
 * answerTurn holds the month's usage against the cap, hands the model a request whose read tools
 * lead to todaySales and lowStockProducts, sorts the returned tool calls into proposals and an
 * invoice, and then writes the points. Remembered answers live in memory and are swept when a
 * later turn arrives.
 */
#include "core/cloud/embedded/embedded_assistant_function.h"

#include "core/base/app_error.h"
#include "core/base/clock.h"
#include "core/base/timestamp.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_error_codes.h"
#include "core/cloud/cloud_query.h"
#include "core/cloud/cloud_value.h"
#include "core/cloud/embedded/assistant_tools.h"
#include "core/cloud/field_value.h"

#include <QDateTime>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcAssistantFunction, "norvale.embedded.functions.assistant")

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

constexpr qint64 kDayMillis = 24LL * 3600 * 1000;
// A fixed offset makes each local day exactly 24 hours long, so local midnight can be found with
// plain arithmetic.
constexpr qint64 kIraqOffsetMillis = 3LL * 3600 * 1000;
constexpr qsizetype kMaxRequestId = 128;

// A request with a member outside this list is refused whole, so a new member has to be added here
// before a client may send it.
const QStringList kRequestKeys{u"shopId"_s,    u"message"_s,   u"history"_s,     u"requestId"_s,
                               u"audioBase64"_s, u"audioMime"_s, u"imageBase64"_s, u"imageMime"_s};

// The reason goes to the log only; the caller gets the same kBadRequest text for each refusal. As
// it never returns, the code after a failed check can rely on the value.
[[noreturn]] void badRequest(const char *why)
{
    qCInfo(lcAssistantFunction) << "refused a request:" << why;
    throw CloudError(cloud_codes::invalidArgument, EmbeddedAssistantFunction::kBadRequest);
}

// Tests the kind held, not whether it converts: toString would also make text of the number 5.
bool isText(const QVariant &value)
{
    return cloud_value::kindOf(value) == cloud_value::Kind::String;
}

// Gives nothing for text, null, NaN or infinity, so each caller picks its own default with
// value_or. A single NaN would otherwise spoil a whole day's total.
std::optional<double> numberOf(const QVariant &value)
{
    const auto kind = cloud_value::kindOf(value);
    if (kind != cloud_value::Kind::Integer && kind != cloud_value::Kind::Double)
        return std::nullopt;
    const double number = value.toDouble();
    return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
}

QByteArray decodedBase64(const QString &text)
{
    // Without the abort flag, Qt skips characters outside the alphabet and returns shortened
    // bytes. Characters that Latin-1 lacks become '?', which is outside the alphabet too and so is
    // refused.
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        badRequest("an attachment is not Base64");
    return decoded.decoded;
}

} // namespace

// One turn as the request gave it, checked.
struct EmbeddedAssistantFunction::Turn {
    QString uid;
    QString shopId;
    QString message;
    QList<AssistantModelMessage> history;
    QString requestId;
    std::optional<QByteArray> audio;
    std::optional<AssistantModelAttachment> image;

    // The picture is tested first, so a turn with both a picture and a recording costs 5 points,
    // not 2 and not 7.
    int points() const
    {
        if (image)
            return kInvoiceTurnPoints;
        if (audio)
            return kVoiceTurnPoints;
        return kTextTurnPoints;
    }

    // Throws at the first thing that is wrong, so a Turn handed back has passed each check. The
    // message has to be there but may be empty.
    static Turn read(const QString &uid, const QVariant &data)
    {
        if (data.typeId() != QMetaType::QVariantMap)
            badRequest("the data is not a map");
        const QVariantMap map = data.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (!kRequestKeys.contains(it.key()))
                badRequest("an unknown member");
        }
        Turn turn;
        turn.uid = uid;
        const QVariant shopId = map.value(u"shopId"_s);
        const QVariant message = map.value(u"message"_s);
        const QVariant requestId = map.value(u"requestId"_s);
        // A slash separates the segments of a document path, and the id is used as one segment of
        // several paths.
        if (!isText(shopId) || shopId.toString().isEmpty() || shopId.toString().contains(u'/'))
            badRequest("no shop id");
        if (!isText(message))
            badRequest("no message");
        // The id tells a retry from a new turn, so it can't be empty: all such turns of a user in
        // a shop would count as one.
        if (!isText(requestId) || requestId.toString().isEmpty() || requestId.toString().size() > kMaxRequestId)
            badRequest("no request id");
        turn.shopId = shopId.toString();
        turn.message = message.toString();
        turn.requestId = requestId.toString();

        const QVariant history = map.value(u"history"_s);
        // The list is required even for a first message, where it may be empty.
        if (history.typeId() != QMetaType::QVariantList)
            badRequest("no history");
        // Entries are checked before the list is cut: of 12 entries, numbers 3 to 12 are kept, yet
        // a malformed first one still refuses the request.
        for (const QVariant &entry : history.toList()) {
            if (entry.typeId() != QMetaType::QVariantMap)
                badRequest("a history entry is not a map");
            const QVariantMap item = entry.toMap();
            const QVariant role = item.value(u"role"_s);
            const QVariant text = item.value(u"text"_s);
            if (!isText(role) || !isText(text) || (role.toString() != u"user" && role.toString() != u"model"))
                badRequest("a history entry of another shape");
            turn.history.append({role.toString() == u"user" ? AssistantModelMessage::Role::User
                                                            : AssistantModelMessage::Role::Assistant,
                                 text.toString()});
        }
        // The model hears the last few messages only.
        if (turn.history.size() > kMaxHistory)
            turn.history = turn.history.mid(turn.history.size() - kMaxHistory);

        // Data and media type come together or not at all; a key that is present with a null value
        // counts as present and is refused. The type is trimmed and lower-cased, so " Image/PNG"
        // passes the prefix tests below as "image/png".
        const auto attachment = [&map](const QString &dataKey, const QString &mimeKey) -> std::optional<std::pair<QByteArray, QString>> {
            const bool hasData = map.contains(dataKey);
            const bool hasMime = map.contains(mimeKey);
            if (!hasData && !hasMime)
                return std::nullopt;
            const QVariant bytes = map.value(dataKey);
            const QVariant mime = map.value(mimeKey);
            if (!hasData || !hasMime || !isText(bytes) || !isText(mime) || bytes.toString().isEmpty())
                badRequest("an attachment without its data or media type");
            return std::pair{decodedBase64(bytes.toString()), mime.toString().trimmed().toLower()};
        };
        if (const auto audio = attachment(u"audioBase64"_s, u"audioMime"_s)) {
            if (!audio->second.startsWith(u"audio/"))
                badRequest("a recording of another media type");
            turn.audio = audio->first;
        }
        if (const auto image = attachment(u"imageBase64"_s, u"imageMime"_s)) {
            // A PDF travels as a picture and is therefore charged as an invoice turn.
            if (!image->second.startsWith(u"image/") && image->second != u"application/pdf")
                badRequest("a picture of another media type");
            turn.image = AssistantModelAttachment{image->first, image->second};
        }
        return turn;
    }
};

// The handler holds a bare this, so the object must stay alive, at the same address, for as long
// as the server can call the function.
void EmbeddedAssistantFunction::registerOn(EmbeddedFunctionsServer &functions)
{
    functions.registerFunction(kName, [this](std::optional<FunctionCaller> caller, QVariant data) {
        return run(std::move(caller), std::move(data));
    });
}

// Months turn over in UTC while the sales day follows UTC+3: at 01:00 local time on 1 March it is
// still 22:00 on 28 February in UTC, in a common year, and points go to February.
QString EmbeddedAssistantFunction::monthKey(qint64 millisSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(millisSinceEpoch, QTimeZone::utc()).toString(u"yyyy-MM"_s);
}

void EmbeddedAssistantFunction::forgetOldAnswers()
{
    // The window is 15 minutes, or 900000 ms; an answer exactly that old is still kept.
    const qint64 oldest = m_clock.now().toMillis() - std::chrono::duration_cast<std::chrono::milliseconds>(kRepeatWindow).count();
    for (auto it = m_answers.begin(); it != m_answers.end();) {
        // erase already returns the next entry, so the iterator is advanced only when nothing was
        // removed.
        if (it->atMillis < oldest)
            it = m_answers.erase(it);
        else
            ++it;
    }
}

// The ids are taken by value because the coroutine suspends at each read, and a reference could
// outlive the caller's string.
QCoro::Task<bool> EmbeddedAssistantFunction::isMember(QString shopId, QString uid)
{
    const CloudPath shopPath = CloudPath::fromSegments(QStringList{u"shops"_s, shopId});
    const DocumentSnapshot shop = co_await m_database.get(shopPath);
    if (!shop.exists())
        co_return false;
    // The owner is recognised from the shop document and needs no employee record.
    const QVariant owner = shop.data()->value(u"ownerId"_s);
    if (isText(owner) && owner.toString() == uid)
        co_return true;
    const CloudPath employeePath = CloudPath::fromSegments(QStringList{u"shops"_s, shopId, u"employees"_s, uid});
    const DocumentSnapshot employee = co_await m_database.get(employeePath);
    if (!employee.exists())
        co_return false;
    // A record without the flag counts as active, as the access rules read it.
    const QVariant active = employee.data()->value(u"isActive"_s, true);
    // A null flag counts as active as well; only a value that converts to false shuts the employee
    // out.
    co_return cloud_value::kindOf(active) == cloud_value::Kind::Null || active.toBool();
}

// Membership is checked before the remembered answers are searched, so someone who has since lost
// access doesn't get an old answer back. The data is checked before that, so a malformed request
// costs no database read.
QCoro::Task<QVariant> EmbeddedAssistantFunction::run(std::optional<FunctionCaller> caller, QVariant data)
{
    if (!caller || caller->uid.isEmpty())
        throw CloudError(cloud_codes::unauthenticated, kNotMember);
    Turn turn = Turn::read(caller->uid, data);
    if (!co_await isMember(turn.shopId, turn.uid))
        throw CloudError(cloud_codes::permissionDenied, kNotMember);

    // A client's retry carries the same id: it waits for the first run and gets its answer.
    const QString key = turn.shopId + u'\n' + turn.uid + u'\n' + turn.requestId;
    // Held until run returns, across the awaits. The search must come after it: the first run may
    // have stored its answer while this one waited.
    KeyedLock::Guard guard = co_await m_sameRequest.acquire(key);
    // Sweeping first means the search below can't find an answer older than the window.
    forgetOldAnswers();
    if (const auto remembered = m_answers.constFind(key); remembered != m_answers.constEnd()) {
        qCInfo(lcAssistantFunction) << "a repeated turn gets its first answer";
        co_return remembered->answer;
    }
    // If this throws, nothing is remembered, and the same request id can be tried again.
    QVariant answer = co_await answerTurn(std::move(turn));
    // The window starts when the answer is ready, not when the request came in.
    m_answers.insert(key, Remembered{answer, m_clock.now().toMillis()});
    co_return answer;
}

QCoro::Task<QVariant> EmbeddedAssistantFunction::answerTurn(Turn turn)
{
    if (!m_model)
        throw CloudError(cloud_codes::unavailable, kNotConfigured);

    const CloudPath shopPath = CloudPath::fromSegments({u"shops"_s, turn.shopId});
    const DocumentSnapshot shop = co_await m_database.get(shopPath);
    // A shop deleted since the membership check yields an empty map, and the defaults below apply.
    const QVariantMap shopData = shop.data().value_or(QVariantMap());
    int cap = kDefaultMonthlyCap;
    // Fractions are dropped, so 99.9 becomes 99. A stored 0 is honoured and not replaced by the
    // default: with nothing used, 0 >= 0 already refuses the turn.
    if (const auto stored = numberOf(shopData.value(u"aiMonthlyPointCap"_s)))
        cap = int(std::trunc(*stored));
    const qint64 now = m_clock.now().toMillis();
    // The path is fixed once, so a turn that runs past the end of the month is charged to the
    // month it was checked against.
    const CloudPath usagePath = CloudPath::fromSegments({u"shops"_s, turn.shopId, u"ai_usage"_s, monthKey(now)});
    const DocumentSnapshot usage = co_await m_database.get(usagePath);
    const int used = int(std::trunc(numberOf(usage.exists() ? usage.data()->value(u"points"_s) : QVariant()).value_or(0)));
    // Only points already used are compared, not the price of this turn: at 599 of 600 an invoice
    // turn still runs and leaves 604.
    if (used >= cap)
        throw CloudError(cloud_codes::resourceExhausted, kExhausted);

    const QString shopName = isText(shopData.value(u"name"_s)) ? shopData.value(u"name"_s).toString() : QString();
    const QString currency = isText(shopData.value(u"primaryCurrency"_s)) && !shopData.value(u"primaryCurrency"_s).toString().isEmpty()
        ? shopData.value(u"primaryCurrency"_s).toString()
        : u"IQD"_s;
    // Shifting the instant and reading it as UTC gives the local date: 22:30 UTC on 5 March
    // becomes 01:30 on 6 March.
    const QDate iraqToday = QDateTime::fromMSecsSinceEpoch(now + kIraqOffsetMillis, QTimeZone::utc()).date();

    AssistantModelRequest request;
    request.systemPrompt = assistant_tools::systemPrompt(shopName, currency, iraqToday);
    request.history = turn.history;
    request.text = turn.message;
    if (turn.image)
        request.pictures.append(*turn.image);
    request.soundWav = turn.audio;
    request.tools = assistant_tools::all();
    request.readTools = {assistant_tools::kTodaySales, assistant_tools::kLowStock};
    // The read tools take nothing from the model: the shop is the caller's, checked above.
    const QString shopId = turn.shopId;
    // Any name but kTodaySales gets the low-stock list, so a third read tool needs its own branch.
    // A coroutine lambda reads its captures from the closure, which must outlive each task it
    // starts.
    request.answerReadTool = [this, shopId, currency](QString name) -> QCoro::Task<QJsonObject> {
        if (name == assistant_tools::kTodaySales)
            co_return co_await todaySales(shopId, currency);
        co_return co_await lowStockProducts(shopId);
    };

    AssistantModelAnswer said;
    std::optional<CloudError> failure;
    // Only AssistantModelError is translated for the caller; any other exception leaves the
    // coroutine as it is, and the turn isn't charged either way.
    try {
        said = co_await m_model->answer(std::move(request));
    } catch (const AssistantModelError &error) {
        qCWarning(lcAssistantFunction) << "the model gave no answer:" << error.message();
        switch (error.failure()) {
        case AssistantModelError::Failure::NotReachable:
        case AssistantModelError::Failure::TimedOut:
            failure.emplace(cloud_codes::unavailable, kNotReachable);
            break;
        case AssistantModelError::Failure::Refused:
            // The code is the same in both cases and only the text differs: a 503 or 429 reads as
            // a service to try again later, a 401 as a refusal.
            failure.emplace(cloud_codes::unavailable,
                            error.httpStatus() >= 500 || error.httpStatus() == 429 ? kNotReachable : kRefused);
            break;
        case AssistantModelError::Failure::Unreadable:
            failure.emplace(cloud_codes::internal, kUnreadable);
            break;
        }
    }
    if (failure)
        throw *failure;

    QJsonArray actions;
    std::optional<QJsonObject> invoice;
    for (const AssistantModelToolCall &call : said.toolCalls) {
        if (call.name == assistant_tools::kReportInvoice) {
            // If the model reports more than once, the last report replaces the earlier ones.
            invoice = assistant_tools::cleanedInvoice(call.arguments);
            continue;
        }
        // Any other name is a proposal, the five known ones and unknown ones alike: the owner's
        // confirmation refuses what the machine cannot carry out.
        actions.append(QJsonObject{{u"tool"_s, call.name}, {u"args"_s, call.arguments}});
    }

    // Charged once the model answered, never for a failed turn.
    const int points = turn.points();
    QVariantMap increment;
    // Adding in the database, and not writing used + points, lets turns that run side by side all
    // count. Merging leaves the document's other fields alone.
    increment.insert(u"points"_s, FieldValue::increment(points));
    co_await m_database.set(usagePath, increment, SetOptions::merge());
    // Read back so that the quota includes what other turns charged meanwhile; if no number is
    // found, the sum from before is shown, such as 40 + 2 = 42.
    const DocumentSnapshot after = co_await m_database.get(usagePath);
    const int usedNow =
        int(std::trunc(numberOf(after.exists() ? after.data()->value(u"points"_s) : QVariant()).value_or(used + points)));
    qCInfo(lcAssistantFunction) << "turn answered:" << said.text.size() << "characters," << actions.size()
                                << "proposals," << (invoice ? "an invoice," : "no invoice,") << points << "points";

    QJsonObject result{{u"text"_s, said.text},
                       {u"pendingActions"_s, actions},
                       {u"quota"_s, QJsonObject{{u"used"_s, usedNow}, {u"cap"_s, cap}}}};
    // The member is left out when there is no invoice, so its presence is the sign of one.
    if (invoice)
        result.insert(u"parsedInvoice"_s, *invoice);
    co_return result.toVariantMap();
}

QCoro::Task<QJsonObject> EmbeddedAssistantFunction::todaySales(QString shopId, QString currency)
{
    const qint64 now = m_clock.now().toMillis();
    // The division drops the time of day. At 22:30 UTC on 5 March the shifted time is 01:30 on 6
    // March, cut to 00:00, and shifting back gives 21:00 UTC on 5 March.
    const qint64 start = (now + kIraqOffsetMillis) / kDayMillis * kDayMillis - kIraqOffsetMillis;
    // The range includes its start and excludes its end, so a sale at the next midnight belongs to
    // the next day alone.
    const CloudQuery query = CloudQuery::collection(CloudPath::fromSegments({u"shops"_s, shopId, u"sales"_s}))
                                 .where(u"createdAt", FilterOp::GreaterOrEqual, QVariant::fromValue(Timestamp::fromMillis(start)))
                                 .where(u"createdAt", FilterOp::Less, QVariant::fromValue(Timestamp::fromMillis(start + kDayMillis)));
    const QuerySnapshot sales = co_await m_database.get(query);
    double total = 0;
    int count = 0;
    for (const DocumentSnapshot &sale : sales.docs()) {
        ++count;
        // A sale without a readable total adds 0 but is still counted.
        total += numberOf(sale.data()->value(u"totalInPrimaryCurrency"_s)).value_or(0);
    }
    co_return QJsonObject{{u"date"_s, QDateTime::fromMSecsSinceEpoch(now + kIraqOffsetMillis, QTimeZone::utc()).date().toString(u"yyyy-MM-dd"_s)},
                          {u"salesCount"_s, count},
                          {u"total"_s, total},
                          {u"currency"_s, currency}};
}

QCoro::Task<QJsonObject> EmbeddedAssistantFunction::lowStockProducts(QString shopId)
{
    // The whole collection is read and filtered here, because each product is held against its own
    // threshold and some have none stored.
    const CloudQuery all = CloudQuery::collection(CloudPath::fromSegments(QStringList{u"shops"_s, shopId, u"products"_s}));
    const QuerySnapshot products = co_await m_database.get(all);
    struct Low {
        QString name;
        double stock;
        double threshold;
    };
    QList<Low> low;
    for (const DocumentSnapshot &product : products.docs()) {
        const QVariantMap data = *product.data();
        // A missing isDeleted converts to false, so the product stays in.
        if (data.value(u"isDeleted"_s).toBool() || !isText(data.value(u"name"_s)))
            continue;
        const auto stock = numberOf(data.value(u"stock"_s));
        const double threshold = numberOf(data.value(u"lowStockThreshold"_s)).value_or(kDefaultLowStockThreshold);
        // The threshold itself counts as low: stock 5 at the default of 5 is listed. A product
        // without a readable stock is left out.
        if (stock && *stock <= threshold)
            low.append({data.value(u"name"_s).toString(), *stock, threshold});
    }
    // Lowest stock first and ties by name, so the cut below keeps the most urgent products.
    std::sort(low.begin(), low.end(), [](const Low &a, const Low &b) { return a.stock < b.stock || (a.stock == b.stock && a.name < b.name); });
    QJsonArray listed;
    for (const Low &item : low.mid(0, kLowStockListed))
        listed.append(QJsonObject{{u"name"_s, item.name}, {u"stock"_s, item.stock}, {u"threshold"_s, item.threshold}});
    // The count covers all low products, not just those listed: with 35 low, 20 are listed and the
    // count says 35.
    co_return QJsonObject{{u"products"_s, listed}, {u"count"_s, low.size()}};
}

} // namespace norvale
