#include "pdf/addresses.h"
