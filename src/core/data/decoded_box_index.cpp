/*
 * Defines the logging category under which DecodedBoxIndex reports entries left out.
 */
#include "core/data/decoded_box_index.h"

Q_LOGGING_CATEGORY(lcDecodedBoxIndex, "norvale.data.decodedindex")
