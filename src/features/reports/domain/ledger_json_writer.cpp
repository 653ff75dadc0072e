#include "features/reports/domain/ledger_json_writer.h"

#include "core/base/app_error.h"

#include <QLocale>
#include <QStringEncoder>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale::ledger_json {

void TextWriter::key(const char *name)
{
    if (!m_first)
        m_out.append(',');
    m_first = false;
    m_out.append('"');
    m_out.append(name);
    m_out.append("\":");
}

void TextWriter::text(QStringView value)
{
    static const char hex[] = "0123456789abcdef";
    m_out.append('"');
    // Encoded straight into the buffer; only a text that needs escapes is written again.
    const qsizetype at = m_out.size();
    m_out.resize(at + m_utf8.requiredSpace(value.size()));
    char *end = m_utf8.appendToBuffer(m_out.data() + at, value);
    m_out.resize(end - m_out.constData());
    bool plain = true;
    for (qsizetype i = at; i < m_out.size() && plain; ++i) {
        const auto u = static_cast<unsigned char>(m_out[i]);
        plain = u >= 0x20 && u != '"' && u != '\\';
    }
    if (plain) {
        m_out.append('"');
        return;
    }
    const QByteArray utf8 = m_out.sliced(at);
    m_out.truncate(at);
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            m_out.append('\\');
            m_out.append(c);
        } else if (u < 0x20) {
            m_out.append("\\u00");
            m_out.append(hex[u >> 4]);
            m_out.append(hex[u & 0xF]);
        } else {
            m_out.append(c);
        }
    }
    m_out.append('"');
}

void TextWriter::number(double value)
{
    if (!std::isfinite(value))
        throw FormatError(u"ledger JSON: an amount that is not a finite number"_s);
    // Whole amounts as integers, as the JSON writer of Qt writes them; others in the shortest form
    // that reads back as the same double.
    if (value == std::trunc(value) && std::abs(value) < 9.0e15)
        m_out.append(QByteArray::number(static_cast<qint64>(value)));
    else
        m_out.append(QByteArray::number(value, 'g', QLocale::FloatingPointShortest));
}

} // namespace norvale::ledger_json
