#include "bending.h"

#include "../shell/app.h"

void installBending(App&)
{
}
