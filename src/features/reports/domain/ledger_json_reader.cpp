/*
 * Parses ledger JSON in one forward pass over the bytes, filling the ledger, its accounts and
 * their entries as members turn up. A single cursor is shared by all methods: object() and array()
 * walk the brackets and commas and call back for each member or element, and the callback must
 * consume exactly one value before it returns. Typed readers on top of the JSON primitives apply
 * the defaults and type checks. The first error throws FormatError and the partly built ledger is
 * dropped.
 */
#include "features/reports/domain/ledger_json_reader.h"

#include "core/base/app_error.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace norvale::ledger_json {
namespace {

// A recursive descent parser for one use: the cursor only moves forward, so a second call to
// ledger() would start where the first stopped.
class Parser {
public:
    // Keeps pointers into the caller's bytes without copying them, so the text must outlive the
    // parser.
    explicit Parser(QByteArrayView text) : m_p(text.data()), m_end(text.data() + text.size()) {}

    GeneralLedger ledger()
    {
        GeneralLedger l;
        bool haveStart = false;
        bool haveEnd = false;
        // Members may come in any order. A member that never appears leaves the field's initial
        // value in place.
        object([&](QByteArrayView key) {
            if (key == "startDate")
                haveStart = instantInto(l.startDate, key);
            else if (key == "endDate")
                haveEnd = instantInto(l.endDate, key);
            else if (key == "accounts")
                array(key, [&] { l.accounts.append(account()); });
            else if (key == "totalDebits")
                l.totalDebits = numberOr(key, 0);
            else if (key == "totalCredits")
                l.totalCredits = numberOr(key, 0);
            else
                skipValue();
        });
        ws();
        // Only whitespace may follow the closing brace; a second value after the ledger is an
        // error.
        if (m_p != m_end)
            fail("text after the ledger");
        // Checked after the whole object because the dates may stand anywhere in it. A null date
        // left the flag false and so fails like a missing one.
        if (!haveStart)
            wrongType(u"startDate", "a number");
        if (!haveEnd)
            wrongType(u"endDate", "a number");
        return l;
    }

private:
    LedgerAccount account()
    {
        LedgerAccount a;
        object([&](QByteArrayView key) {
            if (key == "accountId")
                a.accountId = textOr(key, {});
            else if (key == "accountName")
                a.accountName = textOr(key, {});
            else if (key == "accountType")
                a.accountType = textOr(key, u"unknown"_s);
            else if (key == "accountCode")
                a.accountCode = textOr(key, {});
            else if (key == "openingBalance")
                a.openingBalance = numberOr(key, 0);
            else if (key == "closingBalance")
                a.closingBalance = numberOr(key, 0);
            else if (key == "entries")
                array(key, [&] { a.entries.append(entry()); });
            else
                skipValue();
        });
        return a;
    }

    LedgerEntry entry()
    {
        LedgerEntry e;
        object([&](QByteArrayView key) {
            if (key == "id")
                e.id = textOr(key, {});
            else if (key == "date") {
                // instantInto() leaves its target alone on null, so the default is set here; a
                // null after an earlier "date" in the same line then replaces it.
                if (!instantInto(e.date, key))
                    e.date = Timestamp();
            } else if (key == "description")
                e.description = textOr(key, {});
            else if (key == "reference")
                e.reference = textOr(key, {});
            else if (key == "debit")
                e.debit = numberOr(key, 0);
            else if (key == "credit")
                e.credit = numberOr(key, 0);
            else if (key == "runningBalance")
                e.runningBalance = numberOr(key, 0);
            else if (key == "sourceType")
                e.sourceType = optionalText(key);
            else if (key == "sourceId")
                e.sourceId = optionalText(key);
            else
                skipValue();
        });
        return e;
    }

    // ---- typed members (null reads as absent) ----

    [[noreturn]] void fail(const char *what) const
    {
        throw FormatError(u"ledger JSON: "_s + QString::fromLatin1(what));
    }
    [[noreturn]] static void wrongType(QStringView member, const char *expected)
    {
        throw FormatError(u"ledger JSON: \""_s + member.toString() + u"\" is not "_s + QString::fromLatin1(expected));
    }
    [[noreturn]] static void wrongType(QByteArrayView member, const char *expected)
    {
        wrongType(QString::fromUtf8(member), expected);
    }

    // Consumes a null if one comes next, otherwise moves past whitespace only. It does not look at
    // what follows the four letters: for "nullx" the enclosing object() meets the x where it needs
    // a comma or brace, and fails.
    bool takeNull()
    {
        ws();
        // The length is tested first so that the comparison cannot read past the end of the text.
        if (m_end - m_p >= 4 && std::memcmp(m_p, "null", 4) == 0) {
            m_p += 4;
            return true;
        }
        return false;
    }
    QString textOr(QByteArrayView key, const QString &absent)
    {
        return optionalText(key).value_or(absent);
    }
    std::optional<QString> optionalText(QByteArrayView key)
    {
        if (takeNull())
            return std::nullopt;
        // The type is checked before string() runs, so the error can name the member instead of
        // reporting malformed text.
        if (peek() != '"')
            wrongType(key, "a text");
        return string();
    }
    double numberOr(QByteArrayView key, double absent)
    {
        if (takeNull())
            return absent;
        if (!startsNumber())
            wrongType(key, "a number");
        return number();
    }
    // False for null (absent).
    bool instantInto(Timestamp &into, QByteArrayView key)
    {
        if (takeNull())
            return false;
        if (!startsNumber())
            wrongType(key, "a number");
        const double value = number();
        // The same limit as for the object tree: below 2^53, so whole milliseconds are exact and
        // the 64-bit cast is defined.
        if (!std::isfinite(value) || std::abs(value) > 9.0e15)
            wrongType(key, "an instant in milliseconds");
        try {
            into = Timestamp::fromMillis(static_cast<std::int64_t>(std::trunc(value)));
        } catch (const std::out_of_range &) {
            // Converted to FormatError so that an instant out of range fails like any other bad
            // member.
            wrongType(key, "an instant in milliseconds");
        }
        return true;
    }

    // ---- JSON ----

    void ws()
    {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }
    // The next byte after whitespace, without consuming it. At the end it gives a zero byte, which
    // matches none of the characters callers compare with, so truncated text falls into their
    // error branches.
    char peek()
    {
        ws();
        return m_p == m_end ? '\0' : *m_p;
    }
    void expect(char c)
    {
        if (peek() != c)
            fail("malformed text");
        ++m_p;
    }
    // Only a minus sign or a digit can open a JSON number; number() checks the rest.
    bool startsNumber()
    {
        const char c = peek();
        return c == '-' || (c >= '0' && c <= '9');
    }

    // Calls onMember once for each member, with the cursor just after the colon. Duplicate names
    // are not merged: the callback runs again for each.
    template<typename OnMember>
    void object(OnMember onMember)
    {
        expect('{');
        if (peek() == '}') {
            ++m_p;
            return;
        }
        for (;;) {
            if (peek() != '"')
                fail("malformed object");
            // Declared inside the loop because the key may be a view of it; it has to live until
            // onMember returns.
            QByteArray scratch;
            const QByteArrayView key = stringView(scratch);
            expect(':');
            onMember(key);
            const char c = peek();
            ++m_p;
            if (c == '}')
                return;
            // After a comma the loop demands another quoted name, so a trailing comma such as
            // {"id":"a",} is refused.
            if (c != ',')
                fail("malformed object");
        }
    }

    // Null counts as no elements, and `key` serves only to name the member in errors. onElement
    // must consume one whole object.
    template<typename OnElement>
    void array(QByteArrayView key, OnElement onElement)
    {
        if (takeNull())
            return;
        if (peek() != '[')
            wrongType(key, "an array");
        ++m_p;
        if (peek() == ']') {
            ++m_p;
            return;
        }
        for (;;) {
            // Also catches a trailing comma, since the closing bracket is not an opening brace.
            if (peek() != '{')
                wrongType(key, "an array of objects");
            onElement();
            const char c = peek();
            ++m_p;
            if (c == ']')
                return;
            if (c != ',')
                fail("malformed array");
        }
    }

    // Gathers the longest run of number characters, then lets from_chars judge it. That function
    // ignores the locale, so the decimal separator is always a point.
    double number()
    {
        ws();
        const char *start = m_p;
        if (m_p != m_end && *m_p == '-')
            ++m_p;
        const char *digits = m_p;
        // A sign is taken only right after an exponent letter, so 1e-5 is one number while 1-5
        // stops after the 1. Looking one byte back stays inside the text because callers have
        // already seen a minus or a digit.
        while (m_p != m_end && ((*m_p >= '0' && *m_p <= '9') || *m_p == '.' || *m_p == 'e' || *m_p == 'E'
                                || ((*m_p == '+' || *m_p == '-') && (m_p[-1] == 'e' || m_p[-1] == 'E'))))
            ++m_p;
        // Refuses a lone minus and forms such as -.5, where no digit follows the sign.
        if (m_p == digits || *digits < '0' || *digits > '9')
            fail("malformed number");
        double value = 0;
        const auto [end, error] = std::from_chars(start, m_p, value);
        // Parsing must use up the whole run: 1.2.3 stops after 1.2 and fails. A value beyond the
        // range of a double, such as 1e999, fails through the error code.
        if (error != std::errc() || end != m_p)
            fail("malformed number");
        return value;
    }

    // A string's UTF-8 bytes, escapes resolved: a view of the text itself when it holds no
    // escape (the common case, and no copy), else of `scratch`.
    QByteArrayView stringView(QByteArray &scratch)
    {
        expect('"');
        const char *start = m_p;
        while (m_p != m_end && *m_p != '"' && *m_p != '\\') {
            // The cast matters where char is signed: bytes of multi-byte UTF-8 characters would be
            // negative and pass for control characters.
            if (static_cast<unsigned char>(*m_p) < 0x20)
                fail("a control character in a text");
            ++m_p;
        }
        if (m_p == m_end)
            fail("an unterminated text");
        if (*m_p == '"') {
            const QByteArrayView plain(start, m_p - start);
            ++m_p;
            return plain;
        }
        QByteArray &out = scratch;
        // The cursor stands on the first backslash. The plain part before it is copied once, and
        // the loop adds the rest byte by byte: a\nb starts as "a", then gains a line feed and "b".
        out = QByteArray(start, m_p - start);
        while (m_p != m_end && *m_p != '"') {
            const char c = *m_p++;
            if (static_cast<unsigned char>(c) < 0x20)
                fail("a control character in a text");
            if (c != '\\') {
                out.append(c);
                continue;
            }
            if (m_p == m_end)
                fail("an unterminated text");
            const char e = *m_p++;
            switch (e) {
            case '"': out.append('"'); break;
            case '\\': out.append('\\'); break;
            case '/': out.append('/'); break;
            case 'b': out.append('\b'); break;
            case 'f': out.append('\f'); break;
            case 'n': out.append('\n'); break;
            case 'r': out.append('\r'); break;
            case 't': out.append('\t'); break;
            case 'u': {
                char32_t code = hex4();
                // Characters above U+FFFF come as two escapes, a high surrogate followed at once
                // by a low one; either half alone is an error.
                if (code >= 0xD800 && code <= 0xDBFF) {
                    if (m_end - m_p < 6 || m_p[0] != '\\' || m_p[1] != 'u')
                        fail("a lone surrogate in a text");
                    m_p += 2;
                    const char32_t low = hex4();
                    if (low < 0xDC00 || low > 0xDFFF)
                        fail("a lone surrogate in a text");
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code <= 0xDFFF) {
                    fail("a lone surrogate in a text");
                }
                // Encoded as UTF-8 so that the buffer stays in one encoding with the raw bytes
                // copied around it.
                out.append(QString::fromUcs4(&code, 1).toUtf8());
                break;
            }
            default:
                fail("a bad escape in a text");
            }
        }
        if (m_p == m_end)
            fail("an unterminated text");
        ++m_p;
        return QByteArrayView(out);
    }
    // Reads exactly four hex digits, high digit first, in either letter case: 00e9 gives 0xE9.
    char32_t hex4()
    {
        if (m_end - m_p < 4)
            fail("a bad escape in a text");
        char32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *m_p++;
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= static_cast<char32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= static_cast<char32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= static_cast<char32_t>(c - 'A' + 10);
            else
                fail("a bad escape in a text");
        }
        return v;
    }
    QString string()
    {
        QByteArray scratch;
        // The conversion makes an owned QString, so nothing refers to `scratch` after the return.
        return QString::fromUtf8(stringView(scratch));
    }

    // Passes over one value of any type under an unknown name, or nested within one. The value is
    // still parsed, so malformed text in an ignored member fails the read.
    void skipValue()
    {
        const char c = peek();
        if (c == '{') {
            // Inner names are ignored and each inner value is skipped in turn, to whatever depth
            // the text nests.
            object([this](QByteArrayView) { skipValue(); });
        } else if (c == '[') {
            ++m_p;
            if (peek() == ']') {
                ++m_p;
                return;
            }
            // Written out instead of using array(), which accepts only objects as elements.
            for (;;) {
                skipValue();
                const char next = peek();
                ++m_p;
                if (next == ']')
                    return;
                if (next != ',')
                    fail("malformed array");
            }
        } else if (c == '"') {
            QByteArray scratch;
            stringView(scratch);
        } else if (startsNumber()) {
            number();
        } else if (m_end - m_p >= 4 && (std::memcmp(m_p, "true", 4) == 0 || std::memcmp(m_p, "null", 4) == 0)) {
            m_p += 4;
        } else if (m_end - m_p >= 5 && std::memcmp(m_p, "false", 5) == 0) {
            m_p += 5;
        } else {
            fail("malformed text");
        }
    }

    // The next unread byte; every method leaves it just past what it consumed.
    const char *m_p;
    const char *m_end;
};

} // namespace

// Each call has its own parser, so reads share no state.
GeneralLedger readLedger(QByteArrayView text)
{
    Parser parser(text);
    return parser.ledger();
}

} // namespace norvale::ledger_json
