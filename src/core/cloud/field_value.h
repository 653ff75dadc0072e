#pragma once

#include <QMetaType>
#include <QVariant>
#include <QVariantList>

namespace norvale {

// A value that the database computes when it applies a write: the commit's own time, an
// increment of the stored number, an array union or removal, or the removal of the field. It
// travels inside the written QVariantMap like any other value:
//     db.update(path, {{u"stock"_s, FieldValue::increment(-2)},
//                      {u"updatedAt"_s, FieldValue::serverTimestamp()}});
class FieldValue {
public:
    enum class Kind { ServerTimestamp, Increment, ArrayUnion, ArrayRemove, Delete };

    FieldValue() = default;

    static QVariant serverTimestamp();
    // An integer operand keeps an integer field an integer; a double turns it into a double.
    static QVariant increment(qint64 by);
    static QVariant increment(int by) { return increment(static_cast<qint64>(by)); }
    static QVariant increment(double by);
    // Adds each element not yet present (elements compare as the platform compares values, so
    // 3 and 3.0 are one element).
    static QVariant arrayUnion(QVariantList elements);
    // Removes every occurrence of each element.
    static QVariant arrayRemove(QVariantList elements);
    // Only in update() and merge-set.
    static QVariant deleteField();

    // The sentinel a variant holds, or nullptr when it holds none.
    static const FieldValue *from(const QVariant &value);

    Kind kind() const { return m_kind; }
    // The increment's number (qint64 or double), the array operation's elements.
    const QVariant &operand() const { return m_operand; }
    const QVariantList &elements() const { return m_elements; }

    friend bool operator==(const FieldValue &, const FieldValue &) = default;

private:
    FieldValue(Kind kind, QVariant operand, QVariantList elements)
        : m_kind(kind), m_operand(std::move(operand)), m_elements(std::move(elements)) {}

    Kind m_kind = Kind::ServerTimestamp;
    QVariant m_operand;
    QVariantList m_elements;
};

} // namespace norvale

Q_DECLARE_METATYPE(norvale::FieldValue)
