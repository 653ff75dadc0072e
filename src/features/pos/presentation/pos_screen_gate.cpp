/*
 * Turns a snapshot of account, session and shop state into one page by early returns: the first
 * condition that fails decides, and selling is what remains.
 */
#include "features/pos/presentation/pos_screen_gate.h"

using namespace Qt::StringLiterals;

namespace norvale {

PosGateDecision decidePosGate(const PosGateInput &input)
{
    using Page = PosGateDecision::Page;
    using Load = PosGateInput::Load;
    const QString cashier = u"الكاشير"_s;
    if (!input.signedIn)
        return {Page::signedOut, cashier, u"المستخدم مو مصرح له — سجّل الدخول"_s};
    if (input.session == Load::loading)
        return {Page::loading, {}, {}};
    if (input.session == Load::failed)
        return {Page::sessionFailed, {}, u"خطأ في تحميل الجلسة: "_s + input.sessionError};
    if (input.shop == Load::loading)
        return {Page::loading, {}, {}};
    if (input.shop == Load::failed)
        return {Page::shopFailed, {}, u"خطأ في تحميل بيانات المتجر: "_s + input.shopError};
    // The shop's load has finished by here, so this covers a load that succeeded without giving a
    // shop.
    if (!input.hasShop)
        return {Page::noShop, cashier, u"تعذّر تحميل بيانات المتجر."_s};
    return {Page::selling, {}, {}};
}

} // namespace norvale
