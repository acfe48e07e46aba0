#include "guide/macros.h"
