#include "print.h"

#include "../shell/app.h"

void installPrint(App&)
{
}
