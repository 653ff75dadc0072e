#include "features/ai_assistant/domain/invoice_save.h"
