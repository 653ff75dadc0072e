/*
 * Keeps the router's fixed locations in one place, builds shop locations from an id, and reads ids
 * back out of a matched route.
 */
#pragma once

#include "core/routing/route_table.h"

#include <QString>

#include <optional>

namespace norvale {

// The router's locations, for screens that navigate by path.
class RoutePaths {
public:
    static inline const QString root = QStringLiteral("/");
    static inline const QString login = QStringLiteral("/login");
    static inline const QString auth = QStringLiteral("/auth");
    static inline const QString legalPrivacy = QStringLiteral("/legal/privacy");
    static inline const QString legalTerms = QStringLiteral("/legal/terms");
    static inline const QString deleteAccount = QStringLiteral("/settings/delete-account");
    static inline const QString featureGate = QStringLiteral("/settings/feature-gate");
    static inline const QString aiV2 = QStringLiteral("/ai-v2");
    static inline const QString onlineOrders = QStringLiteral("/online-orders");

    // The closing slash is part of the test: "/shop/s1" passes, "/shop" and "/shopping" do not.
    static bool isShopRoute(const QString &path) { return path.startsWith(u"/shop/"); }
    // The id goes in as given and RouteTable::match percent-decodes it on the way back, so it must
    // already be in path form.
    static QString shopHomeWithId(const QString &shopId) { return u"/shop/" + shopId; }
    static QString buyerOrdersWithId(const QString &shopId) { return u"/shop/" + shopId + u"/my-orders"; }
    static QString checkoutWithId(const QString &shopId) { return u"/shop/" + shopId + u"/checkout"; }
};

class RouteUtils {
public:
    // Gives nothing when the matched templates have no ":shopId"; an empty segment, as in
    // "/shop//cart", gives an empty string instead.
    static std::optional<QString> extractShopId(const RouteMatch &m) { return m.pathParameter(QStringLiteral("shopId")); }
    static std::optional<QString> extractOrderId(const RouteMatch &m) { return m.pathParameter(QStringLiteral("orderId")); }
    static std::optional<QString> extractProductId(const RouteMatch &m) { return m.pathParameter(QStringLiteral("productId")); }
};

} // namespace norvale
