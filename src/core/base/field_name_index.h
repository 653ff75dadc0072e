#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <array>
#include <cstring>
#include <vector>

namespace norvale {

// The place of a name in a fixed list of field names, found from its stored UTF-8 bytes or its
// text. The readers of stored records ask for every name of hundreds of thousands of records, and
// a general-purpose hash of each name cost them more than reading many of the values: this one
// looks at the name's length and three of its characters, then compares the whole name. A name
// not in the list answers -1, and so does an empty one. Built once; safe on several threads.
class FieldNameIndex {
public:
    // The names of the list, in place order (the first is 0); at most 255 of them.
    FieldNameIndex(const QString *names, int count)
    {
        m_slots.fill(-1);
        m_utf8.reserve(static_cast<std::size_t>(count));
        m_texts.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            m_utf8.push_back(names[i].toUtf8());
            m_texts.push_back(names[i]);
            m_ascii = m_ascii && m_utf8.back().size() == names[i].size();
            std::size_t slot = spot(m_utf8.back());
            while (m_slots[slot] >= 0)
                slot = (slot + 1) % kSlots;
            m_slots[slot] = static_cast<short>(i);
        }
    }

    int indexOf(QByteArrayView utf8) const
    {
        if (utf8.isEmpty())
            return -1;
        for (std::size_t slot = spot(utf8);; slot = (slot + 1) % kSlots) {
            const int at = m_slots[slot];
            if (at < 0)
                return -1;
            const QByteArray &name = m_utf8[static_cast<std::size_t>(at)];
            if (name.size() == utf8.size() && sameBytes(name.constData(), utf8.data(), utf8.size()))
                return at;
        }
    }

    int indexOf(QStringView text) const
    {
        if (text.isEmpty())
            return -1;
        if (!m_ascii) {
            for (std::size_t i = 0; i < m_texts.size(); ++i) {
                if (m_texts[i] == text)
                    return static_cast<int>(i);
            }
            return -1;
        }
        // Names of ASCII alone have the same units in both forms, so the same spot.
        for (std::size_t slot = spot(text);; slot = (slot + 1) % kSlots) {
            const int at = m_slots[slot];
            if (at < 0)
                return -1;
            if (m_texts[static_cast<std::size_t>(at)] == text)
                return at;
        }
    }

private:
    // More than twice the longest list: a name not in it meets an empty slot soon.
    static constexpr std::size_t kSlots = 512;

    static std::size_t spot(QByteArrayView utf8)
    {
        const auto at = [&utf8](qsizetype i) { return static_cast<std::size_t>(static_cast<unsigned char>(utf8[i])); };
        return spotOf(utf8.size(), at);
    }

    static std::size_t spot(QStringView text)
    {
        const auto at = [&text](qsizetype i) { return static_cast<std::size_t>(text[i].unicode()); };
        return spotOf(text.size(), at);
    }

    // Names are short: compared eight bytes at a time, without a call.
    static bool sameBytes(const char *a, const char *b, qsizetype size)
    {
        for (; size >= 8; a += 8, b += 8, size -= 8) {
            quint64 x = 0;
            quint64 y = 0;
            std::memcpy(&x, a, 8);
            std::memcpy(&y, b, 8);
            if (x != y)
                return false;
        }
        for (; size > 0; ++a, ++b, --size) {
            if (*a != *b)
                return false;
        }
        return true;
    }

    template<typename At>
    static std::size_t spotOf(qsizetype size, const At &at)
    {
        return (static_cast<std::size_t>(size) * 131 + at(0) * 31 + at(size / 2) * 7 + at(size - 1)) % kSlots;
    }

    std::array<short, kSlots> m_slots{};
    std::vector<QByteArray> m_utf8;
    std::vector<QString> m_texts;
    bool m_ascii = true;
};

} // namespace norvale
