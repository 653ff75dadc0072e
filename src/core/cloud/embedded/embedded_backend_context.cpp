#include "core/cloud/embedded/embedded_backend_context.h"
