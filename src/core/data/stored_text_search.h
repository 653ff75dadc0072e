#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

namespace norvale {

// Passes over stored entries by their bytes alone (as Box::forEachStored gives them, not yet
// decoded), for a reader that wants the few entries naming one id among a box of many thousands.
//
// The box codec writes every text as a CBOR text string of definite length: a head (major type 3
// and the length in UTF-8 bytes) followed by the UTF-8, whole and in one piece. The codec also
// reads text written in chunks (head byte 0x7F), whose pieces may part the UTF-8; bytes with that
// byte anywhere are answered "may hold" so that no such entry is ever passed over. A false answer
// is sure: no text of the value is the text (mayHoldText) or holds it (mayHoldPart); a true one
// only says it may, and the reader decodes the entry to know.
class StoredTextSearch {
public:
    explicit StoredTextSearch(const QString &text) : m_utf8(text.toUtf8()) {}

    // Whether a text of the value may be exactly the text.
    bool mayHoldText(const QByteArray &encoded) const
    {
        const QByteArrayView bytes(encoded);
        const QByteArrayView needle(m_utf8);
        for (qsizetype at = bytes.indexOf(needle); at >= 0; at = bytes.indexOf(needle, at + 1)) {
            if (headsText(bytes, at))
                return true;
        }
        return bytes.indexOf(kChunkedText) >= 0;
    }

    // Whether a text of the value may hold the text anywhere in it (as a prefix, for one).
    bool mayHoldPart(const QByteArray &encoded) const
    {
        const QByteArrayView bytes(encoded);
        return m_utf8.isEmpty() || bytes.indexOf(QByteArrayView(m_utf8)) >= 0 || bytes.indexOf(kChunkedText) >= 0;
    }

private:
    static constexpr char kChunkedText = '\x7F';

    // Whether the bytes before `at` are the head of a text of exactly the text's length, in any of
    // the forms CBOR allows (the shortest, or the length in 1, 2, 4 or 8 bytes after it).
    bool headsText(QByteArrayView bytes, qsizetype at) const
    {
        const auto byte = [&bytes](qsizetype i) { return static_cast<std::uint8_t>(bytes[i]); };
        const std::uint64_t length = static_cast<std::uint64_t>(m_utf8.size());
        if (length < 24 && at >= 1 && byte(at - 1) == (0x60 | length))
            return true;
        constexpr int kWidths[] = {1, 2, 4, 8};
        for (int i = 0; i < 4; ++i) {
            const int width = kWidths[i];
            if (at < width + 1 || byte(at - width - 1) != 0x78 + i)
                continue;
            std::uint64_t written = 0;
            for (int b = 0; b < width; ++b)
                written = (written << 8) | byte(at - width + b);
            if (written == length)
                return true;
        }
        return false;
    }

    QByteArray m_utf8;
};

} // namespace norvale
