#pragma once

#include <QByteArray>

#include <cstdlib>
#include <ctime>

namespace norvale::test {

// Sets the process's time zone (TZ) for the guard's life, then puts the old one back.
class ZoneGuard {
public:
    explicit ZoneGuard(const char *zone) : m_had(std::getenv("TZ") != nullptr), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneGuard()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }
    ZoneGuard(const ZoneGuard &) = delete;
    ZoneGuard &operator=(const ZoneGuard &) = delete;

private:
    bool m_had;
    QByteArray m_old;
};

inline constexpr const char *kZones[] = {"UTC", "Asia/Baghdad", "America/New_York"};

} // namespace norvale::test
