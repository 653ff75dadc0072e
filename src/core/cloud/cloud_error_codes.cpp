#include "core/cloud/cloud_error_codes.h"
