#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace norvale {

// Category labels typed or imported with stray quotes, separators and spaces, as one clean label.
class CategoryUtils {
public:
    // "\"مواد غذائية\"", "“مواد غذائية”", "- مشروبات ;" and "مواد  غذائية" become the bare label;
    // a label with nothing left gives nothing.
    static std::optional<QString> normalize(const std::optional<QString> &label);

private:
    static QString _stripEnclosing(const QString &text, QChar opening, QChar closing);
};

} // namespace norvale
