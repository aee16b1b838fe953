#include "pricing/LineItem.h"

IMPLEMENT_DYNAMIC(CLineItem, CObject)
