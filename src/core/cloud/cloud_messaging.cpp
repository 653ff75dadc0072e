#include "core/cloud/cloud_messaging.h"
