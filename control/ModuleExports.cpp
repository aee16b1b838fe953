// The control's shared object: the whole core linked in. The COM layer adds the
// four server entry points here.
#include "control/HalcyrinApp.h"
