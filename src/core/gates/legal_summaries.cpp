/*
 * Composes the built-in Arabic summaries of the privacy policy and the terms of use as plain text,
 * and reads the support address and site address from the settings. Each summary is a list of
 * sections that numberedSections numbers and compose joins with line breaks; the support address
 * is passed in and lands in the last section. The results carry no markup, so a rich-text view has
 * to escape them and convert the breaks itself.
 */
#include "core/gates/legal_summaries.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

struct Section {
    QString heading;
    QStringList lines;
};

// An opening sentence, then each section after an empty line; the text ends with a line break.
QString compose(const QString &opening, const QList<Section> &sections)
{
    // An opening "O" and one section "H" with lines "a" and "b" give "O\n\nH\na\nb\n". The break
    // before each heading makes the empty line, because the text before it already ends with one.
    QString text = opening + u'\n';
    for (const Section &section : sections) {
        text += u'\n' + section.heading + u'\n';
        for (const QString &line : section.lines)
            text += line + u'\n';
    }
    return text;
}

// "١. " ... the heading numbers in Arabic-Indic digits.
QString numbered(int number, const QString &heading)
{
    QString digits;
    // QString::number writes ASCII digits, so the distance from '0' is the digit's value, and
    // adding it to U+0660 gives the Arabic-Indic digit: 12 becomes ١٢. This holds for numbers
    // without a sign; the caller counts up from 1.
    for (const QChar c : QString::number(number))
        digits += QChar(0x0660 + (c.unicode() - u'0'));
    return digits + u". "_s + heading;
}

// Numbers come from the position in the list, so a section can be added, removed or moved without
// touching the others. The headings passed in must not carry a number of their own.
QList<Section> numberedSections(const QList<Section> &sections)
{
    QList<Section> out;
    int number = 1;
    for (const Section &s : sections)
        out.append({numbered(number++, s.heading), s.lines});
    return out;
}

QString contactLine(const QString &supportEmail)
{
    return u"• "_s + supportEmail;
}

} // namespace

// A missing key, an empty value and one made only of spaces all end as an empty string after
// trimming, so each of them yields the default address.
QString LegalSummaries::supportEmail(const QSettings &settings)
{
    const QString configured = settings.value(kSupportEmailKey).toString().trimmed();
    return configured.isEmpty() ? kDefaultSupportEmail : configured;
}

// Treats blank values as supportEmail does, but the caller supplies the fallback. A configured
// value is returned as written, apart from the trimming.
QString LegalSummaries::siteUrl(const QSettings &settings, const QString &fallback)
{
    const QString configured = settings.value(kSiteUrlKey).toString().trimmed();
    return configured.isEmpty() ? fallback : configured;
}

// Six sections, numbered ١ to ٦ in the order written here, with the contact line last. The entries
// hold their own bullets, since compose adds only line breaks.
QString LegalSummaries::privacy(const QString &supportEmail)
{
    return compose(
        u"يهتم تطبيق Norvale بخصوصية بيانات المستخدمين ويلتزم بحمايتها. هذه سياسة الخصوصية الموجزة — يرجى الرجوع إلى النص الكامل على الموقع الرسمي قبل القبول."_s,
        numberedSections({
            {u"البيانات التي نجمعها:"_s,
             {u"• معلومات الحساب (البريد الإلكتروني، الاسم، المتجر)."_s,
              u"• بيانات تشغيل المتجر (المنتجات، المبيعات، العملاء، المخزون)."_s,
              // Crash records carry the shop's id, so the summary says what they keep rather
              // than calling them anonymous.
              u"• بيانات التشخيص التقني (سجلات الأعطال، الأداء): نص الخطأ والشاشة التي وقع فيها وإصدار التطبيق ونظام التشغيل ومعرّف المتجر."_s}},
            {u"كيف نستخدم البيانات:"_s,
             {u"• لتشغيل خدمات نقاط البيع والتقارير التي طلبها المستخدم."_s,
              u"• لمزامنة البيانات بين أجهزة المستخدم عبر Firebase."_s,
              u"• لتحسين جودة التطبيق ومعالجة الأعطال."_s}},
            {u"مشاركة البيانات:"_s,
             {u"• لا نبيع بياناتك لأي طرف ثالث."_s,
              u"• نشارك البيانات فقط مع مزودي الخدمة الذين يشغّلون البنية التحتية (Google Firebase)."_s}},
            {u"حقوقك:"_s,
             {u"• الوصول إلى بياناتك وتصديرها من شاشة الإعدادات."_s,
              u"• حذف حسابك وجميع بيانات المتجر نهائيًا من شاشة الإعدادات → «حذف الحساب»."_s,
              u"• طلب تصحيح البيانات أو الاعتراض على معالجتها عبر مراسلتنا."_s}},
            {u"مدة الاحتفاظ:"_s,
             {u"• يُحتفظ ببيانات المتجر طالما الحساب فعّال، وتُحذف خلال ٣٠ يومًا من طلب حذف الحساب."_s,
              u"• قد يُحتفظ ببعض السجلات المالية لمدة أطول وفقًا للمتطلبات القانونية."_s}},
            {u"التواصل:"_s, {contactLine(supportEmail)}},
        }));
}

// Built the same way as privacy, with seven sections, so the contact section is numbered ٧ here.
QString LegalSummaries::terms(const QString &supportEmail)
{
    return compose(
        u"باستخدامك لتطبيق Norvale فإنك توافق على الشروط التالية. يرجى قراءة النص الكامل على الموقع قبل القبول."_s,
        numberedSections({
            {u"الاستخدام المسموح:"_s,
             {u"• استخدام التطبيق لإدارة متجرك ومبيعاتك."_s,
              u"• عدم الاستخدام في أي نشاط غير قانوني أو مخالف للأنظمة المحلية."_s}},
            {u"الحساب:"_s,
             {u"• أنت مسؤول عن الحفاظ على سرية بيانات الدخول."_s, u"• عند اكتشاف أي نشاط مريب يجب إبلاغنا فورًا."_s}},
            {u"الملكية الفكرية:"_s,
             {u"• Norvale اسم وعلامة مملوكة لنا. المحتوى الذي تنشئه (منتجات، تقارير) يبقى ملكك."_s}},
            {u"إخلاء المسؤولية:"_s,
             {u"• التطبيق يُقدَّم «كما هو» دون ضمانات صريحة."_s,
              u"• لا نتحمل مسؤولية الأضرار غير المباشرة الناتجة عن الاستخدام."_s}},
            {u"إنهاء الخدمة:"_s,
             {u"• يحق لنا تعليق أو إنهاء الحساب في حال مخالفة هذه الشروط."_s,
              u"• يحق لك حذف حسابك في أي وقت من الإعدادات."_s}},
            {u"القانون الحاكم:"_s, {u"• تخضع هذه الشروط لقوانين جمهورية العراق."_s}},
            {u"التواصل:"_s, {contactLine(supportEmail)}},
        }));
}

// The choice rests on one word in the displayed title: "سياسة الخصوصية" contains it and gets the
// privacy summary, while any other title, even an empty one, gets the terms. A reworded privacy
// title must keep that word.
QString LegalSummaries::forTitle(const QString &title, const QString &supportEmail)
{
    return title.contains(u"الخصوصية"_s) ? privacy(supportEmail) : terms(supportEmail);
}

} // namespace norvale
