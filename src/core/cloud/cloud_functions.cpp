#include "core/cloud/cloud_functions.h"
