#include "platform/StringGrid.h"
