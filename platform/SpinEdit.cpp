#include "platform/SpinEdit.h"
