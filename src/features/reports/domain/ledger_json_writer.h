#pragma once

#include <QByteArray>
#include <QStringEncoder>
#include <QStringView>

// Compact JSON text written straight into a buffer, for the ledger's large stored form.
namespace norvale::ledger_json {

class TextWriter {
public:
    QByteArray &out() { return m_out; }

    void raw(const char *text) { m_out.append(text); }
    void key(const char *name);  // ,"name": (the comma only after a first member)
    void text(QStringView value);
    void nullValue() { m_out.append("null"); }
    // Throws FormatError for NaN and the infinities.
    void number(double value);
    void integer(qint64 value) { m_out.append(QByteArray::number(value)); }
    void open(char bracket)
    {
        m_out.append(bracket);
        m_first = true;
    }
    void close(char bracket)
    {
        m_out.append(bracket);
        m_first = false;
    }
    // Before an element of an array.
    void element()
    {
        if (!m_first)
            m_out.append(',');
        m_first = false;
    }

private:
    QByteArray m_out;
    QStringEncoder m_utf8{QStringEncoder::Utf8};
    bool m_first = true;
};

} // namespace norvale::ledger_json
