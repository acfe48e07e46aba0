#include "pdf/pens.h"
