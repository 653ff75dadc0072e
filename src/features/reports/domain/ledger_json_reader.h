#pragma once

#include "features/reports/domain/general_ledger.h"

#include <QByteArrayView>

namespace norvale::ledger_json {

// Reads a ledger straight from its JSON text, by the same reading rules as GeneralLedger::fromJson
// (absent or null members take their defaults, a member of the wrong type fails, other members
// are passed over), without building the object tree of a ledger of many thousand lines first.
// Throws FormatError for text that is not JSON and for a member of the wrong type.
GeneralLedger readLedger(QByteArrayView text);

} // namespace norvale::ledger_json
