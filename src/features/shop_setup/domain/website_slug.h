#pragma once

#include <QRandomGenerator>
#include <QString>
#include <QStringView>

#include <optional>

namespace norvale {

// The last path part of a shop's public store link ("https://<host>/shop/<slug>"). Registration
// and the shop settings hold it to one rule, so a slug that reaches the store address can always
// be used in it. Whether another shop holds the same slug is not known here: that needs the
// public store copies and is left to the online store.
inline const QString kSlugTooShort = QStringLiteral("يجب أن يكون 3 أحرف على الأقل");
inline const QString kSlugBadCharacters = QStringLiteral("استخدم أحرف صغيرة وأرقام وشرطات فقط");

// Empty passes; fewer than 3 characters fails with kSlugTooShort; anything but lower-case Latin
// letters, digits and hyphens (a space included) fails with kSlugBadCharacters.
std::optional<QString> websiteSlugError(QStringView slug);

// The name reduced to a slug: lower case, every character but ASCII letters, digits, "_", white
// space and "-" dropped, runs of white space made one "-", "_" dropped, runs of "-" made one,
// and "-" trimmed from both ends. May be shorter than 3 characters, or empty.
QString slugFromName(QStringView name);

// "shop-" and six random digits: the slug of a name that gives none, drawn at random so that two
// shops registered at the same moment don't meet on one address.
QString fallbackSlug(QRandomGenerator &random);

// The slug registration proposes for a name: slugFromName when it has 3 characters or more,
// otherwise fallbackSlug.
QString autoSlug(QStringView name, QRandomGenerator &random);

} // namespace norvale
