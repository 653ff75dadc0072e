#pragma once

#include "core/base/app_error.h"

namespace norvale {

class BoxStoreError : public AppError {
public:
    enum class Reason {
        Io,             // the database file could not be read or written
        CannotDecrypt,  // no entry opens under the given cipher (or its absence)
        DamagedEntries, // some entries open under the given cipher and some don't
        CorruptValue,   // a stored value that does not decode
        InvalidValue,   // a value of a type the store can't keep
        InvalidName,    // a box name the store refuses
        Closed,         // an operation on a closed box
        WriteGroup,     // a write group misused or rolled back by an inner scope
    };

    BoxStoreError(Reason reason, QString message) : AppError(std::move(message), Kind::General), m_reason(reason) {}
    Reason reason() const { return m_reason; }

private:
    Reason m_reason;
};

} // namespace norvale
