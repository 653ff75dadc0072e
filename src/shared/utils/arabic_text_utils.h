#pragma once

#include <QString>
#include <QStringView>

namespace norvale {

// The Arabic search key: trimmed, without harakat, shadda, sukun, superscript alef and tatweel;
// أ إ آ become ا, ى becomes ي, ة becomes ه, and every run of white space one space. Letter case
// and every other letter (ؤ and ئ included) stay as they are. A query matches a candidate when the
// query's key is contained in the candidate's key.
QString normalizeArabicText(QStringView text);

} // namespace norvale
