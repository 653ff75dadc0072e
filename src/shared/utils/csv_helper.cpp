/*
 * Turns rows of variants into one CSV text. Each cell goes through `cell`, which first picks a
 * written form by the value's type, then guards text against being run as a formula, and last
 * encloses it in quotes where a separator or an edge space would break it. `convertToCsv` joins
 * the results, and the bytes form only encodes that same text. Nothing is kept between calls.
 */
#include "shared/utils/csv_helper.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Digits are needed before the point and after it, so "+12.50" matches while ".5" and "1e3" do
// not.
bool isPlainNumber(const QString &text)
{
    static const QRegularExpression number(u"^[-+]?[0-9]+(\\.[0-9]+)?$"_s);
    return number.match(text).hasMatch();
}

// A spreadsheet reads these first characters as the start of a formula (or, for tab and
// carriage return, strips them and then reads what follows).
bool startsLikeAFormula(const QString &text)
{
    if (text.isEmpty())
        return false;
    const QChar first = text.front();
    if (first == u'\t' || first == u'\r')
        return true;
    const bool sign = first == u'=' || first == u'+' || first == u'-' || first == u'@';
    // The length test lets a lone "-" through, and the number test keeps "-3" free of an
    // apostrophe.
    return sign && text.size() > 1 && !isPlainNumber(text);
}

bool needsQuotes(const QString &text)
{
    if (text.isEmpty())
        return false;
    if (text.front().isSpace() || text.back().isSpace())
        return true;
    for (const QChar ch : text) {
        if (ch == u',' || ch == u'"' || ch == u'\n' || ch == u'\r')
            return true;
    }
    return false;
}

} // namespace

QString CsvHelper::cell(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toString();
    case QMetaType::Double:
    case QMetaType::Float:
        // Fifteen significant digits hide binary noise: 0.1 + 0.2 is written "0.3", with a point
        // whatever the locale.
        return QString::number(value.toDouble(), 'g', 15);
    default:
        break;
    }
    QString text = value.toString();
    // The apostrophe must come before the quoting so that it ends up inside the quotes: =A1,B1
    // becomes "'=A1,B1".
    if (startsLikeAFormula(text))
        text.prepend(u'\'');
    if (needsQuotes(text))
        return u'"' + QString(text).replace(u"\""_s, u"\"\""_s) + u'"';
    return text;
}

QString CsvHelper::convertToCsv(const QList<QVariantList> &rows, const CsvOptions &options)
{
    QString out;
    if (options.byteOrderMark)
        out.append(QChar(0xFEFF));
    for (qsizetype r = 0; r < rows.size(); ++r) {
        if (r > 0)
            out.append(u'\n');
        const QVariantList &row = rows.at(r);
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (c > 0)
                out.append(u',');
            out.append(cell(row.at(c)));
        }
    }
    // With no rows the text gains no line feed, so an empty table stays empty apart from the mark.
    if (options.finalLineFeed && !rows.isEmpty())
        out.append(u'\n');
    return out;
}

QByteArray CsvHelper::convertToCsvBytes(const QList<QVariantList> &rows, const CsvOptions &options)
{
    return convertToCsv(rows, options).toUtf8();
}

} // namespace norvale
